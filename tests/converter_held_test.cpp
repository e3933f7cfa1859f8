// Copies and pastes that find the clipboard held by another program: made once more
// once it has let go, and what that program placed meanwhile kept.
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

class ConverterHeld : public ConverterRun {};

TEST_F(ConverterHeld, ACopyThatFailsIsMadeOnceMore) {
    // An edit control whose copy finds the clipboard held by another program for
    // a moment copies nothing, and says it has a selection: the copy keys go once
    // more. Its selection is never taken for nothing selected.
    struct Case {
        const char* what;
        bool typed;  // nothing selected, the caret after the text
        std::vector<int> failingCopies;
        bool ignoresCopyKeys = false;
        std::u16string result;
        unsigned heldAfter = 0;  // ms the program that made it fail holds the clipboard still
        bool noWindow = false;   // ... opened for no window of its own
        std::u16string text = u"hello ghbdtn";
        std::size_t wrapsAt = 0;
        bool userLeaves = false;  // into another window, while the program that made it fail holds the clipboard
    };
    const Case cases[] = {
        {.what = "a selection, the first copy failing", .typed = false, .failingCopies = {1},
         .result = u"руддщ привет"},
        {.what = "the last word, a copy in the search failing", .typed = true, .failingCopies = {3},
         .result = u"hello привет"},
        {.what = "the last word, the copy of the word alone failing", .typed = true, .failingCopies = {5},
         .result = u"hello привет"},
        {.what = "a selection whose copies all fail", .typed = false, .failingCopies = {}, .ignoresCopyKeys = true,
         .result = u"hello ghbdtn"},
        // A monitor reading the copy before has the clipboard open a moment longer: the keys go once it is free.
        {.what = "a selection, the first copy failing, the clipboard held 5 ms more", .typed = false,
         .failingCopies = {1}, .result = u"руддщ привет", .heldAfter = 5},
        {.what = "the last word, a copy in the search failing, the clipboard held 5 ms more", .typed = true,
         .failingCopies = {3}, .result = u"hello привет", .heldAfter = 5},
        {.what = "the last word, a copy in the search failing twice", .typed = true, .failingCopies = {3, 4},
         .result = u"hello ghbdtn"},
        {.what = "a selection, the first copy failing, the clipboard held 80 ms more", .typed = false,
         .failingCopies = {1}, .result = u"руддщ привет", .heldAfter = 80},
        {.what = "a selection, the first copy failing, the clipboard held 80 ms more for no window", .typed = false,
         .failingCopies = {1}, .result = u"руддщ привет", .heldAfter = 80, .noWindow = true},
        {.what = "the last word, a copy in the search failing, the clipboard held 40 ms more for no window",
         .typed = true, .failingCopies = {3}, .result = u"hello привет", .heldAfter = 40, .noWindow = true},
        // A word longer than the search looks at, in a control that wraps lines, let go again a line at a
        // time: a copy that fails twice leaves nothing selected.
        {.what = "a long word let go, a copy in letting go failing twice", .typed = true, .failingCopies = {4, 5},
         .result = u"see " + std::u16string(2000, u'a'), .text = u"see " + std::u16string(2000, u'a'), .wrapsAt = 75},
        // The keys once more would copy in the other window: none go, nothing is converted.
        {.what = "a selection, the first copy failing, the user going elsewhere meanwhile", .typed = false,
         .failingCopies = {1}, .result = u"hello ghbdtn", .heldAfter = 400, .userLeaves = true},
        {.what = "the last word, a copy in the search failing, the user going elsewhere meanwhile", .typed = true,
         .failingCopies = {3}, .result = u"hello ghbdtn", .heldAfter = 400, .userLeaves = true},
    };
    for (const Case& c : cases) {
        if (c.typed) {
            TypedInto(c.text);
        } else {
            SelectedIn(c.text);
            world.focus.caret = Caret;
        }
        world.controlClass = "Edit";
        world.failingCopies = c.failingCopies;
        world.heldAfterFailedCopy = c.heldAfter;
        world.holderHasNoWindow = c.noWindow;
        world.wrapsAt = c.wrapsAt;
        world.ignoresCopyKeys = c.ignoresCopyKeys;
        world.userLeavesAsCopyFails = c.userLeaves;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.document.empty() ? c.text : world.document, c.result) << c.what;
        EXPECT_EQ(Occurrences(world.calls, WordLeft), c.typed ? 1 : 0) << c.what;
        if (c.typed && !c.userLeaves) {
            EXPECT_TRUE(NothingSelected()) << c.what;
            EXPECT_EQ(world.caret, world.document.size()) << c.what;
        }
        if (c.ignoresCopyKeys) { EXPECT_EQ(Occurrences(world.calls, CtrlInsert), 2) << c.what; }
        if (c.userLeaves) {
            EXPECT_EQ(Occurrences(world.calls, CtrlInsert), c.typed ? 3 : 1) << c.what;
        }
    }
}

TEST_F(ConverterHeld, ACopySetIntoAClipboardHeldElsewhereStillConverts) {
    // Wine's edit control, whose copy finds the clipboard held by a monitor reading the copy before, sets its
    // text into it all the same, with fewer changes than its copies make: that is its copy all the same, and
    // the run converts, nothing selected, the caret where it was.
    struct Case {
        const char* what;
        std::vector<int> heldCopies;  // which copies (1 the first) find the clipboard held
        unsigned heldFor = 5;  // ms the monitor holds it then
        std::u16string result;
        int copyKeys;  // Ctrl+Insert presses, at most
        bool noWindow = false;  // the monitor opened it for no window of its own
    };
    const Case cases[] = {
        {.what = "no copy finding it held", .heldCopies = {}, .result = u"hello привет", .copyKeys = 6},
        {.what = "a copy in the search", .heldCopies = {3}, .result = u"hello привет", .copyKeys = 7},
        {.what = "a copy in the search, held 40 ms", .heldCopies = {3}, .heldFor = 40, .result = u"hello привет",
         .copyKeys = 7},
        {.what = "the copy of the word alone", .heldCopies = {5}, .result = u"hello привет", .copyKeys = 7},
        {.what = "two copies in the search", .heldCopies = {3, 4}, .result = u"hello привет", .copyKeys = 8},
        {.what = "a copy in the search, held for no window", .heldCopies = {3}, .result = u"hello привет",
         .copyKeys = 7, .noWindow = true},
        {.what = "the copy of the word alone, held for no window", .heldCopies = {5}, .result = u"hello привет",
         .copyKeys = 7, .noWindow = true},
    };
    for (const Case& c : cases) {
        TypedInto(u"hello ghbdtn");
        world.holderHasNoWindow = c.noWindow;
        world.controlClass = "Edit";
        world.copyChanges = 2;
        world.setsIntoHeld = true;
        world.failingCopies = c.heldCopies;
        world.heldAfterFailedCopy = c.heldFor;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.document, c.result) << c.what;
        EXPECT_TRUE(NothingSelected()) << c.what;
        EXPECT_EQ(world.caret, world.document.size()) << c.what;
        EXPECT_LE(Occurrences(world.calls, CtrlInsert), c.copyKeys) << c.what;
    }
}

TEST_F(ConverterHeld, WhatTheProgramThatMadeTheCopyFailPlacedStays) {
    // The program that had the clipboard open as the application's copy failed had it open to copy
    // something of its own (a clipboard manager, a password manager): it places «NEW» as it lets go, while
    // the run waits for the clipboard to rest before the copy keys go once more. What it placed is newer
    // than anything of the run's: it is what the clipboard holds in the end, never converted nor pasted.
    struct Case {
        const char* what;
        bool typed;
        std::vector<int> failingCopies;
        unsigned heldFor;
    };
    const Case cases[] = {
        {.what = "a selection, the first copy failing, held 80 ms", .typed = false, .failingCopies = {1},
         .heldFor = 80},
        {.what = "a selection, the first copy failing, held 5 ms", .typed = false, .failingCopies = {1}, .heldFor = 5},
        {.what = "the last word, a copy in the search failing, held 80 ms", .typed = true, .failingCopies = {3},
         .heldFor = 80},
        {.what = "the last word, the copy of the word alone failing, held 40 ms", .typed = true, .failingCopies = {5},
         .heldFor = 40},
    };
    for (const Case& c : cases) {
        if (c.typed) {
            TypedInto(u"hello ghbdtn");
        } else {
            SelectedIn(u"hello ghbdtn");
            world.focus.caret = Caret;
        }
        UserCopied();
        world.controlClass = "Edit";
        world.failingCopies = c.failingCopies;
        world.heldAfterFailedCopy = c.heldFor;
        world.holderCopies = true;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        world.now += 10000;
        os::Sleep(0);
        const std::u16string document = world.document.empty() ? u"hello ghbdtn" : world.document;
        EXPECT_TRUE(document == u"hello ghbdtn" || document == (c.typed ? u"hello привет" : u"руддщ привет"))
            << c.what << ": " << ::testing::PrintToString(document);
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << c.what;
        if (c.typed) { EXPECT_TRUE(NothingSelected()) << c.what; }
        if (c.typed) { EXPECT_EQ(world.caret, world.document.size()) << c.what; }
    }
}

TEST_F(ConverterHeld, APasteThatFoundTheClipboardTakenGoesOnceMore) {
    // An edit control's paste that found the clipboard held by another program
    // leaves the selection standing: the paste keys go once more, where the
    // control says so. Once only; and never to a program that cannot say; nor
    // where that program placed something of its own meanwhile, which stays on
    // the clipboard, the words the run selected let go.
    struct Case {
        const char* what;
        const char* controlClass = "Edit";
        int failingPastes = 1;
        bool typed;
        std::u16string result;
        int pastes;
        std::size_t textBefore = 0;  // units before the selection
        bool anotherCopies = false;
    };
    const Case cases[] = {
        {.what = "a selection", .typed = false, .result = u"привет", .pastes = 2},
        {.what = "the last word", .typed = true, .result = u"hello привет", .pastes = 2},
        {.what = "a paste that succeeds", .failingPastes = 0, .typed = false, .result = u"привет", .pastes = 1},
        {.what = "both pastes failing", .failingPastes = 2, .typed = false, .result = u"ghbdtn", .pastes = 2},
        {.what = "a program that cannot say", .controlClass = "Chrome_RenderWidgetHostHWND", .typed = false,
         .result = u"ghbdtn", .pastes = 1},
        {.what = "a paste the control completes, selecting the rest", .failingPastes = 0, .typed = false,
         .result = u"приветствие", .pastes = 1},
        // Its ends cannot be told there; a rich edit control still tells that something is selected.
        {.what = "a rich edit control, past 65535 characters", .controlClass = "RICHEDIT50W", .typed = false,
         .result = u"привет", .pastes = 2, .textBefore = 70000},
        {.what = "an edit control, past 65535 characters", .typed = false, .result = u"ghbdtn", .pastes = 1,
         .textBefore = 70000},
        // Windows Forms' text boxes are edit and rich edit controls under names of its own.
        {.what = "a text box of Windows Forms", .controlClass = "WindowsForms10.EDIT.app.0.141b42a_r6_ad1",
         .typed = true, .result = u"hello привет", .pastes = 2},
        {.what = "a rich text box of Windows Forms, past 65535 characters",
         .controlClass = "WindowsForms10.RichEdit20W.app.0.141b42a_r6_ad1", .typed = false, .result = u"привет",
         .pastes = 2, .textBefore = 70000},
        {.what = "a selection, the program that held the clipboard copying", .typed = false, .result = u"ghbdtn",
         .pastes = 1, .anotherCopies = true},
        {.what = "the last word, the program that held the clipboard copying", .typed = true,
         .result = u"hello ghbdtn", .pastes = 1, .anotherCopies = true},
        {.what = "the last word in a rich edit control, the same", .controlClass = "RICHEDIT50W", .typed = true,
         .result = u"hello ghbdtn", .pastes = 1, .anotherCopies = true},
    };
    for (const Case& c : cases) {
        if (c.typed) {
            TypedInto(u"hello ghbdtn");
        } else {
            SelectedIn(u"ghbdtn");
        }
        if (c.textBefore) {
            world.documentReady = true;
            world.document = std::u16string(c.textBefore, u'x') + world.selection;
            world.anchor = c.textBefore;
            world.caret = world.document.size();
        }
        UserCopied();
        world.controlClass = c.controlClass;
        world.failingPastes = c.failingPastes;
        world.anotherCopiesAsAPasteFails = c.anotherCopies;
        if (c.result == u"приветствие") world.completion = u"ствие";
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        const std::u16string document = world.document.empty() ? (c.typed ? u"hello ghbdtn" : u"ghbdtn")
                                                                : world.document.substr(c.textBefore);
        EXPECT_EQ(document, c.result) << c.what;
        EXPECT_EQ(Occurrences(world.calls, ShiftInsert), c.pastes) << c.what;
        if (!c.anotherCopies) continue;
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << c.what;
        if (c.typed) { EXPECT_TRUE(NothingSelected()) << c.what; }
        if (c.typed) { EXPECT_EQ(world.caret, world.document.size()) << c.what; }
    }
}

}  // namespace
