// Runs that follow one another: one at a time, a held hotkey converting once, a run
// that only waits letting a new press go once its copies are in, and the end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "bounds.h"
#include "converter_fixture.h"
#include "run.h"
#include "textconv.h"
#include "webdata.h"

namespace {

class ConverterRuns : public ConverterRun {};

TEST_F(ConverterRuns, AnotherRunGoingEndsThisOneAtOnce) {
    world.selection = u"ghbdtn";
    world.guardHeld = true;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, std::vector<std::string>{"guard"});
    EXPECT_EQ(world.clipboardUnicode, u"");
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterRuns, AKeyStillDownKeepsOtherRunsAwayUntilItIsLetGo) {
    // A hotkey held repeats: the run ends only once the keys that were down at
    // its end are up (or 3 s have passed), and until then the guard is held.
    struct Case {
        unsigned long long upAt;
        std::size_t sleeps;
    };
    const Case cases[] = {
        {.upAt = 0, .sleeps = 0},
        {.upAt = 1000, .sleeps = 0},
        {.upAt = ULLONG_MAX, .sleeps = KeysUpWaitMilliseconds / PollMilliseconds},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn vbh";
        world.keyDownUntil[0x91] = c.upAt;  // Scroll Lock
        world.keyDownUntil[0x01] = ULLONG_MAX;  // a mouse button held is no key
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.pasted, u"привет мир");
        const auto destroyed = std::find(world.calls.begin(), world.calls.end(), "destroy");
        const std::size_t sleeps = world.calls.end() - destroyed - 1;
        const std::size_t expected = c.upAt == 1000 ? (1000 - world.now + sleeps * PollMilliseconds) / PollMilliseconds : c.sleeps;
        EXPECT_EQ(sleeps, expected);
        if (c.upAt == 1000) { EXPECT_EQ(world.now, 1000u); }
        EXPECT_EQ(world.guardReleasedAt, world.now);
        EXPECT_TRUE(std::all_of(destroyed + 1, world.calls.end(), [](const std::string& call) { return call == "sleep 1"; }));
    }
}

TEST_F(ConverterRuns, ARunThatOnlyWaitsLetsANewPressGoOnceItsCopiesAreIn) {
    // A run that has done its part and only waits (for copies a program that
    // copies in another thread may still make) lets a run that asks for the
    // guard go once those copies are in, or their time is up: the user's copy
    // is the waiting run's alone to put back, and a late copy that came once
    // it had gone would take its place, or be taken for the new run's. Not a
    // held hotkey's repeat: a key down since the run began, never let go. Nor
    // while its paste may still be read: a slow program pastes late, and a new
    // run would copy, convert and paste the same selection again, twice over.
    // Nor where the user pressed something while copies may still come.
    struct Case {
        const char* what;
        void (*arrange)() = [] {};
        bool letsGo;
        unsigned long long releasedFrom;  // the guard is not let go before then
        const char16_t* endsWith = u"the link";  // what the clipboard holds in the end
    };
    const Case cases[] = {
        {.what = "waiting for late copies that never come", .letsGo = true, .releasedFrom = 250 + LateCopyMilliseconds},
        {.what = "... the hotkey held since the run began", .arrange = [] { world.keyDownUntil[0x91] = ULLONG_MAX; },
         .letsGo = false, .releasedFrom = 250 + LateCopyMilliseconds},
        {.what = "... the hotkey let go, and pressed again", .arrange = [] { world.keyDownUntil[0x91] = 400; },
         .letsGo = true, .releasedFrom = 250 + LateCopyMilliseconds},
        {.what = "... the user copying meanwhile", .arrange = [] { world.userCopiesAt = 1500; }, .letsGo = false,
         .releasedFrom = 1500, .endsWith = u"copied meanwhile"},
        {.what = "waiting for the paste to read",
         .arrange = [] {
             world.caretAt = std::u16string::npos;
             world.controlClass = "Edit";
             world.pastesAnything = false;
         }, .letsGo = false, .releasedFrom = 3000, .endsWith = u"привет"},
    };
    for (const Case& c : cases) {
        TypedInto(u"hello ghbdtn", 0);  // nothing before the caret: nothing converted
        UserCopied();
        c.arrange();
        const std::vector<std::string> before = OnClipboard();
        world.nextRunAt = 1000;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.letNextGo, c.letsGo) << c.what;
        EXPECT_GE(world.guardReleasedAt, c.releasedFrom) << c.what;
        // Nothing was copied, and the user's clipboard was never touched, but by the user; or the paste's read
        // was not seen, and the converted text stays, to be pasted by hand.
        EXPECT_EQ(world.clipboardUnicode, c.endsWith) << c.what;
        if (world.clipboardUnicode == u"the link") { EXPECT_EQ(OnClipboard(), before) << c.what; }
    }
}

TEST_F(ConverterRuns, ASecondPressWhileAPageStillCopiesForTheFirst) {
    // A page that copies in another thread, each copy 600 ms after the keys it
    // answers (past its grace), in order, and a second press 200 ms after the
    // first. The first run takes the missing copies for nothing selected, and
    // its search's for a copy that may yet come; it waits for both, a new press
    // meanwhile too, makes way for the user's copy, and only then lets the
    // second run go: no copy for the first run's keys is left to come, and so
    // none is taken for the second's, nor kept as the user's.
    for (bool selected : {false, true}) {
        for (bool userCopied : {true, false}) {
            const std::string what = std::string(selected ? "selected" : "typed") + (userCopied ? ", kept" : ", empty");
            TypedOrSelected(u"I wrote ghbdtn vbh", selected);
            world.copyDelay = 600;
            world.rightCollapses = true;
            if (userCopied) UserCopied();
            const std::vector<std::string> before = OnClipboard();
            world.nextRunAt = 200;
            EXPECT_EQ(RunConverter("2"), 0) << what;
            // The first keys' copy (the selection, or none) and the search's (one character) are in: the wait
            // for them (until three seconds after the search's keys, which went at 400) hears of the new press
            // and goes on; each copy is noted as it comes, and after the first the rest have half a second.
            const std::string late = "wait " + std::to_string(400 + LateCopyMilliseconds - 600) + " yielding";
            const std::vector<std::string> waits = Join({GraceWait, ShiftArrows("27 4D", 1),
                                                         {late, late, "open", "close", "wait 500 yielding"},
                                                         selected ? std::vector<std::string>{"open", "close"}
                                                                  : std::vector<std::string>{}});
            EXPECT_EQ(Occurrences(world.calls, waits), 1) << what;
            EXPECT_TRUE(world.copies.empty()) << what;
            EXPECT_EQ(world.letNextGo, true) << what;
            // (The search's keys go a grace after the first keys, and their copy comes 600 ms after them.)
            EXPECT_GE(world.guardReleasedAt, 200 + CopyGraceMilliseconds + 600u) << what;
            if (userCopied) { EXPECT_EQ(OnClipboard(), PutBack()) << what; }
            EXPECT_FALSE(world.pastedSomething) << what;
            // The second run goes after it, with no copy of the first's to come.
            world.calls.clear();
            world.nextRunAt = ULLONG_MAX;
            EXPECT_EQ(RunConverter("2"), 0) << what;
            EXPECT_TRUE(world.copies.empty()) << what;
            EXPECT_FALSE(world.pastedSomething) << what;
            EXPECT_EQ(world.document, u"I wrote ghbdtn vbh") << what;
            if (userCopied) { EXPECT_EQ(world.clipboardUnicode, u"the link") << what; }
            // The selection as it was, or the caret where it was, nothing selected.
            const std::size_t from = selected ? 0 : world.document.size();
            EXPECT_EQ(std::make_pair(world.anchor, world.caret), std::make_pair(from, world.document.size())) << what;
        }
    }
}

TEST_F(ConverterRuns, TheRunEndsOnlyOnceTheApplicationHasTakenThePasteKeys) {
    // Ended earlier, the run would take its input away from the application
    // while Shift+Insert waits in its queue (Wine then forgets that Shift is down).
    for (bool kept : {false, true}) {
        SelectedIn(u"ghbdtn");
        world.busyAtPasteKeys = 300;
        if (kept) UserCopied();
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_FALSE(world.detachedWithKeysQueued) << kept;
        EXPECT_EQ(world.document, u"привет") << kept;
        EXPECT_GE(world.now, 300u + 250) << kept;
    }
}

}  // namespace
