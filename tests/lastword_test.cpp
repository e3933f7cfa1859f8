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
        std::size_t start;
    };
    const Case cases[] = {
        {u"hello ghbdtn", false, LastWord::Found, 6},
        {u" ghbdtn", false, LastWord::Found, 1},
        {u"ghbdtn", false, LastWord::NeedsMore, 0},       // it may go on before the copy
        {u"ghbdtn", true, LastWord::Found, 0},            // the start of the text
        {u"n", false, LastWord::NeedsMore, 0},            // one character of it
        {u" ghbdtn  ", false, LastWord::Found, 1},        // whitespace between it and the caret goes with it
        {u"\tghbdtn\t", false, LastWord::Found, 1},
        {u"\u00A0ghbdtn", false, LastWord::Found, 1},     // a no-break space ends it
        {u" ghbdtn\u00A0", false, LastWord::Found, 1},    // ... and goes with it, as a space does
        {u"  ", false, LastWord::NeedsMore, 0},           // spaces typed after it: the word is further back
        {u"\u00A0", false, LastWord::NeedsMore, 0},
        {u" ;tkfnm", false, LastWord::Found, 1},          // punctuation is part of it
        {u" ghbdtn?", false, LastWord::Found, 1},
        {u"line\r\nghbdtn", false, LastWord::Found, 6},
        {u"line\nghbdtn", false, LastWord::Found, 5},
        {u"line\rghbdtn", false, LastWord::Found, 5},
        {u"a\u2029ghbdtn", false, LastWord::Found, 2},    // a paragraph separator
        {u"\U0001F600 ghbdtn", false, LastWord::Found, 3},
        {u" \U0001F600ghbdtn", false, LastWord::Found, 1},  // in the word, the emoji stays in it
        {u"e\u0301 ghbdtn", false, LastWord::Found, 3},    // a combining mark before it
        {u"\xD83D ghbdtn", false, LastWord::Found, 2},     // half a surrogate pair before it
        {u"gh\u0301bdtn", true, LastWord::Found, 0},        // within the word it matters not
        {u"", true, LastWord::None, 0},
        {u"   ", true, LastWord::None, 0},                // only spaces before the caret
        {u"hello\r\n", false, LastWord::None, 0},         // an empty line
        {u"hello\r\n  ", false, LastWord::None, 0},       // only spaces on it
        {u"\n\u00A0", false, LastWord::None, 0},
    };
    for (const Case& c : cases) {
        const LastWord word = textconv::FindLastWord(c.copy.data(), c.copy.size(), c.wholeText);
        EXPECT_EQ(word.outcome, c.outcome) << ::testing::PrintToString(c.copy);
        if (c.outcome == LastWord::Found) {
            EXPECT_EQ(word.start, c.start) << ::testing::PrintToString(c.copy);
        }
    }
}

TEST(LastWord, StepsSureToBeNeededInAnyProgram) {
    // Only characters that join nothing count: some programs step over a pair,
    // a mark or an emoji sequence with the character before it, others one unit at a time.
    struct Case {
        std::u16string text;
        char16_t next;
        std::size_t steps;
    };
    const Case cases[] = {
        {u"", 0, 0},                    {u"ghbdtn", 0, 6},            {u" ", u'g', 1},
        {u"a\r\nb", 0, 3},              {u"\r\n\r\n", 0, 2},          {u"\r\r\n", 0, 2},
        {u"\n\r", 0, 2},                {u"привет, мир", 0, 11},      {u"\U0001F642", 0, 1},
        {u"ok \U0001F642", 0, 4},       {u" \U0001F642", 0, 2},       {u"\xDE42", 0, 0},
        {u"e\u0301", 0, 0},              {u"e\u0301x", 0, 1},           {u"\U0001F44D\U0001F3FD", 0, 0},
        {u"\U0001F1F7\U0001F1FA", 0, 0},  {u"a", 0x0301, 0},            {u"soft\u00ADhyphen", 0, 9},
        // Pictographs, ideographs, kana, Hangul, Armenian and Georgian letters step alone too, unless joined.
        {u" \U0001F642\U0001F642", 0, 3},  {u"\U0001F468\u200D\U0001F469", 0, 1},  {u"\u2764\uFE0F", 0, 0},  {u"\U0001F642", 0xFE0F, 0},
        {u"\u4F60\u597D", 0, 2},  {u"\u304B\u3099", 0, 0},  {u"\uD55C\uAD6D", 0, 2},  {u"\u1112\u1161", 0, 0},
        {u"\u0532\u0561\u0580\u0587", 0, 4},  {u"\u10D2\u10D0", 0, 2},  {u"\u05E9\u05DC\u05D5\u05DD", 0, 0},
        {u"a", 0xD83D, 1},  {u"a", 0xD83C, 0},  {u"\xD83D", 0, 0},  {u"\U0001F642\xDE42", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textconv::SureSteps(c.text.data(), c.text.size(), c.next), c.steps) << ::testing::PrintToString(c.text);
}

TEST(LastWord, WhatOnePressStepsOver) {
    const std::u16string one[] = {u"a", u" ", u"\r\n", u"\U0001F642", u"\xDE42", u"\xD83D", u"e\u0301",
                                  u"\U0001F44D\U0001F3FD", u"\U0001F1F7\U0001F1FA", u"\u2764\uFE0F"};
    const std::u16string more[] = {u"", u"ab", u" n", u"\n\r", u"tn", u"\U0001F642\U0001F642", u"e\u0301x", u"dtn"};
    for (const auto& text : one) EXPECT_TRUE(textconv::IsOneStep(text.data(), text.size())) << ::testing::PrintToString(text);
    for (const auto& text : more) EXPECT_FALSE(textconv::IsOneStep(text.data(), text.size())) << ::testing::PrintToString(text);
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
