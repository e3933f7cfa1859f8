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
