// Runs that follow one another: one at a time, a held hotkey converting once, a run
// that only waits giving way to a new press, and the end of a run.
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

TEST_F(ConverterRuns, ARunThatOnlyWaitsGivesWayToANewPress) {
    // A run that has done its part and only waits (for copies a program that
    // copies in another thread may still make) gives way to a run that asks for
    // the guard, and hands it the copies still owed; not to a held hotkey's
    // repeat: a key down since the run began, never let go. Nor while its paste
    // may still be read: a slow program pastes late, and a new run would copy,
    // convert and paste the same selection again, twice over.
    struct Case {
        const char* what;
        void (*arrange)() = [] {};
        bool givesWay;
    };
    const Case cases[] = {
        {.what = "waiting for a late copy", .givesWay = true},
        {.what = "... the hotkey held since the run began", .arrange = [] { world.keyDownUntil[0x91] = ULLONG_MAX; },
         .givesWay = false},
        {.what = "... the hotkey let go, and pressed again", .arrange = [] { world.keyDownUntil[0x91] = 400; },
         .givesWay = true},
        {.what = "waiting for the paste to read",
         .arrange = [] {
             world.caretAt = std::u16string::npos;
             world.controlClass = "Edit";
             world.pastesAnything = false;
         }, .givesWay = false},
    };
    for (const Case& c : cases) {
        TypedInto(u"hello ghbdtn", 0);  // nothing before the caret: nothing converted
        UserCopied();
        c.arrange();
        const std::vector<std::string> before = OnClipboard();
        world.nextRunAt = 1000;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.gaveWay, c.givesWay) << c.what;
        if (c.givesWay) { EXPECT_LE(world.guardReleasedAt, 1000u + 5) << c.what; }
        if (!c.givesWay) { EXPECT_GE(world.guardReleasedAt, 3000u) << c.what; }
        if (std::string(c.what) == "waiting for a late copy") {
            EXPECT_EQ(world.handing.unanswered, 2) << c.what;  // the first copy keys, and the search's
            EXPECT_EQ(world.handing.application, 500u) << c.what;
            EXPECT_GE(world.handing.until, 3000u) << c.what;
        }
        // Nothing was copied, and the user's clipboard was never touched; or the paste's read was not seen, and
        // the converted text stays, to be pasted by hand.
        if (world.pastesAnything) { EXPECT_EQ(OnClipboard(), before) << c.what; }
        if (!world.pastesAnything) { EXPECT_EQ(world.clipboardUnicode, u"привет") << c.what; }
    }
}

TEST_F(ConverterRuns, CopiesOwedToTheRunThatGaveWayComeBeforeThisRunsOwn) {
    // The run this one took over from may still get a copy from the same
    // application, before this run's: a copy that comes while one is owed is
    // this run's only where none follows it.
    for (bool staleCopyComes : {false, true}) {
        SelectedIn(u"ghbdtn");
        world.copyDelay = 180;  // a program that copies in another thread, within its grace
        world.handed = {1, 500, 2500};
        if (staleCopyComes) world.copies.push_back({230, u"old selection", {}});
        EXPECT_EQ(RunConverter("2"), 0) << staleCopyComes;
        EXPECT_EQ(world.pasted, u"привет") << staleCopyComes;
    }
    // Owed by another application, or no longer: the first copy is this run's.
    for (const os::Handover handed : {os::Handover{1, 600, 2500}, os::Handover{1, 500, 100}}) {
        SelectedIn(u"ghbdtn");
        world.copyDelay = 100;
        world.handed = handed;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.pasted, u"привет");
        EXPECT_LT(world.now, 200 + 50 + 100 + 100 + 200u);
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
