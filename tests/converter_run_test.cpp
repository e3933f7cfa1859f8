// The converter's run against a recording fake of its Win32 calls: the exact
// sequence of calls, values and sleeps for each mode and failure path. The fake
// plays the foreground application: it answers Ctrl+Insert by copying its
// selection, after a delay counted on a clock that only the run's sleeps move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "platform.h"
#include "run.h"

namespace {

struct FakeWorld {
    std::vector<std::string> calls;
    unsigned long long now = 0;
    unsigned sequence = 7;
    // The application.
    bool hasSelection = true;
    std::u16string selection;
    enum class Copies { Unicode, AnsiOnly, NoText } copiesAs = Copies::Unicode;
    unsigned copyDelay = 0;  // ms after the copy keys until the clipboard changes
    bool copyPending = false;
    unsigned long long copyAt = 0;
    int keysSeen = 0;
    // The clipboard.
    bool unicodeOnClipboard = false, ansiOnClipboard = false;
    std::u16string clipboardUnicode, clipboardAnsi;
    int openFailures = 0;  // how many OpenClipboard calls fail first
    std::u16string pasted;
    bool pastedSomething = false;
    // The platform.
    bool guardHeld = false;      // another run holds the guard
    unsigned codePage = 1251;    // GetACP
    unsigned ansiFlags = 0xFFFF; // what the CF_TEXT block was converted with
    unsigned nullBlock = 0;      // the format whose block cannot be made
    std::string throwsAt;        // the call that runs out of memory
};

FakeWorld world;

void Record(const std::string& call) { world.calls.push_back(call); }

void SettleCopy() {
    if (world.copyPending && world.now >= world.copyAt) {
        world.copyPending = false;
        world.unicodeOnClipboard = world.copiesAs == FakeWorld::Copies::Unicode;
        world.ansiOnClipboard = world.copiesAs == FakeWorld::Copies::AnsiOnly;
        world.clipboardUnicode = world.clipboardAnsi = world.selection;
        ++world.sequence;
    }
}

std::string Hex(unsigned v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02X", v);
    return buffer;
}

}  // namespace

namespace os {

bool TakeRunGuard() {
    Record("guard");
    return !world.guardHeld;
}

Window CreateHiddenWindow() {
    Record("window");
    return reinterpret_cast<Window>(0x1234);
}
void DestroyWindow(Window) { Record("destroy"); }
void Sleep(unsigned ms) {
    Record("sleep " + std::to_string(ms));
    world.now += ms;
}
unsigned long long Milliseconds() { return world.now; }
void LoadLayout(const char* id, unsigned flags) { Record(std::string("layout ") + id + " " + std::to_string(flags)); }

void KeybdEvent(unsigned char vk, unsigned char scan, unsigned flags) {
    Record("key " + Hex(vk) + " " + Hex(scan) + " " + std::to_string(flags));
    // Ctrl+Insert copies the selection; Shift+Insert pastes over it.
    static unsigned char modifier = 0;
    if (flags == 0 && (vk == 0x11 || vk == 0x10)) modifier = vk;
    if (vk == 0x2D && flags == 1 && modifier == 0x11 && world.hasSelection) {
        world.copyPending = true;
        world.copyAt = world.now + world.copyDelay;
    }
    if (vk == 0x2D && flags == 1 && modifier == 0x10) {
        world.pasted = world.clipboardUnicode;
        world.pastedSomething = true;
    }
}

unsigned ClipboardSequence() {
    SettleCopy();
    return world.sequence;
}

bool OpenClipboard(Window owner) {
    Record(owner == reinterpret_cast<Window>(0x1234) ? "open" : "open by a stranger");
    if (world.openFailures > 0) {
        --world.openFailures;
        return false;
    }
    return true;
}

bool ReadClipboard(unsigned format, std::u16string& text) {
    Record("read " + std::to_string(format));
    if (world.throwsAt == world.calls.back()) throw std::bad_alloc();
    bool present = format == FormatUnicodeText ? world.unicodeOnClipboard : world.ansiOnClipboard;
    if (present) text = format == FormatUnicodeText ? world.clipboardUnicode : world.clipboardAnsi;
    return present;
}

unsigned AnsiCodePage() { return world.codePage; }

Block MakeClipboardBlock(unsigned format, const std::u16string& text, unsigned ansiFlags) {
    Record("block " + std::to_string(format) + " " + std::to_string(text.size() + 1));
    if (world.throwsAt == "block " + std::to_string(format)) throw std::bad_alloc();
    if (format == FormatText) world.ansiFlags = ansiFlags;
    if (format == world.nullBlock) return nullptr;
    return new std::u16string(text);
}

bool EmptyClipboard() {
    Record("empty");
    world.unicodeOnClipboard = world.ansiOnClipboard = false;
    ++world.sequence;
    return true;
}

bool SetClipboardData(unsigned format, Block block) {
    Record("set " + std::to_string(format));
    auto* text = static_cast<std::u16string*>(block);
    (format == FormatUnicodeText ? world.clipboardUnicode : world.clipboardAnsi) = *text;
    (format == FormatUnicodeText ? world.unicodeOnClipboard : world.ansiOnClipboard) = true;
    delete text;
    return true;
}

void CloseClipboard() { Record("close"); }

}  // namespace os

namespace {

const std::vector<std::string> Start = {"guard", "window", "sleep 100", "layout 00000419 1", "sleep 100"};
const std::vector<std::string> AltEsc = {"key 12 38 0", "key 1B 01 0", "key 1B 01 2", "key 12 38 2"};
const std::vector<std::string> CtrlInsert = {"key 11 1D 0", "key 2D 52 1", "key 2D 52 3", "key 11 1D 2"};
const std::vector<std::string> ShiftInsert = {"key 10 2A 0", "key 2D 52 1", "key 2D 52 3", "key 10 2A 2"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<std::string> Repeat(const std::vector<std::string>& calls, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), calls.begin(), calls.end());
    return all;
}

class ConverterRun : public ::testing::Test {
protected:
    void SetUp() override { world = FakeWorld(); }
};

TEST_F(ConverterRun, EachModeMakesItsExactSequence) {
    struct Case {
        const char* argument;
        bool switchesWindow;
        std::u16string selection;
        std::u16string result;
    };
    const Case cases[] = {
        {"1", false, u"Hello", u"hELLO"},
        {"2", false, u"ghbdtn", u"привет"},
        {"7", false, u"ghbdtn", u"привет"},
        {" ", false, u"руддщ", u"hello"},
        {"01", false, u"Hello", u"Руддщ"},
        {"", true, u"ghbdtn", u"привет"},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = c.selection;
        EXPECT_EQ(RunConverter(c.argument), 0);
        const std::string blockSize = std::to_string(c.result.size() + 1);
        auto expected = Join({Start, c.switchesWindow ? AltEsc : std::vector<std::string>{}, CtrlInsert,
                              {"sleep 50", "open", "sleep 100", "read 13", "block 13 " + blockSize, "block 1 " + blockSize,
                               "empty", "set 1", "set 13", "close"},
                              ShiftInsert, {"destroy"}});
        EXPECT_EQ(world.calls, expected) << "argument '" << c.argument << "'";
        EXPECT_EQ(world.clipboardUnicode, c.result);
        EXPECT_EQ(world.clipboardAnsi, c.result);
        EXPECT_TRUE(world.pastedSomething);
        EXPECT_EQ(world.pasted, c.result);
    }
}

TEST_F(ConverterRun, ReadsAnsiTextWhenNoUnicodeTextIsOffered) {
    world.selection = u"Ghbdtn";
    world.copiesAs = FakeWorld::Copies::AnsiOnly;
    EXPECT_EQ(RunConverter("2"), 0);
    auto expected = Join({Start, CtrlInsert,
                          {"sleep 50", "open", "sleep 100", "read 13", "read 1", "block 13 7", "block 1 7", "empty",
                           "set 1", "set 13", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"Привет");
}

TEST_F(ConverterRun, NothingSelectedLeavesClipboardAndDocumentAlone) {
    world.hasSelection = false;
    world.unicodeOnClipboard = true;
    world.clipboardUnicode = u"copied earlier";
    EXPECT_EQ(RunConverter("1"), 0);
    // 50 ms, then steps of 10 ms until a full second has passed since the copy keys.
    auto expected = Join({Start, CtrlInsert, {"sleep 50"}, Repeat({"sleep 10"}, 95), {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.clipboardUnicode, u"copied earlier");
}

TEST_F(ConverterRun, WaitsForASlowApplication) {
    world.selection = u"Hello";
    world.copyDelay = 120;  // answers 70 ms after the first look
    EXPECT_EQ(RunConverter("1"), 0);
    auto expected = Join({Start, CtrlInsert, {"sleep 50"}, Repeat({"sleep 10"}, 7),
                          {"open", "sleep 100", "read 13", "block 13 6", "block 1 6", "empty", "set 1", "set 13", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"hELLO");
}

TEST_F(ConverterRun, ClipboardHeldByAnotherProgram) {
    world.selection = u"Hello";
    world.openFailures = 1000;
    EXPECT_EQ(RunConverter("1"), 0);
    // Tries for half a second in steps of 10 ms, then ends without touching anything.
    std::vector<std::string> tries;
    for (int i = 0; i < 50; ++i) tries.insert(tries.end(), {"open", "sleep 10"});
    tries.push_back("open");
    auto expected = Join({Start, CtrlInsert, {"sleep 50"}, tries, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterRun, ClipboardFreedWhileWaiting) {
    world.selection = u"ghbdtn";
    world.openFailures = 3;
    EXPECT_EQ(RunConverter("2"), 0);
    auto expected = Join({Start, CtrlInsert,
                          {"sleep 50", "open", "sleep 10", "open", "sleep 10", "open", "sleep 10", "open", "sleep 100",
                           "read 13", "block 13 7", "block 1 7", "empty", "set 1", "set 13", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"привет");
}

TEST_F(ConverterRun, CopiedContentWithoutTextIsNotReplaced) {
    // A picture copied from the selection: the clipboard changed but holds no
    // text, so the selection must not be pasted over with an empty one.
    world.selection = u"picture";
    world.copiesAs = FakeWorld::Copies::NoText;
    EXPECT_EQ(RunConverter("2"), 0);
    auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100", "read 13", "read 1", "close", "destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterRun, NoPasteWhenTheTextWouldNotChange) {
    // An empty text, or one the conversion gives back as it was: the
    // application's copy stays on the clipboard and nothing is pasted over it.
    struct Case {
        const char* argument;
        std::u16string selection;
    };
    const Case cases[] = {{"1", u""}, {"2", u""}, {"2", u"2024 \u2014 42!"}, {"1", u"2024 \u2014 42!"}, {"1", u"\U0001F600 \u4E2D"}};
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = c.selection;
        EXPECT_EQ(RunConverter(c.argument), 0);
        auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100", "read 13", "close", "destroy"}});
        EXPECT_EQ(world.calls, expected) << c.argument;
        EXPECT_FALSE(world.pastedSomething);
        EXPECT_EQ(world.clipboardUnicode, c.selection);
    }
}

TEST_F(ConverterRun, AnotherRunGoingEndsThisOneAtOnce) {
    world.selection = u"ghbdtn";
    world.guardHeld = true;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, std::vector<std::string>{"guard"});
    EXPECT_EQ(world.clipboardUnicode, u"");
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterRun, FailuresWithTheClipboardOpenLeaveItUntouched) {
    // No Unicode block, or memory running out anywhere between reading and
    // placing: the clipboard is closed as the application left it, no paste.
    struct Case {
        const char* what;
        unsigned nullBlock;
        const char* throwsAt;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no Unicode block", 13, "", {"read 13", "block 13 6"}},
        {"no memory to read", 0, "read 13", {"read 13"}},
        {"no memory for the Unicode block", 0, "block 13", {"read 13", "block 13 6"}},
        {"no memory for the ANSI block", 0, "block 1", {"read 13", "block 13 6", "block 1 6"}},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"Hello";
        world.nullBlock = c.nullBlock;
        world.throwsAt = c.throwsAt;
        EXPECT_EQ(RunConverter("1"), 0) << c.what;
        auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100"}, c.calls, {"close", "destroy"}});
        EXPECT_EQ(world.calls, expected) << c.what;
        EXPECT_TRUE(world.unicodeOnClipboard) << c.what;
        EXPECT_EQ(world.clipboardUnicode, u"Hello") << c.what;
        EXPECT_FALSE(world.pastedSomething) << c.what;
    }
    // A missing CF_TEXT block alone still places the Unicode text and pastes it.
    world = FakeWorld();
    world.selection = u"Hello";
    world.nullBlock = 1;
    EXPECT_EQ(RunConverter("1"), 0);
    EXPECT_EQ(world.clipboardUnicode, u"hELLO");
    EXPECT_FALSE(world.ansiOnClipboard);
    EXPECT_EQ(world.pasted, u"hELLO");
}

TEST_F(ConverterRun, AnsiTextWithoutBestFitExceptOnTheUtf8CodePage) {
    for (unsigned codePage : {1251u, 1252u, 65001u}) {
        world = FakeWorld();
        world.selection = u"Hello";
        world.codePage = codePage;
        EXPECT_EQ(RunConverter("1"), 0);
        EXPECT_EQ(world.ansiFlags, codePage == 65001 ? 0u : 0x400u) << codePage;
        EXPECT_EQ(world.clipboardAnsi, u"hELLO");
    }
}

}  // namespace
