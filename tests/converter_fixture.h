// What the converter's seam tests share: the calls that stand for keys and
// steps, the worlds they arrange (text typed, text selected, what the user had
// copied), and ways to read the calls and the clipboard.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bounds.h"
#include "fake_platform.h"
#include "webdata.h"

// A format of the application's own beside its copy: a mark offered without
// data, which says what the copy is by being there, or a format with its data.
inline FakeWorld::Mark BareMark(const std::string& name) { return {name, false, ""}; }
inline FakeWorld::Mark DataMark(const std::string& name, const std::string& data) { return {name, true, data}; }

const std::vector<std::string> Start = {"guard", "window", "sleep 100", "layout 00000419 1", "sleep 100"};
const std::vector<std::string> AltEsc = {"key 12 38 0", "key 1B 01 0", "key 1B 01 2", "key 12 38 2"};
const std::vector<std::string> CtrlInsert = {"key 11 1D 0", "key 2D 52 1", "key 2D 52 3", "key 11 1D 2"};
const std::vector<std::string> ShiftInsert = {"key 10 2A 0", "key 2D 52 1", "key 2D 52 3", "key 10 2A 2"};

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::vector<std::string> Repeat(const std::vector<std::string>& calls, int times) {
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), calls.begin(), calls.end());
    return all;
}

class ConverterRun : public ::testing::Test {
protected:
    void SetUp() override { world = FakeWorld(); }
};

const std::string WebData = "Chromium Web Custom MIME Data Format";
const std::string VisualStudioTag = "VisualStudioEditorOperationsLineCutCopyClipboardTag";
// From the copy seen to the clipboard closed, for a six-unit selection converted and placed.
const std::vector<std::string> ConvertsSixUnits = {"sleep 50", "open",  "sleep 100", "read 13", "block 13 7",
                                                   "block 1 7", "empty", "set 13",    "set 1",   "close"};

// The word before the caret, when nothing is selected.

const os::Window Caret = reinterpret_cast<os::Window>(0x101);
// The wait for the grace after the copy keys were taken, seen taken at the first look.
const std::vector<std::string> GraceWait = {"wait " + std::to_string(CopyGraceMilliseconds)};
const std::vector<std::string> WordLeft = {"key 11 1D 0", "key 10 2A 0", "key 25 4B 1",
                                           "key 25 4B 3", "key 10 2A 2", "key 11 1D 2"};

// Ctrl+Shift+Left, `count` times.
inline std::vector<std::string> WordLefts(int count) {
    std::vector<std::string> keys = {"key 11 1D 0", "key 10 2A 0"};
    for (int i = 0; i < count; ++i) keys.insert(keys.end(), {"key 25 4B 1", "key 25 4B 3"});
    keys.insert(keys.end(), {"key 10 2A 2", "key 11 1D 2"});
    return keys;
}

inline std::vector<std::string> ShiftArrows(const char* arrow, int count) {
    std::vector<std::string> keys = {"key 10 2A 0"};
    for (int i = 0; i < count; ++i) keys.insert(keys.end(), {std::string("key ") + arrow + " 1", std::string("key ") + arrow + " 3"});
    keys.push_back("key 10 2A 2");
    return keys;
}
const std::vector<std::string> ShiftLeft = ShiftArrows("25 4B", 1);

// An editor with its caret at the end of `text` (or at `caretAt`) and nothing
// selected, whose input state the run can share, showing a caret.
inline void TypedInto(const std::u16string& text, std::size_t caretAt = std::u16string::npos) {
    world = FakeWorld();
    world.selection = text;
    world.hasSelection = false;
    world.caretAt = caretAt;
    world.attachable = true;
    world.focus.caret = Caret;
}

// The application with `text` all selected, its input state to be shared.
inline void SelectedIn(const std::u16string& text) {
    world = FakeWorld();
    world.selection = text;
    world.attachable = true;
}

inline bool NothingSelected() { return world.anchor == world.caret; }

// Presses of Right without Shift: a selection let go without knowing how far.
inline int LoneRights(const std::vector<std::string>& calls) {
    int count = 0;
    bool shift = false;
    for (const std::string& call : calls) {
        if (call == "key 10 2A 0" || call == "key 10 2A 2") shift = call.back() == '0';
        if (call == "key 27 4D 1" && !shift) ++count;
    }
    return count;
}

// Presses of Left with Ctrl down.
inline int WordLeftPresses(const std::vector<std::string>& calls) {
    int count = 0;
    bool ctrl = false;
    for (const std::string& call : calls) {
        if (call == "key 11 1D 0" || call == "key 11 1D 2") ctrl = call.back() == '0';
        if (call == "key 25 4B 1" && ctrl) ++count;
    }
    return count;
}

inline std::u16string Repeated(const std::u16string& text, int times) {
    std::u16string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// «a,» six hundred times: a word of 1,200 units, which a program that stops at punctuation takes for many.
inline std::u16string LongWordOfStops() {
    std::u16string word;
    for (int i = 0; i < 600; ++i) word += u"a,";
    return word;
}

inline int Occurrences(const std::vector<std::string>& calls, const std::vector<std::string>& run) {
    int count = 0;
    for (auto at = calls.begin(); (at = std::search(at, calls.end(), run.begin(), run.end())) != calls.end(); ++at) ++count;
    return count;
}

// What the user had copied, and whether it comes back.

// A link copied from a browser, and two files cut in Explorer: text with its
// locale, HTML, the files with their drop effect, and a program's own format;
// and a mark offered without data, as Scintilla marks a copy of whole lines.
const std::string Files = std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20) +
                          webdata::Utf16("C:\\a.txt") + std::string(2, '\0') + webdata::Utf16("C:\\b.txt") +
                          std::string(4, '\0');
const std::string Cut = std::string("\x02\0\0\0", 4);

inline void UserCopied() {
    for (const char* name : {"HTML Format", "Preferred DropEffect", "Private Format", "PNG", "MSDEVLineSelect"})
        os::ClipboardFormat(name);
    world.unicodeOnClipboard = true;
    world.clipboardUnicode = u"the link";
    world.clipboardLocale = 0x0409;
    world.clipboardMarks = {DataMark("HTML Format", "<a href=\"x\">the link</a>"),
                            DataMark("15", Files),
                            DataMark("Preferred DropEffect", Cut),
                            DataMark("Private Format", "xyz"),
                            BareMark("MSDEVLineSelect")};
    world.owner = reinterpret_cast<os::Window>(0x777);
}

// What the clipboard holds, format by format, its text's first.
inline std::vector<std::string> OnClipboard() {
    std::vector<std::string> held;
    if (world.unicodeOnClipboard) held.push_back("13=" + ::testing::PrintToString(world.clipboardUnicode));
    if (world.clipboardLocale) held.push_back("16=" + std::to_string(world.clipboardLocale));
    for (const auto& mark : world.clipboardMarks)
        held.push_back(mark.name + (mark.hasData ? "=" + ::testing::PrintToString(mark.data) : " without data"));
    return held;
}

inline std::vector<std::string> PutBack() {
    return {"13=" + ::testing::PrintToString(std::u16string(u"the link")), "16=1033",
            "HTML Format=" + ::testing::PrintToString(std::string("<a href=\"x\">the link</a>")),
            "15=" + ::testing::PrintToString(Files), "Preferred DropEffect=" + ::testing::PrintToString(Cut),
            "Private Format=" + ::testing::PrintToString(std::string("xyz")), "MSDEVLineSelect=" + ::testing::PrintToString(std::string(1, '\0')),
            "CanIncludeInClipboardHistory=" + ::testing::PrintToString(std::string(4, '\0')),
            "CanUploadToCloudClipboard=" + ::testing::PrintToString(std::string(4, '\0'))};
}

// The text typed with the caret after it, or selected whole in a field that shows a caret.
inline void TypedOrSelected(const std::u16string& text, bool selected) {
    if (selected) {
        SelectedIn(text);
        world.focus.caret = Caret;
    } else {
        TypedInto(text);
    }
}

