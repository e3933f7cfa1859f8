// Giving a converted text back exactly: check values, and which of two keys
// made a character.
#include <gtest/gtest.h>

#include <string>

#include "textconv.h"
#include "undo.h"

namespace {

std::u16string Undone(const std::u16string& typed) {
    const std::u16string converted = textconv::SwapLayout(typed);
    const textconv::LayoutChoices choices = textconv::ChoicesOf(typed.data(), typed.size());
    std::u16string back(converted.size(), u'\0');
    EXPECT_TRUE(textconv::UndoSwapLayout(converted.data(), converted.size(), choices, &back[0]));
    return back;
}

TEST(Undo, AConvertedTextComesBackExactlyAsItWasTyped) {
    // Typed on either layout, with the characters that two keys make alike (?/б make «,», $/ж «;», //ю «.», ^/Ж «:»).
    const std::u16string typed[] = {
        u"ghbdtn vbh", u"Z yt pyf.? xnj crfpfnm", u"руддщ цщкдв", u"11/9?", u"$5, ;tkfnm: ^ Ж ю. б,",
        u"a@b \U0001F600 Ёлка\t~", u"", u"?/$^бюжЖ?/$^", u"line one\r\nline two",
    };
    for (const std::u16string& text : typed) EXPECT_EQ(Undone(text), text) << ::testing::PrintToString(text);
}

TEST(Undo, EveryCharacterButTheFourIsItsOwnConversionsConversion) {
    // What UndoSwapLayout relies on: SwapLayout undoes itself but where a character could come from two.
    int twoWays = 0;
    for (unsigned c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::u16string one(1, static_cast<char16_t>(c));
        const std::u16string made = textconv::SwapLayout(one);
        const bool ambiguous = made == u"," || made == u"." || made == u";" || made == u":";
        twoWays += ambiguous;
        EXPECT_EQ(ambiguous ? Undone(one) : textconv::SwapLayout(made), one) << c;
    }
    EXPECT_EQ(twoWays, 8);
}

TEST(Undo, MoreThanSixtyFourChoicesCannotBeTold) {
    const std::u16string typed(65, u'?');
    const textconv::LayoutChoices choices = textconv::ChoicesOf(typed.data(), typed.size());
    EXPECT_EQ(choices.count, 65u);
    const std::u16string converted = textconv::SwapLayout(typed);
    std::u16string back(converted.size(), u'\0');
    EXPECT_FALSE(textconv::UndoSwapLayout(converted.data(), converted.size(), choices, &back[0]));
    // Choices of another text do not fit it either.
    const textconv::LayoutChoices fewer = textconv::ChoicesOf(u"?", 1);
    EXPECT_FALSE(textconv::UndoSwapLayout(converted.data(), converted.size(), fewer, &back[0]));
}

TEST(Undo, CheckValuesTellTextsApart) {
    const std::u16string texts[] = {u"", u"a", u"b", u"ab", u"ba", u"привет", u"привет ", u"\u0100", u"\u0001"};
    for (const std::u16string& a : texts)
        for (const std::u16string& b : texts)
            EXPECT_EQ(textconv::CheckValue(a.data(), a.size()) == textconv::CheckValue(b.data(), b.size()), a == b);
}

}  // namespace
