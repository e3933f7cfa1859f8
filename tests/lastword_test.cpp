// The word before the caret in a copy of the text up to it, the caret steps
// over a text, and what a text is mostly written in.
#include <gtest/gtest.h>

#include <string>

#include "lastword.h"

namespace {

using textconv::LastWord;

TEST(LastWord, FoundInACopyOfTheTextBeforeTheCaret) {
    struct Case {
        std::u16string copy;
        bool wholeText;
        LastWord::Outcome outcome;
        std::size_t start, stepsBefore;
    };
    const Case cases[] = {
        {u"hello ghbdtn", false, LastWord::Found, 6, 6},
        {u" ghbdtn", false, LastWord::Found, 1, 1},
        {u"ghbdtn", false, LastWord::NeedsMore, 0, 0},       // it may go on before the copy
        {u"ghbdtn", true, LastWord::Found, 0, 0},            // the start of the text
        {u" ghbdtn  ", false, LastWord::Found, 1, 1},        // spaces between it and the caret go with it
        {u"\tghbdtn\t", false, LastWord::Found, 1, 1},
        {u"\u00A0ghbdtn", false, LastWord::Found, 1, 1},     // a no-break space ends it
        {u"ghbdtn\u00A0", false, LastWord::None, 0, 0},      // ... and is not a space that goes with it
        {u" ;tkfnm", false, LastWord::Found, 1, 1},          // punctuation is part of it
        {u" ghbdtn?", false, LastWord::Found, 1, 1},
        {u"line\r\nghbdtn", false, LastWord::Found, 6, 5},   // CR LF: one step
        {u"line\nghbdtn", false, LastWord::Found, 5, 5},
        {u"line\rghbdtn", false, LastWord::Found, 5, 5},
        {u"a\u2029ghbdtn", false, LastWord::Found, 2, 2},    // a paragraph separator
        {u"\U0001F600 ghbdtn", false, LastWord::Found, 3, 2},  // a surrogate pair: one step
        {u" \U0001F600ghbdtn", false, LastWord::Found, 1, 1},  // in the word, the emoji stays in it
        {u"", true, LastWord::None, 0, 0},
        {u"   ", true, LastWord::None, 0, 0},                // only spaces before the caret
        {u"hello\r\n", false, LastWord::None, 0, 0},         // an empty line
        {u"hello\r\n  ", false, LastWord::None, 0, 0},       // only spaces on it
        {u"e\u0301 ghbdtn", false, LastWord::Uncertain, 3, 0},  // a combining mark before it
        {u"x\u200D ghbdtn", false, LastWord::Uncertain, 3, 0},  // a joiner
        {u"\u2764\uFE0F ghbdtn", false, LastWord::Uncertain, 3, 0},  // a variation selector
        {u"\U0001F44D\U0001F3FD ghbdtn", false, LastWord::Uncertain, 5, 0},  // a skin tone
        {u"\U0001F1F7\U0001F1FA ghbdtn", false, LastWord::Uncertain, 5, 0},  // a flag's two letters
        {u"\xD83D ghbdtn", false, LastWord::Uncertain, 2, 0},  // half a surrogate pair
        {u"\xDE00 ghbdtn", false, LastWord::Uncertain, 2, 0},
        {u"gh\u0301bdtn", true, LastWord::Found, 0, 0},        // within the word it matters not
    };
    for (const Case& c : cases) {
        const LastWord word = textconv::FindLastWord(c.copy.data(), c.copy.size(), c.wholeText);
        EXPECT_EQ(word.outcome, c.outcome) << ::testing::PrintToString(c.copy);
        if (c.outcome == LastWord::Found || c.outcome == LastWord::Uncertain) {
            EXPECT_EQ(word.start, c.start) << ::testing::PrintToString(c.copy);
        }
        EXPECT_EQ(word.stepsBefore, c.stepsBefore) << ::testing::PrintToString(c.copy);
    }
}

TEST(LastWord, CaretSteps) {
    struct Case {
        std::u16string text;
        std::size_t steps;
    };
    const Case cases[] = {
        {u"", 0},          {u"ghbdtn", 6},       {u"a\r\nb", 3},      {u"\r\n\r\n", 2},       {u"\r\r\n", 2},
        {u"\n\r", 2},      {u"\U0001F600", 1},    {u"a\U0001F600b", 3}, {u"\xD83D", 1},        {u"\xDE00\xD83D", 2},
        {u"e\u0301", 2},   // a combining mark is a step of its own here, as where the caret stops at each character
    };
    for (const Case& c : cases)
        EXPECT_EQ(textconv::CaretSteps(c.text.data(), c.text.size()), c.steps) << ::testing::PrintToString(c.text);
}

TEST(LastWord, WhatATextIsMostlyWrittenIn) {
    using textconv::Script;
    struct Case {
        std::u16string text;
        Script script;
    };
    const Case cases[] = {
        {u"привет", Script::Cyrillic},     {u"hello", Script::Latin},       {u"привет hello", Script::Cyrillic},
        {u"Ёж hello", Script::Latin},      {u"а a", Script::Neither},        {u"2024, — !", Script::Neither},
        {u"", Script::Neither},            {u"straße ж", Script::Latin},     {u"Україна", Script::Cyrillic},
        {u"\u0483\u0483 a", Script::Latin},  // Cyrillic combining marks are no letters
    };
    for (const Case& c : cases)
        EXPECT_EQ(textconv::MostlyWritten(c.text.data(), c.text.size()), c.script) << ::testing::PrintToString(c.text);
}

}  // namespace
