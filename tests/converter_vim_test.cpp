// gvim, Vim's GUI: it copies and pastes with the clipboard opened for no
// window, a moment after it has taken all the keys, reads its paste twice, and
// takes Ctrl+Insert with nothing selected for Insert, which toggles replacing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bounds.h"
#include "converter_fixture.h"
#include "run.h"

namespace {

class ConverterVim : public ConverterRun {};

// gvim (easy mode) with `text` selected, or nothing selected and the cursor after it (it shows no caret), and
// what the user had copied on the clipboard.
void InGvim(const std::u16string& text, bool selected) {
    if (selected) {
        SelectedIn(text);
    } else {
        TypedInto(text);
        world.focus.caret = nullptr;
    }
    UserCopied();
    os::ClipboardFormat("VimClipboard2");
    world.controlClass = "Vim";
    world.copiesWithoutOwner = true;
    world.copyMarks = {DataMark("VimClipboard2", std::string("\0\0\0\0\x06\0\0\0", 8))};
    world.copyDelay = 3;
    world.copyKeysToggleReplace = true;
    world.pastesWithoutWindow = true;
    world.pastesAfterKeys = true;
    world.pasteReads = 2;
    world.betweenReads = 2;
}

TEST_F(ConverterVim, ItsPasteIsReadTwiceForNoWindowAndTheCopyComesBackAfterTheSecond) {
    // The first read asks the run to render the converted text; the second, unseen, takes it as rendered
    // (or what the clipboard holds by then), and is what gvim pastes. The user's copy goes back once the
    // clipboard has rested after the render, never in between.
    struct Case {
        const char* what;
        void (*arrange)() = [] {};
        std::u16string clipboard = u"";  // what it holds in the end: "" for the user's copy
    };
    const Case cases[] = {
        {.what = "the reads 2 ms apart"},
        {.what = "the reads 60 ms apart, gvim busy", .arrange = [] { world.betweenReads = 60; }},
        {.what = "gvim slow to read at all", .arrange = [] { world.pasteReadDelay = 700; }},
        // What another program copies between the reads is what gvim pastes: it stays, never replaced.
        {.what = "another program's copy between the reads",
         .arrange = [] {
             world.betweenReads = 60;
             world.anotherCopiesAt = 400;
         }, .clipboard = u"NEW"},
        // Elsewhere a read for no window once the keys are handled is a monitor's, or cannot be told: the
        // converted text stays.
        {.what = "a window not gvim's that reads so",
         .arrange = [] {
             world.controlClass = "";
             world.copiesWithoutOwner = false;
         }, .clipboard = u"привет"},
    };
    for (const Case& c : cases) {
        InGvim(u"ghbdtn", true);
        c.arrange();
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        world.now += 10000;
        os::Sleep(0);
        if (c.clipboard != u"NEW") { EXPECT_EQ(world.pasted, u"привет") << c.what; }
        if (c.clipboard.empty()) {
            EXPECT_EQ(OnClipboard(), PutBack()) << c.what;
            EXPECT_GE(world.emptiedAt, world.renderedAt + VimPasteRestMilliseconds) << c.what;
            EXPECT_LE(world.emptiedAt, world.renderedAt + VimPasteRestMilliseconds + 5) << c.what;
        } else {
            EXPECT_EQ(world.clipboardUnicode, c.clipboard) << c.what;
        }
    }
}

TEST_F(ConverterVim, CopyKeysThatBringNoCopyGoOnceMore) {
    // With nothing selected, Ctrl+Insert toggles gvim to replacing: the keys once more toggle it back, and
    // nothing else goes out. A window not gvim's gets them once. What comes of the keys is converted only
    // where it is gvim's copy (no owner, and its format): another program's that leaves no owner stays.
    struct Case {
        const char* what;
        bool selected;
        void (*arrange)() = [] {};
        int copyKeys;
        std::u16string document;
        std::u16string clipboard = u"";  // what it holds in the end: "" for the user's copy
        bool replacing = false;          // gvim toggled to replacing, or the window that is not gvim's
    };
    const Case cases[] = {
        {.what = "nothing selected", .selected = false, .copyKeys = 2, .document = u"ghbdtn"},
        {.what = "nothing selected, gvim busy", .selected = false, .arrange = [] { world.busyUntil = 600; },
         .copyKeys = 2, .document = u"ghbdtn"},
        {.what = "nothing selected, in a window not gvim's", .selected = false,
         .arrange = [] { world.controlClass = ""; }, .copyKeys = 1, .document = u"ghbdtn", .replacing = true},
        {.what = "a selection", .selected = true, .copyKeys = 1, .document = u"привет"},
        // Its copy later than the grace: before the keys once more, after them, or late for both.
        {.what = "a selection copied late", .selected = true, .arrange = [] { world.copyDelay = 265; },
         .copyKeys = 1, .document = u""},
        {.what = "a selection copied later", .selected = true, .arrange = [] { world.copyDelays = {300, 3}; },
         .copyKeys = 2, .document = u""},
        {.what = "a selection copied late twice", .selected = true, .arrange = [] { world.copyDelay = 300; },
         .copyKeys = 2, .document = u""},
        // Not gvim's copy, though it came in the grace after the keys: never converted nor pasted («ТУЦ»), and
        // it stays. gvim brought no copy of its own: the keys go once more, and it is inserting again.
        {.what = "another program's copy with no owner after the keys", .selected = false,
         .arrange = [] {
             world.anotherCopiesAt = 300;
             world.anotherLeavesNoOwner = true;
         }, .copyKeys = 2, .document = u"ghbdtn", .clipboard = u"NEW"},
        // So too where it has an owner. With a selection, gvim's copy came before it: no keys once more, and
        // the other program's copy stays.
        {.what = "another program's copy after the keys", .selected = false,
         .arrange = [] { world.anotherCopiesAt = 300; }, .copyKeys = 2, .document = u"ghbdtn", .clipboard = u"NEW"},
        {.what = "a selection, another program's copy after gvim's", .selected = true,
         .arrange = [] {
             world.anotherCopiesAt = 300;
             world.anotherLeavesNoOwner = true;
         }, .copyKeys = 1, .document = u"ghbdtn", .clipboard = u"NEW"},
    };
    for (const Case& c : cases) {
        InGvim(u"ghbdtn", c.selected);
        c.arrange();
        const std::vector<std::string> before = OnClipboard();
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(Occurrences(world.calls, CtrlInsert), c.copyKeys) << c.what;
        EXPECT_EQ(world.replacing, c.replacing) << c.what;
        if (c.document.empty()) {
            EXPECT_TRUE(world.document == u"ghbdtn" || world.document == u"привет") << c.what;
        } else {
            EXPECT_EQ(world.document, c.document) << c.what;
        }
        if (c.clipboard.empty()) {
            EXPECT_TRUE(OnClipboard() == before || OnClipboard() == PutBack()) << c.what;
        } else {
            EXPECT_EQ(world.clipboardUnicode, c.clipboard) << c.what;
        }
        if (!c.selected) { EXPECT_EQ(Occurrences(world.calls, ShiftInsert), 0) << c.what; }
    }
}

}  // namespace
