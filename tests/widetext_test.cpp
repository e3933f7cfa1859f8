// The installer's own text type: what it is built with, and what becomes of a
// text whose memory could not be had.
#include <gtest/gtest.h>

#include <string>

#include "widetext.h"

namespace {

std::u16string Std(const WideText& text) { return std::u16string(text.c_str(), text.size()); }

TEST(WideText, BuildsPathsAndMessages) {
    WideText folder = u"C:\\下载 ✓\\";
    const WideText path = folder + u"quarvelimon.exe";
    EXPECT_EQ(Std(path), u"C:\\下载 ✓\\quarvelimon.exe");
    EXPECT_EQ(Std(u"\n" + path + u": " + WideText(u"error 5")), u"\nC:\\下载 ✓\\quarvelimon.exe: error 5");
    EXPECT_EQ(path.rfind(u'\\'), 7u);
    EXPECT_EQ(path.find(u'.'), 19u);
    EXPECT_EQ(path.find(u'?'), WideText::npos);
    EXPECT_EQ(Std(path.substr(8)), u"quarvelimon.exe");
    EXPECT_EQ(Std(path.substr(0, 2)), u"C:");
    EXPECT_EQ(Std(path.substr(99)), u"");
    EXPECT_TRUE(path == u"C:\\下载 ✓\\quarvelimon.exe");
    EXPECT_TRUE(path != u"C:\\下载 ✓\\quarvelimon.ex");
    EXPECT_TRUE(WideText() == u"");
    EXPECT_EQ(WideText(nullptr).size(), 0u);
    EXPECT_EQ(WideText().c_str()[0], u'\0');

    // Grown piece by piece well past its first room, and appended to itself.
    WideText long_;
    for (int i = 0; i < 1000; ++i) long_ += u'x';
    long_ += long_;
    EXPECT_EQ(Std(long_), std::u16string(2000, u'x'));
    WideText copy = long_;
    copy.Truncate(3);
    EXPECT_EQ(Std(copy), u"xxx");
    EXPECT_EQ(long_.size(), 2000u);

    // Room for a system call to write into.
    WideText room;
    char16_t* units = room.Resize(4);
    ASSERT_NE(units, nullptr);
    units[0] = u'a', units[1] = u'b';
    room.Truncate(2);
    EXPECT_EQ(Std(room), u"ab");
    EXPECT_EQ(room.c_str()[2], u'\0');
}

TEST(WideText, Hexadecimal) {
    EXPECT_EQ(Std(HexText(0x401000, 8, true)), u"00401000");
    EXPECT_EQ(Std(HexText(0x140001A2BULL, 8, true)), u"140001A2B");
    EXPECT_EQ(Std(HexText(0x80040154u, 8, false)), u"80040154");
    EXPECT_EQ(Std(HexText(0xABCDEFu, 8, false)), u"00abcdef");
    EXPECT_EQ(Std(HexText(0, 1, true)), u"0");
    EXPECT_EQ(Std(HexText(~0ULL, 8, true)), u"FFFFFFFFFFFFFFFF");
}

TEST(WideText, AFailedTextStaysEmptyThroughEverythingMadeFromIt) {
    // More than any heap gives: the text fails, as on running out of memory.
    WideText folder = u"D:\\setup\\";
    EXPECT_EQ(folder.Resize(WideText::npos / 2), nullptr);
    EXPECT_TRUE(folder.failed());
    EXPECT_TRUE(folder.empty());
    // Never a path cut short: a bare "uninstall.lnk" would name a file in the current folder.
    const WideText link = folder + u"uninstall.lnk";
    EXPECT_TRUE(link.failed());
    EXPECT_EQ(Std(link), u"");
    EXPECT_TRUE((u"\n" + link).failed());
    EXPECT_TRUE(WideText(link).failed());
    EXPECT_TRUE(link.substr(0).failed());
    WideText message = u"Не удалось удалить:";
    message += link;
    EXPECT_TRUE(message.failed());
    EXPECT_TRUE(message.empty());
    message += u"more";
    EXPECT_TRUE(message.empty());
}

}  // namespace
