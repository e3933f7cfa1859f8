// The conversions against oracles built here from other sources: the key
// pairs as UTF-8 text read through iconv, the scan over them written out
// literally, and the C library's Unicode case rules.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "oracle.h"
#include "textconv.h"

namespace {

using namespace oracle;
using textconv::InvertCase;
using textconv::SwapLayout;

// Checks the conversions from single bytes up to whole strings, so a mismatch in the byte tests
// points at the tables and one only in the later tests at the code that walks text. Expected
// values come from iconv and the oracle functions for bytes, and from literals for most of the
// longer texts. The tests share no data, only the process locale, which the fixture sets once
// before the first of them runs.
class TextconvTest : public ::testing::Test {
protected:
    // OracleCase calls mbrtowc and iswupper, which follow LC_CTYPE; under the default "C" locale
    // they would not recognise Cyrillic letters, and the case oracle would return such bytes
    // unchanged.
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

// Order counts as well as content: a character standing at two positions is converted by the
// first, so swapping two entries could change results. CyrillicRow is recoded first, which makes
// one byte per key and lets positions line up with LatinRow.
TEST_F(TextconvTest, TablesAreTheKeyboardRows) {
    ASSERT_EQ(LatinRow.size(), textconv::KeyCount);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(textconv::LatinKeys), textconv::KeyCount), LatinRow);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(textconv::CyrillicKeys), textconv::KeyCount), Cp1251(CyrillicRow));
}

TEST_F(TextconvTest, EveryByteMatchesTheOracles) {
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<unsigned char>(b);
        EXPECT_EQ(textconv::SwapLayoutByte(c), ScanSwap(c)) << "layout of byte " << b;
        EXPECT_EQ(textconv::InvertCaseByte(c), OracleCase(c)) << "case of byte " << b;
        // The table entries are compared with the byte functions, which the two lines above have
        // already held to the oracles.
        EXPECT_EQ(textconv::SwapLayoutTable()[b], textconv::SwapLayoutByte(c));
        EXPECT_EQ(textconv::InvertCaseTable()[b], textconv::InvertCaseByte(c));
    }
}

TEST_F(TextconvTest, WholeTextsUtf8) {
    struct Case {
        textconv::Conversion conversion;
        const char* in;
        const char* out;
    };
    const auto C = textconv::Conversion::InvertCase;
    const auto L = textconv::Conversion::SwapLayout;
    const Case cases[] = {
        {L, "", ""},
        {L, "ghbdtn", "привет"},
        {L, "Ghbdtn", "Привет"},
        {L, "руддщ", "hello"},
        {L, "Руддщ", "Hello"},
        {L, "ghbdtn vbh", "привет мир"},
        {L, "a@b", "ф@и"},                  // a byte on no key is kept
        {L, "a\tb\r\nc", "ф\tи\r\nс"},       // tabs and line ends survive
        {L, "Ёлка", "~krf"},                // Ё is the shifted ` key
        {L, "~krf", "Ёлка"},
        {L, "1234567890", "1234567890"},
        {L, "$", ";"},
        {L, ";", "ж"},
        {L, "?", ","},
        {L, ",", "б"},
        {L, "/", "."},
        {L, ".", "ю"},
        {L, "Ж", ":"},
        {L, ":", "^"},
        {L, "^", ":"},
        {L, "«ghbdtn» — 😀 é 中", "«привет» — 😀 é 中"},  // outside the keys: kept
        {C, "", ""},
        {C, "Hello", "hELLO"},
        {C, "Привет, World 2024!", "пРИВЕТ, wORLD 2024!"},
        {C, "ёЁ", "Ёё"},
        {C, "ЂЃЉЊЌЋЏЎЈҐЁЄЇІЅ", "ђѓљњќћџўјґёєїіѕ"},
        {C, "я Я", "Я я"},
        {C, "1 2\t3\r\n", "1 2\t3\r\n"},
        {C, "Éé ß 😀 Ωω", "Éé ß 😀 Ωω"},  // letters Windows-1251 lacks are kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textconv::ConvertUtf8(c.conversion, c.in), c.out) << c.in;
        // The byte functions give the same on the Windows-1251 form, where there is one.
        std::string bytes = Cp1251(c.in);
        // Text with a character outside Windows-1251, such as the emoji, has no byte form, so only
        // ConvertUtf8 is checked for it.
        if (bytes == "<invalid>") continue;
        std::string converted = c.conversion == C ? InvertCase(bytes) : SwapLayout(bytes);
        EXPECT_EQ(Utf8(converted), c.out) << c.in;
        // The byte conversions map one byte to one byte, so the length must stay.
        EXPECT_EQ(converted.size(), bytes.size());
    }
}

TEST_F(TextconvTest, ResultsThatDoNotComeBack) {
    // Every byte whose layout result, converted again, is not the byte itself.
    std::string asymmetric;
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<unsigned char>(b);
        // A character on two keys breaks the round trip: $ gives ; but ; is found first as the
        // Latin key of ж, so $ ends as ж. Likewise Ж gives : and that gives ^.
        if (textconv::SwapLayoutByte(textconv::SwapLayoutByte(c)) != c) asymmetric += static_cast<char>(c);
    }
    // The bytes were gathered in ascending order, so the expected string lists them by their
    // Windows-1251 value.
    EXPECT_EQ(Utf8(asymmetric), "$/?Ж");
}

TEST_F(TextconvTest, InvertCaseTwiceGivesBackEveryByte) {
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<unsigned char>(b);
        EXPECT_EQ(textconv::InvertCaseByte(textconv::InvertCaseByte(c)), c);
    }
}

TEST_F(TextconvTest, Cp1251MappingIsThePublishedOne) {
    for (int b = 0; b < 256; ++b) {
        std::string expected = Utf8(std::string(1, static_cast<char>(b)));
        char32_t c = textconv::Cp1251ToUnicode(static_cast<unsigned char>(b));
        if (expected == "<invalid>") {
            // A byte iconv refuses to decode must map to the NoCharacter marker instead of some
            // code point.
            EXPECT_EQ(c, textconv::NoCharacter) << b;
            continue;
        }
        // One UTF-16 unit is enough, as Windows-1251 holds no character beyond U+FFFF. Its two
        // bytes are read as UTF-16LE, which relies on a little-endian machine.
        std::u16string one(1, static_cast<char16_t>(c));
        EXPECT_EQ(Recode(std::string(reinterpret_cast<const char*>(one.data()), 2), "UTF-16LE", "UTF-8"), expected) << b;
        unsigned char back = 0;
        EXPECT_TRUE(textconv::UnicodeToCp1251(c, back));
        EXPECT_EQ(back, b);
    }
    unsigned char b;
    // Code points that must be refused even where their number looks like a byte: U+00C0 is À,
    // while byte 0xC0 is А. Others lie just beside mapped ones, as U+20AD does after the euro
    // sign, or are half of a surrogate pair.
    for (char32_t c : {0x80, 0x9F, 0x00C0, 0x00E9, 0x0100, 0x0460, 0x2000, 0x20AD, 0x1F600, 0xD83D})
        EXPECT_FALSE(textconv::UnicodeToCp1251(c, b)) << static_cast<unsigned>(c);
}

TEST_F(TextconvTest, Utf16KeepsWhatTheCodePageLacks) {
    const std::u16string text = u"Ghbdtn \U0001F600 caf\u00E9 \u4E2D\r\n\t\xD83D";  // ends in a lone surrogate
    // Units outside the code page pass through singly, so both halves of the emoji survive and é
    // stays between converted neighbours.
    EXPECT_EQ(SwapLayout(text), u"Привет \U0001F600 сфа\u00E9 \u4E2D\r\n\t\xD83D");
    EXPECT_EQ(InvertCase(text), u"gHBDTN \U0001F600 CAF\u00E9 \u4E2D\r\n\t\xD83D");
    EXPECT_EQ(SwapLayout(std::u16string()), u"");
}

TEST_F(TextconvTest, Utf16SpansSayWhetherAnythingChanged) {
    struct Case {
        const char16_t* text;
        bool caseChanges, layoutChanges;
    };
    const Case cases[] = {
        {u"", false, false},
        {u"2024 \u2014 42!", false, false},
        {u"\U0001F600 \u4E2D", false, false},
        {u"Hello", true, true},
        {u"12345x", true, true},      // the last unit alone
        {u"1+1=2 \u0416", true, true},  // Ж
        {u"[]", false, true},         // keys without case
    };
    for (const Case& c : cases) {
        const std::u16string text = c.text;
        for (bool invert : {true, false}) {
            // The casts pick the pointer overloads, since the same names also take strings.
            auto convert = invert ? static_cast<bool (*)(const char16_t*, size_t, char16_t*)>(textconv::InvertCase)
                                  : static_cast<bool (*)(const char16_t*, size_t, char16_t*)>(textconv::SwapLayout);
            const std::u16string expected = invert ? InvertCase(text) : SwapLayout(text);
            const bool changes = invert ? c.caseChanges : c.layoutChanges;
            // With a null output the call only answers whether conversion would change anything.
            EXPECT_EQ(convert(text.data(), text.size(), nullptr), changes) << invert;
            // The ? filler occurs in none of the texts, so a unit left unwritten shows up, also
            // when the answer is false and the text must still be copied.
            std::u16string out(text.size(), u'?');
            EXPECT_EQ(convert(text.data(), text.size(), &out[0]), changes) << invert;
            EXPECT_EQ(out, expected);
            std::u16string inPlace = text;  // the converter converts its clipboard block in place
            EXPECT_EQ(convert(inPlace.data(), inPlace.size(), &inPlace[0]), changes) << invert;
            EXPECT_EQ(inPlace, expected);
        }
    }
}

TEST_F(TextconvTest, Utf8StreamsAcrossBlockBoundaries) {
    const std::string text = "ghbdtn «мир» 😀 é\xFF\xC0\xAFz\xED\xA0\x80 руддщ";  // with invalid bytes, an overlong, a surrogate
    const std::string whole = textconv::ConvertUtf8(textconv::Conversion::SwapLayout, text);
    EXPECT_EQ(whole, "привет «vbh» 😀 é\xFF\xC0\xAFя\xED\xA0\x80 hello");
    // Cuts at all byte offsets, including inside characters. With a cut at 10, the first block
    // ends after the first byte of м, which must be held back or the letter could not become v.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::string out, pending = text.substr(0, cut);
        size_t used = textconv::ConvertUtf8(textconv::Conversion::SwapLayout, pending.data(), pending.size(), true, out);
        // The bytes the first call did not use are put in front of the rest; both calls append to
        // the same output.
        pending = pending.substr(used) + text.substr(cut);
        textconv::ConvertUtf8(textconv::Conversion::SwapLayout, pending.data(), pending.size(), false, out);
        EXPECT_EQ(out, whole) << "cut at " << cut;
    }
    std::string out;  // a cut-short sequence at the very end is copied through
    // False says no more input follows, so the lone lead byte can't be held back for a next block.
    textconv::ConvertUtf8(textconv::Conversion::InvertCase, "a\xD0", 2, false, out);
    EXPECT_EQ(out, "A\xD0");
}

TEST_F(TextconvTest, LowerCaseByte) {
    EXPECT_EQ(Utf8(std::string(1, static_cast<char>(textconv::LowerCaseByte(0xC0)))), "а");
    EXPECT_EQ(textconv::LowerCaseByte('Q'), 'q');
    EXPECT_EQ(textconv::LowerCaseByte('q'), 'q');
    // 0xE0 is already а and must stay, where InvertCaseByte would raise it to 0xC0.
    EXPECT_EQ(textconv::LowerCaseByte(0xE0), 0xE0);
    EXPECT_EQ(textconv::LowerCaseByte('.'), '.');
}

}  // namespace
