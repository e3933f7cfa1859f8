/*
 * Checks how textconv::CommandLineToken splits a command line into the program at index 0 and the
 * arguments after it. Byte lines go through the char overload and then, widened by Widen, through
 * the char16_t one, so both must split alike. Two forms are covered: one that returns the token
 * itself, and one that writes it into the caller's buffer and returns a length. A separate table
 * holds wide text that no single byte per character could carry.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cmdline.h"

namespace {

std::u16string Widen(const char* bytes) {
    std::u16string wide;
    // The step through unsigned char prevents sign extension where char is signed: \xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (const char* p = bytes; *p; ++p) wide += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return wide;
}

TEST(CommandLine, Tokens) {
    struct Case {
        const char* line;
        const char* program;
        const char* first;
        const char* second;
    };
    // Quotes are dropped and only decide whether a blank ends the token: a"b c"d e gives ab cd,
    // then e. A missing argument and an empty quoted one both read as empty here.
    const Case cases[] = {
        {"Tessarovin.exe", "Tessarovin.exe", "", ""},
        {"Tessarovin.exe 1", "Tessarovin.exe", "1", ""},
        {"Tessarovin.exe 1 2", "Tessarovin.exe", "1", "2"},
        {"Tessarovin.exe \"1\"", "Tessarovin.exe", "1", ""},
        {"Tessarovin.exe 1\"\"2", "Tessarovin.exe", "12", ""},
        {"Tessarovin.exe \"\"", "Tessarovin.exe", "", ""},
        {"Tessarovin.exe \" \"", "Tessarovin.exe", " ", ""},
        {"Tessarovin.exe \"\"\"\" 7", "Tessarovin.exe", "7", ""},  // pairs skipped as often as they come
        {"\"C:\\Program Files\\T\\Tessarovin.exe\" 2", "C:\\Program Files\\T\\Tessarovin.exe", "2", ""},
        {"  \t x.exe\t\t01 \x01\x1f x", "x.exe", "01", "x"},
        {"x.exe a\"b c\"d e", "x.exe", "ab cd", "e"},
        {"x.exe \"open to the end", "x.exe", "open to the end", ""},
        {"x.exe \"\"\"", "x.exe", "", ""},                   // a pair, then a quote that opens an empty stretch
        {"x.exe 1\xA0\xE9", "x.exe", "1\xA0\xE9", ""},         // bytes above 0x20 belong to the token
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textconv::CommandLineToken(c.line, 0), c.program) << c.line;
        EXPECT_EQ(textconv::CommandLineToken(c.line, 1), c.first) << c.line;
        EXPECT_EQ(textconv::CommandLineToken(c.line, 2), c.second) << c.line;
        // The same split over UTF-16, each byte taken as the code unit of that value.
        const std::u16string line = Widen(c.line);
        EXPECT_EQ(textconv::CommandLineToken(line.c_str(), 0), Widen(c.program)) << c.line;
        EXPECT_EQ(textconv::CommandLineToken(line.c_str(), 1), Widen(c.first)) << c.line;
        EXPECT_EQ(textconv::CommandLineToken(line.c_str(), 2), Widen(c.second)) << c.line;
    }
    // The casts choose the overload; a bare nullptr would fit both pointer types.
    EXPECT_EQ(textconv::CommandLineToken(static_cast<const char*>(nullptr), 1), "");
    EXPECT_EQ(textconv::CommandLineToken(static_cast<const char16_t*>(nullptr), 1), u"");
}

TEST(CommandLine, WideTokensKeepEveryCharacter) {
    struct Case {
        const char16_t* line;
        const char16_t* program;
        const char16_t* first;
    };
    // U+0120 has the low byte 0x20 and U+0100 the low byte 0, so a scan that narrowed units to
    // bytes would break the program name there.
    const Case cases[] = {
        {u"\"C:\\Загрузки\\quarvelimon.exe\"", u"C:\\Загрузки\\quarvelimon.exe", u""},
        {u"\"C:\\下载 ✓\\quarvelimon.exe\" x", u"C:\\下载 ✓\\quarvelimon.exe", u"x"},
        {u"C:\\😀\\q.exe\t\"удалить\"", u"C:\\😀\\q.exe", u"удалить"},
        {u"q.exe \u00A0\u3000", u"q.exe", u"\u00A0\u3000"},  // wide spaces are not blanks
        {u"q.exe\u0100\u0120 1", u"q.exe\u0100\u0120", u"1"},    // nor are units whose low byte is one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textconv::CommandLineToken(c.line, 0), c.program);
        EXPECT_EQ(textconv::CommandLineToken(c.line, 1), c.first);
    }
}

TEST(CommandLine, TokensIntoARoomOfTheirOwn) {
    // What the programs use: no allocation, the token cut to the room, its whole length told.
    struct Case {
        const char* line;
        // Counts characters without the NUL, so the buffer needs one more: capacity 2 can write 1,
        // 2 and a NUL.
        size_t capacity;
        const char* written;
        // Greater than capacity when the token was cut: 123 with capacity 2 returns 3.
        size_t length;
    };
    const Case cases[] = {
        {"Tessarovin.exe", 2, "", 0},
        {"Tessarovin.exe 1", 2, "1", 1},
        {"Tessarovin.exe 12", 2, "12", 2},
        {"Tessarovin.exe 123", 2, "12", 3},
        {"Tessarovin.exe \"1\"2\"3\" 4", 2, "12", 3},
        {"Tessarovin.exe \"\" 7", 2, "7", 1},
        {"Tessarovin.exe \" \"", 2, " ", 1},
        {"Tessarovin.exe 1 2", 0, "", 1},
        {"Tessarovin.exe ghbdtn", 100, "ghbdtn", 6},
    };
    for (const Case& c : cases) {
        // Room for the largest capacity, 100, its NUL and one filler byte.
        char room[102];
        memset(room, 'x', sizeof room);
        EXPECT_EQ(textconv::CommandLineToken(c.line, 1, room, c.capacity), c.length) << c.line;
        EXPECT_STREQ(room, c.written) << c.line;
        // The smaller of the two is the NUL's index: for 123 with capacity 2 that is 2, so room[3]
        // must still hold the filler.
        EXPECT_EQ(room[std::min(c.capacity, c.length) + 1], 'x') << c.line << ": written past the token's NUL";
        char16_t wide[101];
        const std::u16string line = Widen(c.line);
        EXPECT_EQ(textconv::CommandLineToken(line.c_str(), 1, wide, c.capacity), c.length) << c.line;
        EXPECT_EQ(std::u16string(wide), Widen(c.written)) << c.line;
    }
}

}  // namespace
