// Giving a converted text back exactly: check values, and which of two keys
// made a character.
#include <gtest/gtest.h>

#include <random>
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

TEST(Undo, AsManyChoicesAsTheLookBackCanHoldComeBackEachInItsPlace) {
    // As many characters two keys make alike as a text within the words' look-back can have, each key told
    // apart: mixed at random, and one of the other key at each place among all of the one (across the numbers
    // that hold them, a bit each).
    static_assert(textconv::MaxChoices == 1024);
    std::mt19937 random(1024);
    for (std::size_t count : {31u, 32u, 33u, 64u, 65u, 200u, 1000u, 1023u, 1024u}) {
        std::u16string typed;
        for (std::size_t i = 0; i < count; ++i) typed += u"?б/ю$ж^Ж"[random() % 8];
        typed += u" ghbdtn";
        EXPECT_EQ(Undone(typed), typed) << count;
    }
    for (const char16_t* pair : {u"?б", u"б?", u"^Ж", u"Ж^"}) {
        for (std::size_t place = 0; place < textconv::MaxChoices; ++place) {
            std::u16string typed(textconv::MaxChoices, pair[0]);
            typed[place] = pair[1];
            ASSERT_EQ(Undone(typed), typed) << place;
        }
    }
}

TEST(Undo, MoreChoicesThanThatCannotBeTold) {
    for (std::size_t count : {textconv::MaxChoices + 1, std::size_t{5000}}) {
        const std::u16string typed(count, u'?');
        const textconv::LayoutChoices choices = textconv::ChoicesOf(typed.data(), typed.size());
        EXPECT_EQ(choices.count, count);
        const std::u16string converted = textconv::SwapLayout(typed);
        std::u16string back(converted.size(), u'\0');
        EXPECT_FALSE(textconv::UndoSwapLayout(converted.data(), converted.size(), choices, &back[0]));
    }
    // Choices of another text do not fit it either, fewer or more.
    const std::u16string converted = textconv::SwapLayout(std::u16string(65, u'?'));
    std::u16string back(converted.size(), u'\0');
    for (const std::u16string& other : {std::u16string(u"?"), std::u16string(64, u'?'), std::u16string(66, u'?')}) {
        const textconv::LayoutChoices choices = textconv::ChoicesOf(other.data(), other.size());
        EXPECT_FALSE(textconv::UndoSwapLayout(converted.data(), converted.size(), choices, &back[0])) << other.size();
    }
}

TEST(Undo, CheckValuesTellTextsApart) {
    const std::u16string texts[] = {u"", u"a", u"b", u"ab", u"ba", u"привет", u"привет ", u"\u0100", u"\u0001"};
    for (const std::u16string& a : texts)
        for (const std::u16string& b : texts)
            EXPECT_EQ(textconv::CheckValue(a.data(), a.size()) == textconv::CheckValue(b.data(), b.size()), a == b);
}

}  // namespace
