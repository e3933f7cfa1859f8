#include <gtest/gtest.h>

#include "cmdline.h"

namespace {

TEST(CommandLine, Tokens) {
    struct Case {
        const char* line;
        const char* program;
        const char* first;
        const char* second;
    };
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
    }
    EXPECT_EQ(textconv::CommandLineToken(nullptr, 1), "");
}

}  // namespace
