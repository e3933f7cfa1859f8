// A selection copied, converted and pasted over: the exact calls of each mode, the
// formats placed, and every way the copy, the conversion or the paste can fail.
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

class ConverterSelection : public ConverterRun {};

TEST_F(ConverterSelection, EachModeMakesItsExactSequence) {
    struct Case {
        const char* argument;
        bool switchesWindow = false;
        std::u16string selection;
        std::u16string result;
    };
    const Case cases[] = {
        {.argument = "1", .selection = u"Hello", .result = u"hELLO"},
        {.argument = "2", .selection = u"ghbdtn", .result = u"привет"},
        {.argument = "7", .selection = u"ghbdtn", .result = u"привет"},
        {.argument = " ", .selection = u"руддщ", .result = u"hello"},
        {.argument = "01", .selection = u"Hello", .result = u"Руддщ"},
        {.argument = "", .switchesWindow = true, .selection = u"ghbdtn", .result = u"привет"},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = c.selection;
        EXPECT_EQ(RunConverter(c.argument), 0);
        const std::string blockSize = std::to_string(c.result.size() + 1);
        auto expected = Join({Start, c.switchesWindow ? AltEsc : std::vector<std::string>{}, CtrlInsert,
                              {"sleep 50", "open", "sleep 100", "read 13", "block 13 " + blockSize, "block 1 " + blockSize,
                               "empty", "set 13", "set 1", "close"},
                              ShiftInsert, {"destroy"}});
        EXPECT_EQ(world.calls, expected) << "argument '" << c.argument << "'";
        EXPECT_EQ(world.clipboardUnicode, c.result);
        EXPECT_EQ(world.clipboardAnsi, c.result);
        EXPECT_TRUE(world.pastedSomething);
        EXPECT_EQ(world.pasted, c.result);
    }
}

TEST_F(ConverterSelection, ReadsAnsiTextWhenNoUnicodeTextIsOffered) {
    world.selection = u"Ghbdtn";
    world.copiesAs = FakeWorld::Copies::AnsiOnly;
    EXPECT_EQ(RunConverter("2"), 0);
    auto expected = Join({Start, CtrlInsert,
                          {"sleep 50", "open", "sleep 100", "read 13", "read 1", "block 13 7", "block 1 7", "empty",
                           "set 13", "set 1", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"Привет");
}

TEST_F(ConverterSelection, NothingSelectedLeavesClipboardAndDocumentAlone) {
    world.hasSelection = false;
    world.unicodeOnClipboard = true;
    world.clipboardUnicode = u"copied earlier";
    EXPECT_EQ(RunConverter("1"), 0);
    // The clipboard kept first; 50 ms, then a wait for a change until a full
    // second has passed since the copy keys, and until three seconds for a copy
    // that may still come, which a new press would end. The clipboard never
    // changed: nothing goes back.
    auto expected = Join({Start, {"open", "close"}, CtrlInsert, {"sleep 50", "wait 950", "wait 2000 yielding", "destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.clipboardUnicode, u"copied earlier");
}

TEST_F(ConverterSelection, WaitsForASlowApplication) {
    world.selection = u"Hello";
    world.copyDelay = 120;  // answers 70 ms after the first look
    EXPECT_EQ(RunConverter("1"), 0);
    // Woken by the change itself, at the very millisecond it comes.
    auto expected = Join({Start, CtrlInsert, {"sleep 50", "wait 950"},
                          {"open", "sleep 100", "read 13", "block 13 6", "block 1 6", "empty", "set 13", "set 1", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"hELLO");
    EXPECT_EQ(world.openedAt, 200 + 120u);
}

TEST_F(ConverterSelection, ClipboardHeldByAnotherProgram) {
    world.selection = u"Hello";
    world.openFailures = 10000;
    EXPECT_EQ(RunConverter("1"), 0);
    // Tries for half a second, each millisecond, then ends without touching anything.
    // (The first wait ends at once: the application's copy was not looked at yet.)
    std::vector<std::string> tries;
    for (int i = 0; i < 501; ++i) tries.insert(tries.end(), {"open", "wait 1"});
    tries.push_back("open");
    auto expected = Join({Start, CtrlInsert, {"sleep 50"}, tries, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterSelection, ClipboardFreedWhileWaiting) {
    world.selection = u"ghbdtn";
    world.openFailures = 3;
    EXPECT_EQ(RunConverter("2"), 0);
    auto expected = Join({Start, CtrlInsert,
                          {"sleep 50", "open", "wait 1", "open", "wait 1", "open", "wait 1", "open", "sleep 100",
                           "read 13", "block 13 7", "block 1 7", "empty", "set 13", "set 1", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"привет");
}

TEST_F(ConverterSelection, CopiedContentWithoutTextIsNotReplaced) {
    // A picture copied from the selection: the clipboard changed but holds no
    // text, so the selection must not be pasted over with an empty one.
    world.selection = u"picture";
    world.copiesAs = FakeWorld::Copies::NoText;
    EXPECT_EQ(RunConverter("2"), 0);
    auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100", "read 13", "read 1", "close", "destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterSelection, NoPasteWhenTheTextWouldNotChange) {
    // An empty text, or one the conversion gives back as it was: the
    // application's copy stays on the clipboard and nothing is pasted over it.
    struct Case {
        const char* argument = "1";
        std::u16string selection;
    };
    const Case cases[] = {
        {.selection = u""},
        {.argument = "2", .selection = u""},
        {.argument = "2", .selection = u"2024 \u2014 42!"},
        {.selection = u"2024 \u2014 42!"},
        {.selection = u"\U0001F600 \u4E2D"},
    };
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

TEST_F(ConverterSelection, FailuresWithTheClipboardOpenLeaveItUntouched) {
    // No Unicode block, or memory running out anywhere between reading and
    // placing: the clipboard is closed as the application left it, no paste.
    struct Case {
        const char* what;
        unsigned nullBlock = 0;
        const char* throwsAt;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {.what = "no Unicode block", .nullBlock = 13, .throwsAt = "", .calls = {"read 13", "block 13 6"}},
        {.what = "no memory to read", .throwsAt = "read 13", .calls = {"read 13"}},
        {.what = "no memory for the Unicode block", .throwsAt = "block 13", .calls = {"read 13", "block 13 6"}},
        // (The Unicode block is freed as the exception passes.)
        {.what = "no memory for the ANSI block", .throwsAt = "block 1",
         .calls = {"read 13", "block 13 6", "block 1 6", "free"}},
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

TEST_F(ConverterSelection, AnsiTextWithoutBestFitExceptOnTheUtf8CodePage) {
    for (unsigned codePage : {1251u, 1252u, 65001u}) {
        world = FakeWorld();
        world.selection = u"Hello";
        world.codePage = codePage;
        EXPECT_EQ(RunConverter("1"), 0);
        EXPECT_EQ(world.ansiFlags, codePage == 65001 ? 0u : 0x400u) << codePage;
        EXPECT_EQ(world.clipboardAnsi, u"hELLO");
    }
}

TEST_F(ConverterSelection, AnyExceptionEndsTheRunLikeOutOfMemory) {
    // A text too long for a string (over 512 Mi units in a 32-bit program).
    world.selection = u"Hello";
    world.throwsAt = "read 13";
    world.throwsLengthError = true;
    EXPECT_EQ(RunConverter("1"), 0);
    auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100", "read 13", "close", "destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.clipboardUnicode, u"Hello");
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterSelection, ThePasteGoesOnlyWhereTheCopyCameFrom) {
    // The focus is read when the copy keys go out (200 ms), when the copy is seen
    // (250 ms) and just before the paste, with the clipboard held until 350 ms: a
    // paste goes out only when all three agree.
    struct Case {
        const char* what;
        unsigned long long focusChangesAt, focusReturnsAt;
        os::KeyboardFocus changedFocus;
        unsigned copyDelay = 0;
        bool pastes;
    };
    const os::KeyboardFocus otherWindow = {reinterpret_cast<os::Window>(0x200), reinterpret_cast<os::Window>(0x201), nullptr};
    const os::KeyboardFocus otherField = {reinterpret_cast<os::Window>(0x100), reinterpret_cast<os::Window>(0x102), nullptr};
    const Case cases[] = {
        {.what = "another window in front during the run", .focusChangesAt = 300, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherWindow, .pastes = false},
        {.what = "another field of the same window", .focusChangesAt = 300, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherField, .pastes = false},
        {.what = "another window in front just after the copy was seen", .focusChangesAt = 251,
         .focusReturnsAt = ULLONG_MAX, .changedFocus = otherWindow, .pastes = false},
        {.what = "the window changed before the copy was seen", .focusChangesAt = 250, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherWindow, .pastes = false},
        {.what = "another window in front only when the copy keys went out", .focusChangesAt = 0,
         .focusReturnsAt = 201, .changedFocus = otherWindow, .pastes = false},
        {.what = "another window in front only when the copy was seen", .focusChangesAt = 250, .focusReturnsAt = 251,
         .changedFocus = otherWindow, .pastes = false},
        {.what = "another window in front only at the paste", .focusChangesAt = 350, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherWindow, .pastes = false},
        // A slow editor answers after 400 ms; the user has clicked into another one before it does.
        {.what = "a click elsewhere before a slow copy", .focusChangesAt = 300, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherWindow, .copyDelay = 400, .pastes = false},
        {.what = "nothing changed", .focusChangesAt = ULLONG_MAX, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherWindow, .pastes = true},
        {.what = "nothing changed, a slow copy", .focusChangesAt = ULLONG_MAX, .focusReturnsAt = ULLONG_MAX,
         .changedFocus = otherWindow, .copyDelay = 400, .pastes = true},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        world.focusChangesAt = c.focusChangesAt;
        world.focusReturnsAt = c.focusReturnsAt;
        world.changedFocus = c.changedFocus;
        world.copyDelay = c.copyDelay;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.pastedSomething, c.pastes) << c.what;
        const std::vector<std::string> paste = c.pastes ? ShiftInsert : std::vector<std::string>{};
        if (!c.copyDelay) {
            EXPECT_EQ(world.calls, Join({Start, CtrlInsert, ConvertsSixUnits, paste, {"destroy"}})) << c.what;
        }
        // Either way the converted text is on the clipboard, to be pasted by hand.
        EXPECT_EQ(world.clipboardUnicode, u"привет") << c.what;
        EXPECT_EQ(world.questions.front(), "focus");
        // Once the focus has differed, nothing more is asked of it. (Once pasted, it is asked where the caret
        // stands, for the note a second press reads.)
        if (c.pastes) {
            EXPECT_EQ(std::count(world.questions.begin(), world.questions.end(), "focus"), 3 + 1) << c.what;
            EXPECT_EQ(world.questions.back(), "focus");
        }
    }
}

TEST_F(ConverterSelection, NoPasteKeysGoOutOnceTheFocusHasMoved) {
    // Whenever the user clicks elsewhere after the copy keys went out, up to the
    // paste keys (with what the user copied kept, so that early readers are
    // given their moment first).
    for (unsigned long long at = 201; at < 800; ++at) {
        SelectedIn(u"ghbdtn");
        UserCopied();
        world.focusChangesAt = at;
        EXPECT_EQ(RunConverter("2"), 0);
        if (world.pasteKeysAt != ULLONG_MAX) {
            EXPECT_LT(world.pasteKeysAt, at) << "the focus moved at " << at;
        }
    }
}

TEST_F(ConverterSelection, WithoutArgumentTheCopyKeysWaitForAnotherWindowInFront) {
    // Alt+Esc brings the window behind to the front: the copy keys go to it at once.
    world.selection = u"ghbdtn";
    EXPECT_EQ(RunConverter(""), 0);
    EXPECT_EQ(world.calls, Join({Start, AltEsc, CtrlInsert, ConvertsSixUnits, ShiftInsert, {"destroy"}}));
    // Where none comes (one window, no window manager), they go after a fifth of a second.
    world = FakeWorld();
    world.selection = u"ghbdtn";
    world.altEscSwitches = false;
    EXPECT_EQ(RunConverter(""), 0);
    EXPECT_EQ(world.calls,
              Join({Start, AltEsc, Repeat({"sleep 1"}, SwitchWaitMilliseconds), CtrlInsert, ConvertsSixUnits, ShiftInsert,
                    {"destroy"}}));
    EXPECT_EQ(world.pasted, u"привет");
}

TEST_F(ConverterSelection, WithoutItsWindowTheRunSendsNothing) {
    // The clipboard could be emptied, but nothing could be placed on it.
    world.selection = u"ghbdtn";
    world.noWindow = true;
    world.unicodeOnClipboard = true;
    world.clipboardUnicode = u"copied earlier";
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, (std::vector<std::string>{"guard", "window"}));
    EXPECT_EQ(world.clipboardUnicode, u"copied earlier");
    EXPECT_FALSE(world.pastedSomething);
}

TEST_F(ConverterSelection, UnicodeTextFirstAndTheLocaleOfTheAnsiText) {
    // The most descriptive format first. Windows stamps the text with the run's
    // Russian input language; where the ANSI code page is another, the
    // system's locale says which code page made CF_TEXT.
    struct Case {
        unsigned inputLocale, systemLocale, codePage, placedLocale;
    };
    const Case cases[] = {
        // Russian Windows: the stamp is right
        {.inputLocale = 0x0419, .systemLocale = 0x0419, .codePage = 1251, .placedLocale = 0},
        // Ukrainian: the same code page
        {.inputLocale = 0x0419, .systemLocale = 0x0422, .codePage = 1251, .placedLocale = 0},
        // English Windows, Russian input
        {.inputLocale = 0x0419, .systemLocale = 0x0409, .codePage = 1252, .placedLocale = 0x0409},
        // No Russian layout to load: the stamp is right
        {.inputLocale = 0x0409, .systemLocale = 0x0409, .codePage = 1252, .placedLocale = 0},
        {.inputLocale = 0x0419, .systemLocale = 0x0804, .codePage = 936, .placedLocale = 0x0804},  // Chinese
        // The UTF-8 code page: no locale says it
        {.inputLocale = 0x0419, .systemLocale = 0x0409, .codePage = 65001, .placedLocale = 0},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        world.inputLocale = c.inputLocale;
        world.systemLocale = c.systemLocale;
        world.codePage = c.codePage;
        EXPECT_EQ(RunConverter("2"), 0);
        std::vector<std::string> placing = {"empty", "set 13", "set 1"};
        if (c.placedLocale) placing.insert(placing.end(), {"block 16", "set 16"});
        const auto empty = std::find(world.calls.begin(), world.calls.end(), "empty");
        EXPECT_EQ(std::vector<std::string>(empty, std::find(empty, world.calls.end(), "close")), placing) << c.codePage;
        EXPECT_EQ(world.clipboardLocale, c.placedLocale) << c.codePage;
        EXPECT_EQ(world.pasted, u"привет");
    }
}

TEST_F(ConverterSelection, ARunOverALargeTextAllocatesNothingButItsTwoBlocks) {
    // 4 Mi units of Russian and English text, with characters outside the code page.
    std::u16string large;
    const std::u16string line = u"Ghbdtn, vbh! Руддщ, world. \U0001F600 2024\r\n";
    while (large.size() < (4u << 20)) large += line;
    struct Case {
        const char* what;
        const char* argument = "2";
        FakeWorld::Copies copiesAs = FakeWorld::Copies::Unicode;
        std::vector<FakeWorld::Mark> marks;
        bool converts;
    };
    const Case cases[] = {
        {.what = "layout", .marks = {}, .converts = true},
        {.what = "case", .argument = "1", .marks = {}, .converts = true},
        {.what = "ANSI text only", .copiesAs = FakeWorld::Copies::AnsiOnly, .marks = {}, .converts = true},
        {.what = "a whole line",
         .marks = {DataMark(WebData, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(true)}}))},
         .converts = false},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = large;
        world.copiesAs = c.copiesAs;
        world.copyMarks = c.marks;
        allocations = 0;
        counting = true;
        EXPECT_EQ(RunConverter(c.argument), 0);
        counting = false;
        EXPECT_EQ(allocations, 0) << c.what;
        EXPECT_EQ(world.textsLocked, 0) << c.what;
        EXPECT_EQ(world.blocksLocked, 0) << c.what;
        EXPECT_EQ(world.pastedSomething, c.converts) << c.what;
        if (!c.converts) continue;
        // The two blocks hold exactly the converted text.
        const std::u16string expected =
            c.argument[0] == '1' ? textconv::InvertCase(large) : textconv::SwapLayout(large);
        EXPECT_TRUE(world.clipboardUnicode == expected) << c.what;
        EXPECT_TRUE(world.clipboardAnsi == expected) << c.what;
        const std::string units = std::to_string(large.size() + 1);
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "block 13 " + units), 1) << c.what;
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "block 1 " + units), 1) << c.what;
    }
}

TEST_F(ConverterSelection, AnsiTextThatWouldNotChangeIsLeftAlone) {
    // Read into a new block through the code page, found unchanged: that block goes again.
    world.selection = u"2024 \u2014 42!";
    world.copiesAs = FakeWorld::Copies::AnsiOnly;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100", "read 13", "read 1", "block 13 11",
                                                     "free", "close", "destroy"}}));
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.clipboardAnsi, u"2024 \u2014 42!");
    EXPECT_EQ(world.blocksLocked, 0);
}

TEST_F(ConverterSelection, TheKeyboardFollowsALayoutFix) {
    const std::uintptr_t us = 0x04090409, uk = 0x08090809, russian = 0x04190419, german = 0x04070407;
    const std::uintptr_t ukrainian = 0x04220422, russianTypewriter = 0xF0330419;
    struct Case {
        const char* argument = "2";
        std::u16string typed;
        std::vector<std::uintptr_t> layouts;
        std::uintptr_t requested;  // 0: none
    };
    const Case cases[] = {
        {.typed = u"ghbdtn", .layouts = {us, russian}, .requested = russian},  // now Cyrillic
        {.typed = u"руддщ", .layouts = {russian, us}, .requested = us},  // now Latin
        // The first Russian one
        {.typed = u"ghbdtn", .layouts = {ukrainian, russianTypewriter, russian}, .requested = russianTypewriter},
        {.typed = u"руддщ", .layouts = {russian, german, uk, us}, .requested = uk},  // the first English one
        {.typed = u"ghbdtn", .layouts = {us, german}, .requested = 0},  // no Russian layout: none is loaded
        {.typed = u"ghbdtn руддщ", .layouts = {us, russian}, .requested = russian},  // «привет hello»: mostly Cyrillic
        {.typed = u"f ф", .layouts = {us, russian}, .requested = 0},  // «а a»: as many of each
        {.typed = u"?", .layouts = {us, russian}, .requested = 0},  // «,»: no letters
        // A case fix changes no language
        {.argument = "1", .typed = u"hELLO", .layouts = {us, russian}, .requested = 0},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = c.typed;
        world.layouts = c.layouts;
        EXPECT_EQ(RunConverter(c.argument), 0);
        EXPECT_TRUE(world.pastedSomething);
        if (c.requested) {
            EXPECT_EQ(world.languageRequests,
                      (std::vector<std::pair<os::Window, std::uintptr_t>>{{world.focus.control, c.requested}}))
                << ::testing::PrintToString(c.typed);
        } else {
            EXPECT_TRUE(world.languageRequests.empty()) << ::testing::PrintToString(c.typed);
        }
    }
    // Nothing pasted, nothing asked: the text unchanged, or the user gone elsewhere.
    for (unsigned long long focusChangesAt : {ULLONG_MAX, 300ULL}) {
        world = FakeWorld();
        world.selection = focusChangesAt == ULLONG_MAX ? u"2024" : u"ghbdtn";
        world.focusChangesAt = focusChangesAt;
        world.layouts = {us, russian};
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_FALSE(world.pastedSomething);
        EXPECT_TRUE(world.languageRequests.empty());
    }
    // After the last word too.
    TypedInto(u"hello ghbdtn");
    world.layouts = {us, russian};
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_EQ(world.languageRequests, (std::vector<std::pair<os::Window, std::uintptr_t>>{{world.focus.control, russian}}));
}

TEST_F(ConverterSelection, TheRunWakesAtTheVeryMillisecondOfWhatItWaitsFor) {
    // A change of the clipboard, and a paste's request for the converted text,
    // end the waits at once: the next step comes no later than the next
    // millisecond of the clock.
    for (unsigned delay : {0u, 1u, 7u, 63u, 444u}) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        world.copyDelay = 50 + delay;
        EXPECT_EQ(RunConverter("2"), 0) << delay;
        EXPECT_EQ(world.openedAt, 200 + 50 + delay) << delay;
        // The paste reads once it has taken its keys; the copy goes back as it has.
        SelectedIn(u"ghbdtn");
        UserCopied();
        world.pasteReadDelay = delay;
        EXPECT_EQ(RunConverter("2"), 0) << delay;
        EXPECT_EQ(OnClipboard(), PutBack()) << delay;
        EXPECT_LE(world.openedAt - world.pasteKeysAt, delay + 1) << delay;
    }
}

TEST_F(ConverterSelection, ThePastesReadByItsOwnWindowBringsTheCopyBackAtOnce) {
    // An edit control pastes as it takes the paste's Insert, and takes the keys after it once it is done
    // (here 300 ms later, a slow repaint). A read of the converted text by a window of its own, once it has
    // taken the keys, says that its paste found the clipboard free: the copy goes back as the control lets
    // go of the clipboard, not once it has taken the rest of the keys. A read for no window may have been a
    // monitor's, whose open clipboard failed the paste: that is told once the control has handled the keys.
    for (bool withoutWindow : {false, true}) {
        SelectedIn(u"ghbdtn");
        world.controlClass = "Edit";
        UserCopied();
        world.busyAfterPaste = 300;
        world.pastesWithoutWindow = withoutWindow;
        EXPECT_EQ(RunConverter("2"), 0) << withoutWindow;
        EXPECT_EQ(world.pasted, u"привет") << withoutWindow;
        EXPECT_EQ(OnClipboard(), PutBack()) << withoutWindow;
        if (withoutWindow) {
            EXPECT_GE(world.openedAt, world.pastedAt + 300);
        } else {
            EXPECT_LE(world.openedAt, world.pastedAt + 1);
        }
    }
}

TEST_F(ConverterSelection, ASlowApplicationNeverGetsTextConvertedThatWasNotSelected) {
    // It has a selection, and answers the first copy late: busy before it takes
    // the keys, or (a browser) copying in another process after it has taken
    // them. A selection answered within the second is converted as ever; at
    // worst, later, its selection changes, and nothing is converted.
    struct Case {
        std::u16string text;
        std::size_t anchor = 0;  // the selection runs from here to the end
        unsigned long long busyUntil = 0;
        unsigned copyDelay;
        bool converts;
    };
    const unsigned Grace = CopyGraceMilliseconds;
    const Case cases[] = {
        {.text = u"ghbdtn", .busyUntil = 900, .copyDelay = 0, .converts = true},  // busy for 700 ms after the copy keys
        {.text = u"hello ghbdtn", .anchor = 6, .busyUntil = 1150, .copyDelay = 0, .converts = true},  // busy for 950 ms
        // Copies just within the grace after it was seen to take the keys
        {.text = u"ghbdtn", .copyDelay = Grace + 40, .converts = true},
        {.text = u"ghbdtn", .copyDelay = Grace + 60, .converts = false},  // later than the grace
        {.text = u"hello ghbdtn", .anchor = 6, .copyDelay = Grace + 60, .converts = false},
        {.text = u"hello ghbdtn", .copyDelay = Grace + 60, .converts = false},
        {.text = u"hello ghbdtn", .copyDelay = Grace + 200, .converts = false},
        {.text = u"hello ghbdtn", .anchor = 6, .copyDelay = Grace + 500, .converts = false},
        {.text = u"one two three", .anchor = 4, .copyDelay = Grace + 100, .converts = false},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.attachable = true;
        world.focus.caret = Caret;
        world.selection = c.text;
        world.documentReady = true;
        world.document = c.text;
        world.anchor = c.anchor;
        world.caret = c.text.size();
        world.busyUntil = c.busyUntil;
        world.copyDelay = c.copyDelay;
        EXPECT_EQ(RunConverter("2"), 0);
        const std::u16string selected = c.text.substr(c.anchor);
        const std::u16string converted = c.text.substr(0, c.anchor) + textconv::SwapLayout(selected);
        EXPECT_EQ(world.document, c.converts ? converted : c.text) << ::testing::PrintToString(c.text) << c.copyDelay;
    }
}

TEST_F(ConverterSelection, ASelectionCopiedLateIsConvertedAsSelectedOrLeftAlone) {
    // A page that is busy takes the keys at once, but its copies come out in
    // order, none before a while after the first: the run may take the user's
    // selection for none and start looking for the word, whose first copies are
    // then the user's. Whatever it makes of them, only the selection is ever
    // converted, or nothing.
    struct Case {
        std::u16string text;
        std::size_t anchor, caret;
        unsigned busy = 400;
        const char* controlClass = "";
    };
    const Case cases[] = {
        {.text = u"hello ghbdtn", .anchor = 9, .caret = 12},  // «dtn», as the user selected it: anchor before the caret
        {.text = u"hello ghbdtn", .anchor = 12, .caret = 9},  // the caret at the start of the selection
        {.text = u"hello ghbdtn", .anchor = 10, .caret = 12},
        {.text = u"hello ghbdtn", .anchor = 11, .caret = 12},  // one character
        {.text = u"hello ghbdtn", .anchor = 12, .caret = 11},
        {.text = u"hello ghbdtn", .anchor = 6, .caret = 12},  // the whole word
        {.text = u"hello ghbdttn", .anchor = 11, .caret = 13},  // «tn» after another «t»
        {.text = u"hello ghbdtn", .anchor = 9, .caret = 12, .busy = 150},  // within the grace: converted as selected
        {.text = u"hello ghbdtn", .anchor = 9, .caret = 12, .busy = 900},
        {.text = u"hello ghbdtn", .anchor = 9, .caret = 12, .busy = 1500},  // later than a copy is ever waited for
        // A browser's page, as it says it is
        {.text = u"hello ghbdtn", .anchor = 9, .caret = 12, .controlClass = "Chrome_RenderWidgetHostHWND"},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.attachable = true;
        world.focus.caret = Caret;
        world.controlClass = c.controlClass;
        world.selection = c.text;
        world.documentReady = true;
        world.document = c.text;
        world.anchor = c.anchor;
        world.caret = c.caret;
        world.busyCopies = c.busy;
        EXPECT_EQ(RunConverter("2"), 0);
        const std::size_t from = std::min(c.anchor, c.caret), to = std::max(c.anchor, c.caret);
        const std::u16string converted =
            c.text.substr(0, from) + textconv::SwapLayout(c.text.substr(from, to - from)) + c.text.substr(to);
        const auto what = ::testing::PrintToString(c.text) + " " + std::to_string(c.anchor) + "-" +
                          std::to_string(c.caret) + " " + std::to_string(c.busy) + " " + c.controlClass;
        EXPECT_TRUE(world.document == c.text || world.document == converted) << what << ": " <<
            ::testing::PrintToString(world.document);
        if (c.busy == 150) { EXPECT_EQ(world.document, converted) << what; }
        // Whatever the keys selected is let go once the application has taken
        // them: the user's selection stands, or nothing is selected.
        world.now += 10000;
        TakeKeys();
        EXPECT_TRUE(NothingSelected() || (world.anchor == c.anchor && world.caret == c.caret)) << what;
    }
}

}  // namespace
