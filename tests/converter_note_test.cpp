// A second press at once gives back exactly what the last one converted; anything
// else in between makes it a new press.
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

class ConverterNote : public ConverterRun {};

TEST_F(ConverterNote, ASecondPressTurnsTheWordBack) {
    TypedInto(u"hello ghbdtn");
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    world.calls.clear();
    world.questions.clear();
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello ghbdtn");
    EXPECT_TRUE(NothingSelected());
    EXPECT_EQ(world.caret, world.document.size());
}

TEST_F(ConverterNote, APressAtOnceGivesBackExactlyWhatTheLastOneConverted) {
    // The run, or a selection, converted, then the same key again at once: back
    // exactly as typed (even where the statistics would now read it otherwise,
    // and the characters two keys make alike), and a third press converts it
    // again. The note holds only for the next press, in the same field, with
    // the caret where the run left it and the text before it as it was pasted.
    struct Case {
        const char* what;
        std::u16string typed;
        bool selected = false;
        const char* argument = "2";
        std::u16string converted;
    };
    const Case cases[] = {
        {.what = "a run", .typed = u"I wrote ghbdtn vbh", .converted = u"I wrote привет мир"},
        {.what = "a run with punctuation", .typed = u"Z yt pyf.? xnj crfpfnm", .converted = u"Я не знаю, что сказать"},
        {.what = "a selection", .typed = u"ghbdtn vbh", .selected = true, .converted = u"привет мир"},
        {.what = "a selection of both layouts' punctuation", .typed = u"a $5, 11/9? ^_^", .selected = true,
         .converted = u"ф ;5б 11.9, :_:"},
        {.what = "a case fix", .typed = u"say hELLO wORLD", .argument = "1", .converted = u"say Hello World"},
    };
    // (An edit control, Scintilla, is asked where its caret is; elsewhere it is where it shows.)
    for (const char* control : {"", "Edit", "Scintilla"}) {
        for (const Case& c : cases) {
            TypedOrSelected(c.typed, c.selected);
            world.controlClass = control;
            EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
            EXPECT_EQ(world.document, c.converted) << c.what;
            EXPECT_EQ(world.notes.size(), 1u) << c.what;
            world.now += 3000;
            EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
            EXPECT_EQ(world.document, c.typed) << c.what;
            EXPECT_TRUE(NothingSelected()) << c.what;
            EXPECT_EQ(world.caret, c.typed.size()) << c.what;
            world.now += 3000;
            EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
            EXPECT_EQ(world.document, c.converted) << c.what;
        }
    }
    // Anything else makes it a new press: another key, the caret moved, text typed, a while gone by.
    struct Other {
        const char* what;
        void (*between)() = [] {};
        const char* argument = "2";
        std::u16string result;
    };
    const Other others[] = {
        {.what = "the other key", .argument = "1", .result = u"I wrote привет МИР"},
        // (A new press converts the last word, as ever, and what reads mistyped before it: nothing here.)
        {.what = "the caret moved", .between = [] { world.caret = world.anchor = world.caret - 4; },
         .result = u"I wrote ghbdtn мир"},
        {.what = "a character typed",
         .between = [] {
             world.document += u"f";
             world.caret = world.anchor = world.document.size();
         }, .result = u"I wrote привет vbhа"},
        {.what = "a while gone by", .between = [] { world.now += NoteMilliseconds + 1; },
         .result = u"I wrote привет vbh"},
        {.what = "another field", .between = [] { world.focus.control = reinterpret_cast<os::Window>(0x102); },
         .result = u"I wrote привет vbh"},
    };
    for (const Other& o : others) {
        TypedInto(u"I wrote ghbdtn vbh");
        EXPECT_EQ(RunConverter("2"), 0) << o.what;
        o.between();
        EXPECT_EQ(RunConverter(o.argument), 0) << o.what;
        EXPECT_EQ(world.document, o.result) << o.what;
        // The press took the note off its field (and left one of its own); another field's it cannot see.
        EXPECT_EQ(world.notes.size(), std::string(o.what) == "another field" ? 2u : 1u) << o.what;
    }
}

// Characters that two keys make alike (? б / ю $ ж ^ Ж make , . ; :), `count` of them in a row, and a word
// typed on the wrong layout.
std::u16string TwoWays(std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += u"?б/ю$ж^Ж"[i * 5 % 8];
    return text + u" ghbdtn";
}

// How many numbers the note on the focused field holds.
std::size_t NoteNumbers() {
    const auto note = world.notes.find(world.focus.control);
    return note == world.notes.end() ? 0 : note->second.size();
}

// A selection converted, then at once a press with nothing selected. Within the look-back (1,024 units) it
// gives back exactly what was selected, each of the choices of two keys kept, a bit each, in as few of the
// note's numbers as they fill (as few as ever for a short text); longer, it cannot, and the note left says so:
// that press converts nothing, and loses nothing (the document as the first press left it, the user's copy
// back). Its note takes the same few numbers, and holds like any other: a press with something new selected
// converts it, as does a press that comes too late for the note.
TEST_F(ConverterNote, APressAfterALongSelectionGivesItBackOrDoesNothing) {
    const std::u16string longText = Repeated(u"ghbdtn vbh ", 136) + u"ghbdtn vbh";
    const std::u16string longConverted = Repeated(u"привет мир ", 136) + u"привет мир";
    ASSERT_EQ(longText.size(), 1506u);
    struct Case {
        const char* what;
        std::u16string typed;
        const char* argument = "2";
        std::u16string afterFirst = u"";  // where not given back: what the first press made
        std::size_t numbers;              // the note's, as the first press leaves it
        void (*between)() = [] {};        // what happens before the second press
        std::u16string afterSecond = u"";  // where it converts something: what
    };
    const Case cases[] = {
        {.what = "a short text", .typed = u"ghbdtn vbh", .numbers = 6},
        {.what = "64 two-way characters", .typed = TwoWays(64), .numbers = 8},
        {.what = "65 two-way characters", .typed = TwoWays(65), .numbers = 9},
        {.what = "1,000 two-way characters", .typed = TwoWays(1000), .numbers = 38},
        {.what = "1,024 two-way characters alone", .typed = TwoWays(1024).substr(0, 1024), .numbers = 38},
        {.what = "1,500 characters", .typed = longText, .afterFirst = longConverted, .numbers = 6},
        {.what = "1,500 characters, their case", .typed = longText, .argument = "1",
         .afterFirst = Repeated(u"GHBDTN VBH ", 136) + u"GHBDTN VBH", .numbers = 6},
        {.what = "1,500 characters, then a new selection", .typed = longText, .afterFirst = longConverted,
         .numbers = 6, .between = [] { world.anchor = world.caret - 3; },
         .afterSecond = longConverted.substr(0, longConverted.size() - 3) + u"vbh"},
        {.what = "1,500 characters, then a press too late", .typed = longText, .afterFirst = longConverted,
         .numbers = 6, .between = [] { world.now += NoteMilliseconds; },
         .afterSecond = longConverted.substr(0, longConverted.size() - 3) + u"vbh"},
    };
    for (const char* control : {"", "Edit", "Scintilla"}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " in '" + control + "'";
            const bool givenBack = c.afterFirst.empty();
            TypedOrSelected(c.typed, true);
            UserCopied();
            world.controlClass = control;
            EXPECT_EQ(RunConverter(c.argument), 0) << what;
            if (!givenBack) {
                EXPECT_EQ(world.document, c.afterFirst) << what;
            }
            EXPECT_EQ(world.notes.size(), 1u) << what;
            EXPECT_EQ(NoteNumbers(), c.numbers) << what;
            EXPECT_EQ(world.noteNumbersLeft, c.numbers) << what;
            const std::u16string first = world.document;
            world.now += 3000;
            c.between();
            world.calls.clear();
            world.noteNumbersTaken = world.noteNumbersLeft = 0;
            EXPECT_EQ(RunConverter(c.argument), 0) << what;
            // It took the whole note off, and no more than it holds.
            EXPECT_EQ(world.noteNumbersTaken, c.numbers) << what;
            if (!c.afterSecond.empty()) {
                EXPECT_EQ(world.document, c.afterSecond) << what;
            } else if (givenBack) {
                EXPECT_EQ(world.document, c.typed) << what;
                EXPECT_EQ(world.caret, c.typed.size()) << what;
                EXPECT_TRUE(NothingSelected()) << what;
                // Its own note, for a third press, is all there is on the field.
                EXPECT_EQ(NoteNumbers(), 6u) << what;
            } else {
                EXPECT_EQ(world.document, first) << what;
                EXPECT_EQ(world.caret, first.size()) << what;
                EXPECT_TRUE(NothingSelected()) << what;
                // The copy keys alone, to see that nothing was selected: no key that selects, no paste.
                EXPECT_EQ(Occurrences(world.calls, CtrlInsert), 1) << what;
                EXPECT_EQ(Occurrences(world.calls, ShiftLeft), 0) << what;
                EXPECT_EQ(Occurrences(world.calls, ShiftInsert), 0) << what;
                EXPECT_TRUE(world.notes.empty()) << what;
            }
            EXPECT_EQ(OnClipboard(), PutBack()) << what;
        }
    }
}

// A press in the field where the last run pasted, at the caret where it
// left it, a moment later, but with other text of the same length typed there
// since (the pasted words erased and others typed): a new press, which converts
// what reads mistyped before the caret.
TEST_F(ConverterNote, TextTypedAgainAsLongMakesTheNextPressANewOne) {
    struct Case {
        const char* what;
        std::u16string typed, converted;
        bool selected;
        std::u16string retyped, expected;
    };
    const Case cases[] = {
        {.what = "the last word typed again", .typed = u"I wrote ghbdtn vbh", .converted = u"I wrote привет мир",
         .selected = false, .retyped = u"I wrote привет lfv", .expected = u"I wrote привет дам"},
        {.what = "the run typed again", .typed = u"I wrote ghbdtn vbh", .converted = u"I wrote привет мир",
         .selected = false, .retyped = u"I wrote vjkjrj lfv", .expected = u"I wrote молоко дам"},
        {.what = "a selection's word typed again", .typed = u"ghbdtn", .converted = u"привет", .selected = true,
         .retyped = u"vjkjrj", .expected = u"молоко"},
    };
    for (const char* control : {"", "Edit", "Scintilla"}) {
        for (const Case& c : cases) {
            TypedOrSelected(c.typed, c.selected);
            world.controlClass = control;
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            ASSERT_EQ(world.document, c.converted) << c.what;
            world.now += 3000;
            world.document = c.retyped;
            world.caret = world.anchor = c.retyped.size();
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            EXPECT_EQ(world.document, c.expected) << c.what << " in '" << control << "'";
            EXPECT_TRUE(NothingSelected()) << c.what;
        }
    }
}

}  // namespace
