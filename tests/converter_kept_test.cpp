// What the user had copied, kept before the first keys and put back in every ending,
// and what another program copies in the middle of a run, which stays.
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

class ConverterKept : public ConverterRun {};

TEST_F(ConverterKept, WhatTheUserCopiedComesBackInEveryEnding) {
    // The converted text is pasted and the user's copy comes back; where nothing
    // was converted it comes back in place of the application's copies. Only
    // where the paste went nowhere, or was not read in time, the converted text
    // stays, to be pasted by hand. A program's own format comes back too.
    struct Case {
        const char* what;
        std::u16string document;
        bool selected = true;
        const char* argument = "2";
        void (*arrange)() = [] {};
        std::u16string result;
        bool comesBack;
    };
    const std::u16string typed = u"hello ghbdtn";
    const Case cases[] = {
        {.what = "a selection, layout", .document = u"ghbdtn", .result = u"привет", .comesBack = true},
        {.what = "a selection, case", .document = u"Hello", .argument = "1", .result = u"hELLO", .comesBack = true},
        {.what = "the last word", .document = typed, .selected = false, .result = u"hello привет", .comesBack = true},
        {.what = "the last word, case", .document = typed, .selected = false, .argument = "1",
         .result = u"hello GHBDTN", .comesBack = true},
        {.what = "nothing to convert but spaces", .document = u"   ", .selected = false, .result = u"   ",
         .comesBack = true},
        {.what = "a conversion that changes nothing", .document = u"2024", .result = u"2024", .comesBack = true},
        {.what = "a last word that stays as it is", .document = u"hello 2024", .selected = false,
         .result = u"hello 2024", .comesBack = true},
        {.what = "an editor's whole-line copy", .document = u"hello\r\n", .selected = false,
         .arrange = [] {
             world.copiesLines = true;
             world.lineMarks = {BareMark("MSDEVLineSelect")};
         }, .result = u"hello\r\n", .comesBack = true},
        {.what = "the clipboard busy when the copy is read", .document = u"ghbdtn",
         .arrange = [] {
             world.opensBeforeFailures = 1;
             world.openFailures = 550;  // longer than the run waits for it
         }, .result = u"ghbdtn", .comesBack = true},
        {.what = "memory running out", .document = u"ghbdtn",
         .arrange = [] { world.nullBlock = os::FormatUnicodeText; }, .result = u"ghbdtn", .comesBack = true},
        {.what = "the clipboard refusing the text, once emptied", .document = u"ghbdtn",
         .arrange = [] { world.refusedFormat = os::FormatUnicodeText; }, .result = u"ghbdtn", .comesBack = true},
        {.what = "the focus moved before the paste", .document = u"ghbdtn",
         .arrange = [] {
             world.focusChangesAt = 300;
             world.changedFocus = {reinterpret_cast<os::Window>(0x200), reinterpret_cast<os::Window>(0x201), nullptr};
         }, .result = u"ghbdtn", .comesBack = false},
        {.what = "a paste the application does not read", .document = u"ghbdtn",
         .arrange = [] { world.pastesAnything = false; }, .result = u"ghbdtn", .comesBack = false},
        {.what = "the caret at the start of the text", .document = typed, .selected = false,
         .arrange = [] { world.caretAt = 0; }, .result = typed, .comesBack = true},
        // Copies that come after the run has stopped looking for them: an application busy for 1.5 s before it
        // takes the keys, and one that copies 300 ms after taking them, in another thread.
        {.what = "a copy after the run gave up on it", .document = u"ghbdtn",
         .arrange = [] { world.busyUntil = 1500; }, .result = u"ghbdtn", .comesBack = true},
        {.what = "a copy in another thread after the grace", .document = u"ghbdtn",
         .arrange = [] { world.copyDelay = 300; }, .result = u"ghbdtn", .comesBack = true},
        {.what = "the last word, copied late", .document = typed, .selected = false,
         .arrange = [] { world.copyDelay = 300; }, .result = typed, .comesBack = true},
        // A busy page: each copy 1.2 s after the keys, when the run has long stopped looking for them.
        {.what = "a selection a busy page copies", .document = u"ghbdtn", .arrange = [] { world.copyDelay = 1200; },
         .result = u"ghbdtn", .comesBack = true},
        {.what = "the last word on a busy page", .document = typed, .selected = false,
         .arrange = [] { world.copyDelays = {1200, 1200}; }, .result = typed, .comesBack = true},
        // A page that copied within the grace, then once 400 ms late.
        {.what = "a page late once, after answering in time", .document = typed, .selected = false,
         .arrange = [] {
             world.copyDelay = 50;
             world.copyDelays = {50, 50, 50, 400};
         }, .result = typed, .comesBack = true},
    };
    for (const Case& c : cases) {
        if (c.selected) {
            SelectedIn(c.document);  // the paste is seen taking its keys
        } else {
            TypedInto(c.document);
        }
        UserCopied();
        c.arrange();
        EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
        world.now += 10000;
        os::Sleep(0);  // copies the application had not made yet come now
        EXPECT_EQ(world.document.empty() ? c.document : world.document, c.result) << c.what;
        if (c.comesBack && std::string(c.what) == "the caret at the start of the text") {
            // Nothing was ever copied: the clipboard was not touched at all.
            EXPECT_EQ(world.owner, reinterpret_cast<os::Window>(0x777)) << c.what;
            EXPECT_EQ(world.clipboardMarks.size(), 5u) << c.what;
        } else if (c.comesBack) {
            EXPECT_EQ(OnClipboard(), PutBack()) << c.what;
        } else {
            EXPECT_EQ(world.clipboardUnicode, u"привет") << c.what;
            EXPECT_TRUE(world.unicodeOnClipboard) << c.what << ": the converted text went with the run";
        }
        EXPECT_EQ(world.textsLocked, 0) << c.what;
    }
}

TEST_F(ConverterKept, TheCopyComesBackOnlyOnceThePasteHasReadTheConvertedText) {
    // The text is only offered: the paste's read is told by who asks for it.
    // A read by the application the paste went to counts; a read by another
    // program first, or none in time, leaves the converted text for good.
    struct Case {
        const char* what;
        void (*arrange)() = [] {};
        bool comesBack;
        int monitorReads;
    };
    const Case cases[] = {
        {.what = "the paste read at once", .comesBack = true, .monitorReads = 0},
        {.what = "the paste read 700 ms late", .arrange = [] { world.pasteReadDelay = 700; }, .comesBack = true,
         .monitorReads = 0},
        {.what = "a monitor that honours the mark",
         .arrange = [] { world.monitor = FakeWorld::Monitor::HonoursMarks; }, .comesBack = true, .monitorReads = 0},
        {.what = "a monitor that ignores it", .arrange = [] { world.monitor = FakeWorld::Monitor::IgnoresMarks; },
         .comesBack = false, .monitorReads = 1},
        // An edit control reads as it handles the paste keys: once it has, the copy may go back, whoever read first.
        {.what = "a monitor that ignores it, and an edit control",
         .arrange = [] {
             world.monitor = FakeWorld::Monitor::IgnoresMarks;
             world.controlClass = "Edit";
         }, .comesBack = true, .monitorReads = 1},
        // One that looked for the mark when it learned of the application's copy, and got in once the run had
        // placed the converted text (the run holds the clipboard for a while after the copy).
        {.what = "a monitor that looks for the mark at once, and an edit control",
         .arrange = [] {
             world.monitor = FakeWorld::Monitor::LooksAtOnce;
             world.monitorDelay = 60;
             world.controlClass = "Edit";
         }, .comesBack = true, .monitorReads = 1},
        {.what = "... and a program that reads its paste in its own time",
         .arrange = [] {
             world.monitor = FakeWorld::Monitor::LooksAtOnce;
             world.monitorDelay = 60;
         }, .comesBack = false, .monitorReads = 1},
        // Some editors open the clipboard with no window of their own: no process to tell the paste by, but its read
        // comes while the application handles the paste keys.
        {.what = "a paste with no window of its own", .arrange = [] { world.pastesWithoutWindow = true; },
         .comesBack = true, .monitorReads = 0},
        {.what = "... a monitor's read first",
         .arrange = [] {
             world.pastesWithoutWindow = true;
             world.monitor = FakeWorld::Monitor::LooksAtOnce;
             world.monitorDelay = 60;
             world.controlClass = "Edit";
         }, .comesBack = true, .monitorReads = 1},
        {.what = "a paste later than three seconds", .arrange = [] { world.pasteReadDelay = 3500; },
         .comesBack = false, .monitorReads = 0},
        {.what = "the user copied elsewhere before the paste read",
         .arrange = [] {
             world.pasteReadDelay = 700;
             world.userCopiesAt = 500;
         }, .comesBack = false, .monitorReads = 0},
    };
    for (const Case& c : cases) {
        SelectedIn(u"ghbdtn");
        UserCopied();
        c.arrange();
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        world.now += 10000;
        os::Sleep(0);  // the late paste reads, after the run
        EXPECT_EQ(world.pasted, world.userCopiesAt == ULLONG_MAX && std::string(c.what).find("user") != std::string::npos
                                    ? u"copied meanwhile" : u"привет")
            << c.what;
        if (c.comesBack) { EXPECT_EQ(OnClipboard(), PutBack()) << c.what; }
        if (!c.comesBack && world.clipboardUnicode != u"copied meanwhile") {
            EXPECT_EQ(world.clipboardUnicode, u"привет") << c.what;
        }
        EXPECT_EQ(world.monitorReads > 0, c.monitorReads > 0) << c.what;
        // Offered, the text carries the marks that keep clipboard histories and monitors away.
        if (c.monitorReads) { EXPECT_EQ(world.monitorGot, u"привет") << c.what; }
    }
}

TEST_F(ConverterKept, APasswordIsNotKept) {
    // A password manager marks what it copies, and clears it later: put back by
    // us, it would not be its to clear.
    for (const char* mark : {"ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore"}) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        UserCopied();
        os::ClipboardFormat(mark);
        world.clipboardMarks.push_back(DataMark(mark, std::string(4, '\0')));
        EXPECT_EQ(RunConverter("2"), 0) << mark;
        EXPECT_EQ(world.pasted, u"привет") << mark;
        // Placed as it always was, and there it stays.
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "offer 13"), 0) << mark;
        EXPECT_EQ(world.clipboardUnicode, u"привет") << mark;
        EXPECT_TRUE(world.locked.empty()) << mark << ": not a byte of it read";
    }
}

TEST_F(ConverterKept, APictureComesBackWithTextOrAlone) {
    // Pictures come back whether there is text beside them or not.
    const std::string dib = std::string("\x28\0\0\0", 4) + std::string(40, '\x11');
    for (bool withText : {false, true}) {
        SelectedIn(u"ghbdtn");
        os::ClipboardFormat("PNG");
        world.unicodeOnClipboard = withText;
        world.clipboardUnicode = u"cells";
        world.clipboardMarks = {DataMark("8", dib), DataMark("PNG", "\x89PNG")};
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.pasted, u"привет");
        std::vector<std::string> expected;
        if (withText) expected.push_back("13=" + ::testing::PrintToString(std::u16string(u"cells")));
        expected.insert(expected.end(), {"8=" + ::testing::PrintToString(dib), "PNG=" + ::testing::PrintToString(std::string("\x89PNG"))});
        expected.push_back("CanIncludeInClipboardHistory=" + ::testing::PrintToString(std::string(4, '\0')));
        expected.push_back("CanUploadToCloudClipboard=" + ::testing::PrintToString(std::string(4, '\0')));
        EXPECT_EQ(OnClipboard(), expected) << withText;
    }
}

TEST_F(ConverterKept, EveryFormatComesBackPicturesThroughTheirOwnCopies) {
    // Text with a program's own formats, and pictures alone: each as it was, in
    // its order, after a selection, the last word and a run that converts
    // nothing. Of the formats Windows makes from others, the first one placed
    // is kept. A bitmap, a metafile and a palette are handles: copied with their
    // own copy functions.
    const std::string dib = std::string("\x28\0\0\0", 4) + std::string(40, '\x11');
    struct Case {
        const char* what;
        std::u16string document;
        bool selected;
        std::u16string result;
    };
    const Case cases[] = {
        {.what = "a selection", .document = u"ghbdtn", .selected = true, .result = u"привет"},
        {.what = "the last word", .document = u"hello ghbdtn", .selected = false, .result = u"hello привет"},
        {.what = "nothing to convert", .document = u"2024", .selected = true, .result = u"2024"},
    };
    for (bool text : {true, false}) {
        for (const Case& c : cases) {
            if (c.selected) {
                SelectedIn(c.document);
            } else {
                TypedInto(c.document);
            }
            for (const char* name : {"Biff8", "XML Spreadsheet", "PNG"}) os::ClipboardFormat(name);
            world.unicodeOnClipboard = text;
            world.clipboardUnicode = u"cells";
            world.clipboardMarks = {DataMark("Biff8", std::string("\x09\x08\0\x06", 4)),
                                    DataMark("XML Spreadsheet", "<Workbook/>"),
                                    DataMark("8", dib),
                                    DataMark("PNG", "\x89PNG"),
                                    DataMark("2", "a bitmap"),  // made by Windows from the DIB before it: not kept
                                    DataMark("14", "an enhanced metafile"),
                                    DataMark("3", "a metafile picture"),  // made from the one before it
                                    DataMark("9", "a palette")};
            world.owner = reinterpret_cast<os::Window>(0x777);
            std::vector<std::string> before = OnClipboard();
            before.erase(std::remove_if(before.begin(), before.end(),
                                        [](const std::string& f) { return f.rfind("2=", 0) == 0 || f.rfind("3=", 0) == 0; }),
                         before.end());
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            world.now += 10000;
            os::Sleep(0);
            EXPECT_EQ(world.document, c.result) << c.what;
            before.push_back("CanIncludeInClipboardHistory=" + ::testing::PrintToString(std::string(4, '\0')));
            before.push_back("CanUploadToCloudClipboard=" + ::testing::PrintToString(std::string(4, '\0')));
            EXPECT_EQ(OnClipboard(), before) << c.what << (text ? ", with text" : "");
            EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "copy picture 14"), 1) << c.what;
            EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "copy picture 2"), 0) << c.what;
        }
    }
}

TEST_F(ConverterKept, AClipboardThatCannotBeKeptIsLeftAloneAndNothingConverted) {
    // What cannot be kept could not come back: no key goes out, the document
    // and the clipboard stay as they were, and the clipboard is never held
    // longer than the keeping may take, however slow the program that renders
    // what it copied on request.
    struct Case {
        const char* what;
        void (*arrange)();
    };
    const Case cases[] = {
        {.what = "a handle only its owner can use",
         .arrange = [] { world.clipboardMarks.push_back(DataMark("513", "owner's")); }},
        {.what = "a GDI object", .arrange = [] { world.clipboardMarks.push_back(DataMark("769", "a brush")); }},
        {.what = "data only its owner can draw", .arrange = [] { world.clipboardMarks.push_back(BareMark("128")); }},
        {.what = "more than 64 MiB",
         .arrange = [] { world.clipboardMarks[0].data = std::string((64u << 20) - 1, 'x'); }},
        {.what = "more formats than are kept",
         .arrange = [] {
             for (int i = 0; i < 64; ++i) world.clipboardMarks.push_back(DataMark(std::to_string(0xC100 + i), "x"));
         }},
        {.what = "an owner that renders in 1.5 s", .arrange = [] { world.renderDelays["HTML Format"] = 1500; }},
        {.what = "an owner that never renders", .arrange = [] { world.renderDelays["HTML Format"] = 25000; }},
        {.what = "the clipboard held elsewhere", .arrange = [] { world.openFailures = 1000; }},
    };
    for (const Case& c : cases) {
        for (bool selected : {true, false}) {
            if (selected) {
                SelectedIn(u"ghbdtn");
            } else {
                TypedInto(u"hello ghbdtn");
            }
            UserCopied();
            c.arrange();
            const std::vector<std::string> before = OnClipboard();
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            EXPECT_EQ(std::count_if(world.calls.begin(), world.calls.end(),
                                    [](const std::string& call) { return call.rfind("key", 0) == 0; }),
                      0)
                << c.what;
            EXPECT_EQ(world.document, selected ? u"ghbdtn" : u"hello ghbdtn") << c.what;
            EXPECT_EQ(OnClipboard(), before) << c.what;
            EXPECT_EQ(world.owner, reinterpret_cast<os::Window>(0x777)) << c.what;
            EXPECT_LE(world.longestOpen, KeepMilliseconds) << c.what;
            EXPECT_LE(world.now, 200 + KeepMilliseconds + 100) << c.what;
            EXPECT_FALSE(world.clipboardOpen) << c.what;
        }
    }
}

TEST_F(ConverterKept, ACopyTheUserMakesWhileTheRunWaitsIsLeftAlone) {
    // A run that waits, its keys done, for a copy the application may still
    // make takes no other for it: the user copying something new, with keys,
    // in that very application, keeps what was copied. Without that copy, the
    // user's earlier one comes back; so it does where the user's hand only
    // moved the mouse, which copies nothing.
    struct Case {
        const char* what;
        bool selected;
        void (*arrange)() = [] {};
        unsigned long long beforeTheEnd;  // how long before the run would end the user copies
    };
    const Case cases[] = {
        // (The user's copy lands as the search's last copy would: it does not fit the keys.)
        {.what = "a program that copies in another thread, nothing selected", .selected = false, .beforeTheEnd = 100},
        {.what = "... after the grace, the user copying once it has stopped looking", .selected = false,
         .arrange = [] { world.copyDelay = 300; }, .beforeTheEnd = 250},
        {.what = "an application busy before it takes the keys", .selected = true,
         .arrange = [] { world.busyUntil = 1500; }, .beforeTheEnd = 700},
    };
    for (const Case& c : cases) {
        unsigned long long end = 0;
        enum class User { Waits, Copies, MovesTheMouse };
        for (const User user : {User::Waits, User::Copies, User::MovesTheMouse}) {
            const bool userCopies = user == User::Copies;
            if (c.selected) {
                SelectedIn(u"ghbdtn");
            } else {
                TypedInto(u"hello 2024");
            }
            UserCopied();
            c.arrange();
            if (userCopies) world.userCopiesAt = end - c.beforeTheEnd;
            if (user == User::MovesTheMouse) world.userMovesMouseAt = end - c.beforeTheEnd;
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            if (user == User::Waits) end = world.now;
            world.now += 10000;
            os::Sleep(0);
            if (userCopies) {
                EXPECT_NE(world.clipboardUnicode, u"the link") << c.what << ": the user's new copy was replaced";
            } else {
                EXPECT_EQ(OnClipboard(), PutBack()) << c.what;
            }
        }
    }
}

TEST_F(ConverterKept, AnotherProgramsCopyIsNeitherConvertedNorPastedAndStays) {
    // Another program places «NEW» on the clipboard at some moment of the run:
    // before the run kept the user's copy, while the application copies, while
    // the run holds the clipboard, before the paste. Never is it converted or
    // pasted; the document is converted or as it was, and what that program
    // placed is what the clipboard holds in the end.
    // (The run's words selected, or typed before the caret, and the user's copy on the clipboard.)
    const auto SelectedOrTyped = [](bool selected) {
        if (selected) {
            SelectedIn(u"ghbdtn vbh");
        } else {
            TypedInto(u"hello ghbdtn");
        }
        UserCopied();
    };
    // (It may leave no owner: a clipboard tool that copied and ended, or copied for no window.)
    for (bool ownerless : {false, true}) {
        for (bool selected : {true, false}) {
            for (unsigned long long at = 150; at <= 450; at += 10) {
                SelectedOrTyped(selected);
                world.anotherCopiesAt = at;
                world.anotherLeavesNoOwner = ownerless;
                EXPECT_EQ(RunConverter("2"), 0) << at;
                world.now += 10000;
                os::Sleep(0);
                const std::u16string before = selected ? u"ghbdtn vbh" : u"hello ghbdtn";
                const std::u16string after = selected ? u"привет мир" : u"hello привет";
                EXPECT_TRUE(world.document == before || world.document == after)
                    << at << (ownerless ? " ownerless: " : ": ") << ::testing::PrintToString(world.document);
                EXPECT_TRUE(world.unicodeOnClipboard) << at;
                EXPECT_EQ(world.clipboardUnicode, u"NEW")
                    << at << (selected ? " selected" : " nothing selected") << (ownerless ? ", ownerless" : "");
                if (!selected) { EXPECT_TRUE(NothingSelected()) << at; }
                if (!selected) { EXPECT_EQ(world.caret, world.document.size()) << at; }
                EXPECT_EQ(world.textsLocked, 0) << at;
            }
        }
    }
    // Another program copies the moment the run has kept the user's copy, before the first copy keys go: it is
    // kept in its turn, before the application's copy goes over it.
    for (bool selected : {true, false}) {
        SelectedOrTyped(selected);
        world.anotherCopiesAtClose = 1;
        EXPECT_EQ(RunConverter("2"), 0);
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(world.document, selected ? u"привет мир" : u"hello привет") << selected;
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << selected;
        if (!selected) { EXPECT_EQ(world.caret, world.document.size()); }
    }
    // Another program copies before the application has taken the copy keys (it is busy): the application's
    // copy is held off by the run's holding the clipboard until it has taken them, and fails.
    for (bool selected : {true, false}) {
        SelectedOrTyped(selected);
        world.copyFailsWhileHeld = true;
        world.busyUntil = 300;  // it takes the keys sent at 200 only then
        world.anotherCopiesAt = 270;
        EXPECT_EQ(RunConverter("2"), 0);
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(world.document, selected ? u"ghbdtn vbh" : u"hello ghbdtn");
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << selected;
        EXPECT_TRUE(NothingSelected() || selected);
    }
}

// Another program copies at any millisecond of a run with nothing selected
// (between the run's conversion and its paste too): whatever becomes of the
// conversion, no selection of ours is left, and that program's copy stays.
TEST_F(ConverterKept, AnotherProgramsCopyAtAnyMomentLeavesNoSelectionOfOurs) {
    for (unsigned long long at = 100; at <= 1200; ++at) {
        TypedInto(u"hello ghbdtn");
        UserCopied();
        world.anotherCopiesAt = at;
        EXPECT_EQ(RunConverter("2"), 0) << at;
        world.now += 10000;
        os::Sleep(0);
        EXPECT_TRUE(NothingSelected()) << at << ": " << ::testing::PrintToString(world.document) << " selected "
                                       << world.anchor << "-" << world.caret;
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << at;
    }
}

}  // namespace
