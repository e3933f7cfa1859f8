// The fake Win32 layer of the converter's native tests, and the world it plays
// out: see fake_platform.h.
#include "fake_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

FakeWorld world;
bool counting = false;
int allocations = 0;

namespace {

struct Uncounted {
    bool was = counting;
    Uncounted() { counting = false; }
    ~Uncounted() { counting = was; }
};

void Record(const std::string& call) { world.calls.push_back(call); }

void EnsureDocument() {
    if (world.documentReady) return;
    world.documentReady = true;
    world.document = world.selection;
    world.caret = std::min(world.caretAt, world.document.size());
    world.anchor = world.hasSelection ? 0 : world.caret;
}

std::u16string Selected() {
    const std::size_t from = std::min(world.anchor, world.caret), to = std::max(world.anchor, world.caret);
    return world.document.substr(from, to - from);
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsPunctuation(char16_t c) { return c == u',' || c == u'.' || c == u';' || c == u'!' || c == u'?'; }

bool IsHighUnit(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowUnit(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// What joins the character before it, for an application that steps over such
// groups whole: combining acute, the variation selector, the joiner, and
// (second units of) skin tones and flag letters.
bool JoinsBefore(const std::u16string& d, std::size_t at) {
    if (at >= d.size()) return false;
    if (d[at] == 0x0301 || d[at] == 0xFE0F || d[at] == 0x200D) return true;
    return d[at] == 0xD83C && at + 1 < d.size() && d[at + 1] >= 0xDFFB && d[at + 1] <= 0xDFFF;
}

// One character back or on from `at`, as the application steps: a line break of CR LF is one.
std::size_t StepBack(std::size_t at) {
    const std::u16string& d = world.document;
    if (at == 0) return 0;
    if (at >= 2 && d[at - 1] == u'\n' && d[at - 2] == u'\r') return at - 2;
    std::size_t to = at - 1;
    if (world.pairSteps == 1 && to >= 1 && IsLowUnit(d[to]) && IsHighUnit(d[to - 1])) --to;
    while (world.stepsOverGroups && to > 0 && JoinsBefore(d, to)) to -= to >= 2 && IsLowUnit(d[to - 1]) ? 2 : 1;
    return to;
}

std::size_t StepOn(std::size_t at) {
    const std::u16string& d = world.document;
    if (at >= d.size()) return at;
    if (d[at] == u'\r' && at + 1 < d.size() && d[at + 1] == u'\n') return at + 2;
    std::size_t to = at + (world.pairSteps == 1 && IsHighUnit(d[at]) && at + 1 < d.size() ? 2 : 1);
    while (world.stepsOverGroups && JoinsBefore(d, to)) to += IsHighUnit(d[to]) && to + 1 < d.size() ? 2 : 1;
    return to;
}

// Where Ctrl+Left takes the caret: past spaces, then to the start of the word, as this application sees words.
std::size_t WordStartBefore(std::size_t at) {
    const std::u16string& d = world.document;
    if (world.wordLeftGoesHome) {
        while (at > 0 && d[at - 1] != u'\n') --at;
        return at;
    }
    while (at > 0 && IsSpace(d[at - 1])) --at;
    if (world.wordsStopAtPunctuation && at > 0 && IsPunctuation(d[at - 1])) {
        while (at > 0 && IsPunctuation(d[at - 1])) --at;
        return at;
    }
    while (at > 0 && !IsSpace(d[at - 1]) && !(world.wordsStopAtPunctuation && IsPunctuation(d[at - 1]))) --at;
    return at;
}

// Where Ctrl+Right takes the caret: past the rest of the word, then past the spaces, to the next word's
// start, as this application sees words.
std::size_t WordStartAfter(std::size_t at) {
    const std::u16string& d = world.document;
    if (world.wordsStopAtPunctuation && at < d.size() && IsPunctuation(d[at])) {
        while (at < d.size() && IsPunctuation(d[at])) ++at;
    } else {
        while (at < d.size() && !IsSpace(d[at]) && !(world.wordsStopAtPunctuation && IsPunctuation(d[at]))) ++at;
    }
    while (at < d.size() && IsSpace(d[at])) ++at;
    return at;
}

// Where End takes the caret: the end of its line; where the control wraps
// lines, the end of the line on the screen (End from the end of one stays).
std::size_t LineEndAfter(std::size_t at) {
    const std::u16string& d = world.document;
    std::size_t start = at;
    while (start > 0 && d[start - 1] != u'\r' && d[start - 1] != u'\n') --start;
    const std::size_t from = at;
    while (at < d.size() && d[at] != u'\r' && d[at] != u'\n') ++at;
    if (!world.wrapsAt) return at;
    const std::size_t into = from - start, width = world.wrapsAt;
    return std::min(at, start + (into ? (into + width - 1) / width * width : width));
}

void CopyNow(bool intoHeld = false) {
    std::u16string text = Selected();
    std::vector<FakeWorld::Mark> marks = world.copyMarks;
    if (text.empty() && world.copiesLines) {
        const std::u16string& d = world.document;
        std::size_t start = world.caret, end = world.caret;
        while (start > 0 && d[start - 1] != u'\n') --start;
        while (end < d.size() && d[end] != u'\r' && d[end] != u'\n') ++end;
        text = d.substr(start, end - start) + u"\r\n";
        marks = world.lineMarks;
    }
    // A selection of no text (hasSelection with an empty one) stands for an object that copies as an empty text.
    if (text.empty() && !(world.hasSelection && world.selection.empty())) return;
    unsigned long long at = world.now + world.copyDelay;
    if (!world.copyDelays.empty()) {
        at = world.now + world.copyDelays.front();
        world.copyDelays.erase(world.copyDelays.begin());
    }
    // Busy copying a selection: nothing else is taken until the copy is made.
    if (world.copyLag && !Selected().empty()) world.busyUntil = at = world.now + world.copyLag;
    // A page that is busy: its copies come out in order, none before a while after the first.
    if (world.busyCopies) {
        if (!world.firstCopyKeysAt) world.firstCopyKeysAt = world.now + 1;
        at = std::max(at, world.firstCopyKeysAt - 1 + world.busyCopies);
        if (!world.copies.empty()) at = std::max(at, world.copies.back().at);
    }
    world.copies.push_back({at, text, marks, intoHeld ? 1u : world.copyChanges});
}

// What the run's window does when a program asks for a format it offered, as
// window_win32.cpp's procedure does: notes who asked first, and how far the
// application had got with the paste keys, and hands over the block it holds.
void AnswerRenderRequest(unsigned format) {
    os::HiddenWindow& window = *world.window;
    if (!window.requests) window.first = {os::ClipboardOpenerProcess(), os::KeyState(0x2D), os::KeyState(0x10)};
    ++window.requests;
    world.renderedAt = world.now;
    os::Block& block = format == os::FormatUnicodeText ? window.unicode : window.ansi;
    if ((format == os::FormatUnicodeText || format == os::FormatText) && block)
        os::SetClipboardData(format, std::move(block));
    window.sequence = os::ClipboardSequence();
}

// ... and what it does as it goes with formats not rendered (WM_RENDERALLFORMATS).
void AnswerRenderAll() {
    os::HiddenWindow& window = *world.window;
    if (!os::OpenClipboard(window.handle)) return;
    if (os::ClipboardOwner() == window.handle) {
        if (window.unicode) os::SetClipboardData(os::FormatUnicodeText, std::move(window.unicode));
        if (window.ansi) os::SetClipboardData(os::FormatText, std::move(window.ansi));
    }
    os::CloseClipboard();
}

// The clipboard has the text the paste reads once it is there, rendered or not.
bool TextThere() { return world.unicodeOnClipboard || (world.ansiOnClipboard && !world.unicodeOffered); }

// Only while the run handles sent messages (`pumping`) can it render what it offered.
void ReadPaste(bool pumping) {
    if (!world.pasteWaiting || world.now < world.pasteReadAt) return;
    if (!TextThere()) {
        if (!world.unicodeOffered || !world.window || !pumping) return;  // it waits on, for the run to render
        world.opener = world.pastesWithoutWindow ? 0 : 500;  // the application's process
        AnswerRenderRequest(os::FormatUnicodeText);
        world.opener = 0;
    }
    if (--world.readsLeft > 0) {  // a read that only looks: the next is a while after
        world.pasteReadAt = world.now + world.betweenReads;
        return;
    }
    world.pasteWaiting = false;
    world.busyUntil = world.busyAfterPaste ? world.now + world.busyAfterPaste : 0;
    world.pastedAt = world.now;
    const std::u16string& text = world.unicodeOnClipboard ? world.clipboardUnicode : world.clipboardAnsi;
    const std::size_t from = std::min(world.anchor, world.caret), to = std::max(world.anchor, world.caret);
    world.document.replace(from, to - from, text);
    world.anchor = world.caret = from + text.size();
    world.document.insert(world.caret, world.completion);
    world.caret += world.completion.size();
    world.pasted = text;
    world.pastedSomething = true;
}

// What happens while the run handles the messages that are sent to it: a
// monitor's read, the paste's, each rendered by the run.
void Pump() {
    // It learns of each change as it comes, and reads once the clipboard is free; one that honours the
    // mark at once looks for it when it learns of the change, and reads what is there when it gets in.
    // (One change at a time: the next is learnt of once it has read the last.)
    if (world.monitor != FakeWorld::Monitor::None && !world.monitorToRead && world.monitorSaw != world.sequence) {
        world.monitorSaw = world.sequence;
        world.monitorToRead = true;
        world.monitorReadAt = world.now + world.monitorDelay;
        world.monitorSawMark = false;
        for (const auto& mark : world.clipboardMarks)
            world.monitorSawMark = world.monitorSawMark || mark.name == "ExcludeClipboardContentFromMonitorProcessing";
    }
    if (world.monitorToRead && !world.clipboardOpen && world.now >= world.monitorReadAt) {
        world.monitorToRead = false;
        bool markedNow = false;
        for (const auto& mark : world.clipboardMarks)
            markedNow = markedNow || mark.name == "ExcludeClipboardContentFromMonitorProcessing";
        const bool marked = world.monitor == FakeWorld::Monitor::LooksAtOnce ? world.monitorSawMark : markedNow;
        const bool honours = world.monitor != FakeWorld::Monitor::IgnoresMarks;
        if (!(marked && honours) && (TextThere() || world.unicodeOffered)) {
            if (!TextThere() && world.window) {
                ++world.monitorReads;  // of the converted text
                world.opener = 700;
                AnswerRenderRequest(os::FormatUnicodeText);
                world.opener = 0;
                world.monitorGot = world.clipboardUnicode;
            }
        }
    }
    ReadPaste(true);
    TakeKeys();
}

}  // namespace

namespace {

// It asks for the text, and waits (taking no key) until the clipboard has it; false where it has it at once.
bool StartPaste() {
    world.pasteWaiting = true;
    world.pasteReadAt = world.now + world.pasteReadDelay;
    world.readsLeft = world.pasteReads;
    world.busyUntil = ULLONG_MAX;
    ReadPaste(false);
    return world.pasteWaiting;
}

}  // namespace

void TakeKeys() {
    while (!world.queued.empty() && world.now >= world.busyUntil) {
        const unsigned char vk = world.queued.front();
        const bool down = !(world.queuedFlags.front() & 2);
        world.queued.erase(world.queued.begin());
        world.queuedFlags.erase(world.queuedFlags.begin());
        short& state = world.keyState[vk];
        state = static_cast<short>(down ? (state | 0x8000) ^ 1 : state & 1);
        if (!down && vk == 0x10 && world.pasteKeysAwaited) {
            world.pasteKeysAwaited = false;
            if (StartPaste()) return;
        }
        if (!down) continue;
        const bool ctrl = world.keyState[0x11] < 0, shift = world.keyState[0x10] < 0;
        const bool copyFails = vk == 0x2D && ctrl &&
                               std::count(world.failingCopies.begin(), world.failingCopies.end(), ++world.copyKeysTaken);
        if (copyFails) world.othersHoldUntil = world.now + world.heldAfterFailedCopy;
        if (copyFails && world.userLeavesAsCopyFails) world.focusChangesAt = world.othersHoldUntil - 1;
        if (copyFails && world.holderCopies) world.anotherCopiesAt = world.othersHoldUntil - 1;
        if (vk == 0x2D && ctrl && !world.ignoresCopyKeys && !copyFails && world.now >= world.othersHoldUntil) CopyNow();
        if (vk == 0x2D && ctrl && !world.ignoresCopyKeys && world.setsIntoHeld && world.now < world.othersHoldUntil)
            CopyNow(true);
        // A paste that finds the clipboard held by another program pastes nothing.
        const bool pasteFails = vk == 0x2D && shift && world.failingPastes > 0 && world.failingPastes--;
        if (pasteFails && world.anotherCopiesAsAPasteFails) world.anotherCopiesAt = world.now;
        if (vk == 0x2D && shift && world.pastesAnything && !pasteFails) {
            world.pasteKeysAwaited = world.pastesAfterKeys;
            if (!world.pastesAfterKeys && StartPaste()) return;
        }
        if (vk == 0x2D && ctrl && world.copyKeysToggleReplace && Selected().empty()) world.replacing = !world.replacing;
        if (vk == 0x25) world.caret = ctrl ? WordStartBefore(world.caret) : StepBack(world.caret);
        if (vk == 0x23) world.caret = ctrl ? world.document.size() : LineEndAfter(world.caret);
        if (vk == 0x27 && !shift && world.rightCollapses && world.anchor != world.caret) {
            world.caret = std::max(world.anchor, world.caret);
        } else if (vk == 0x27) {
            world.caret = ctrl ? WordStartAfter(world.caret) : StepOn(world.caret);
        }
        if ((vk == 0x25 || vk == 0x27 || vk == 0x23) && !shift) world.anchor = world.caret;
    }
}

namespace {

void SettleCopy() {
    TakeKeys();
    if (world.now >= world.userMovesMouseAt) {
        world.userMovesMouseAt = ULLONG_MAX;
        world.lastInput = world.now;
    }
    if (world.now >= world.userCopiesAt) {
        world.userCopiesAt = ULLONG_MAX;
        world.unicodeOnClipboard = true;
        world.unicodeOffered = world.ansiOffered = world.ansiOnClipboard = false;
        world.clipboardUnicode = u"copied meanwhile";
        world.lastInput = world.now;
        world.keyState[0x43] ^= 1;  // C, with Ctrl
        world.clipboardMarks.clear();
        world.owner = reinterpret_cast<os::Window>(0x999);
        ++world.sequence;
        ++world.changesHeard;
    }
    // Another program places its text once its time has come and the clipboard is free, after the
    // application's copies made before then.
    // (A paste holds the clipboard open from the moment it asks for the text until it has it.)
    const bool pasteHolds = world.pasteWaiting && world.now >= world.pasteReadAt;
    const bool another = world.now >= world.anotherCopiesAt && !world.clipboardOpen && !pasteHolds;
    const unsigned long long until = another ? world.anotherCopiesAt : world.now;
    while (!world.copies.empty() && until >= world.copies.front().at) {
        const FakeWorld::PendingCopy copy = world.copies.front();
        world.copies.erase(world.copies.begin());
        if (world.copyFailsWhileHeld && world.clipboardOpen) continue;  // it tries once, as an edit control does
        world.unicodeOnClipboard = world.copiesAs == FakeWorld::Copies::Unicode;
        world.ansiOnClipboard = world.copiesAs == FakeWorld::Copies::AnsiOnly;
        world.clipboardUnicode = world.clipboardAnsi = copy.text;
        world.clipboardMarks = copy.marks;
        world.unicodeOffered = world.ansiOffered = false;
        if (copy.changes == world.copyChanges)
            world.owner = world.copiesWithoutOwner ? nullptr : reinterpret_cast<os::Window>(0x101);
        world.sequence += copy.changes;
        ++world.changesHeard;
    }
    if (another) {
        world.anotherCopiesAt = ULLONG_MAX;
        world.unicodeOnClipboard = true;
        world.unicodeOffered = world.ansiOffered = world.ansiOnClipboard = false;
        world.clipboardUnicode = u"NEW";
        world.clipboardMarks.clear();
        world.clipboardLocale = 0;
        world.owner = world.anotherLeavesNoOwner ? nullptr : reinterpret_cast<os::Window>(0x888);
        ++world.sequence;
        ++world.changesHeard;
        SettleCopy();  // the application's later copies
    }
}

std::string Hex(unsigned v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02X", v);
    return buffer;
}

}  // namespace

// Every allocation through new, new[] and their nothrow forms ends here. (The
// compiler sees the free() behind a delete and takes it for a mismatch.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace os {

bool TakeRunGuard(RunGuard&) {
    const Uncounted fake;
    Record("guard");
    return !world.guardHeld;
}
void ReleaseRunGuard(RunGuard&, bool lettingGo) {
    world.guardReleasedAt = world.now;
    world.letNextGo = lettingGo;
}

bool CreateHiddenWindow(HiddenWindow& window) {
    const Uncounted fake;
    Record("window");
    window.handle = world.noWindow ? nullptr : reinterpret_cast<Window>(0x1234);
    world.window = window.handle ? &window : nullptr;
    return window.handle != nullptr;
}
void DestroyWindow(HiddenWindow& window) {
    const Uncounted fake;
    Record("destroy");
    EXPECT_FALSE(world.clipboardOpen) << "the run ends with the clipboard open";
    // Windows asks the owner that goes for what it offered only.
    if (world.owner == window.handle && (world.unicodeOffered || world.ansiOffered)) {
        AnswerRenderAll();
        EXPECT_FALSE((world.unicodeOffered && !world.unicodeOnClipboard)) << "the converted text went with the window";
    }
    world.window = nullptr;
}

void ClassName(Window, char* name, std::size_t room) {
    std::snprintf(name, room, "%s", world.controlClass.c_str());
}

long AskControl(Window control, unsigned message) {
    const Uncounted fake;
    world.questions.push_back("ask " + std::to_string(message));
    EXPECT_EQ(control, world.focus.control);
    if (message == 2570) return world.selections;
    if (message == 2372) return world.rectangle;
    // The selection's ends: EM_GETSEL's in words (-1 past 65535), Scintilla's one at a time; a rich edit
    // control's selection type, 0 for none.
    const std::size_t from = std::min(world.anchor, world.caret), to = std::max(world.anchor, world.caret);
    if (message == 0x00B0) return to > 0xFFFF ? -1 : static_cast<long>(from | (to << 16));
    if (message == 2143) return static_cast<long>(from);
    if (message == 2145) return static_cast<long>(to);
    if (message == 0x0442) return from != to;
    if (message == 0x000E) return static_cast<long>(world.document.size());
    if (message == 0x00D5) return static_cast<std::int32_t>(world.textLimit);  // a long of 32 bits, as Windows has it
    if (message == 2140) return world.readOnly;
    return 0;
}

long WindowStyle(Window window) {
    const Uncounted fake;
    world.questions.push_back("style");
    EXPECT_EQ(window, world.focus.control);
    return world.style;
}

KeyboardFocus FocusedControl() {
    const Uncounted fake;
    world.questions.push_back("focus");
    EnsureDocument();  // the caret shows where the document has it from the start
    SettleCopy();
    KeyboardFocus focus =
        world.now >= world.focusChangesAt && world.now < world.focusReturnsAt ? world.changedFocus : world.focus;
    if (focus.caret) focus.caretX = static_cast<long>(world.caret);  // the caret stands at the selection's moving end
    if (focus.caret && world.caretShownLate) focus.caretY = static_cast<long>(world.questions.size());
    return focus;
}

bool AttachInput(const KeyboardFocus&) {
    world.attached = world.attachable;
    return world.attachable;
}
void DetachInput(const KeyboardFocus&) {
    world.attached = false;
    world.detachedWithKeysQueued = !world.queued.empty();
}
short KeyState(unsigned char vk) {
    const Uncounted fake;
    SettleCopy();
    if (vk == 0x2D && world.insertToggleHidden) return world.keyState[vk] & ~1;
    return world.attachable ? world.keyState[vk] : 0;
}
bool KeyDown(unsigned char vk) {
    const Uncounted fake;
    return world.now < world.keyDownUntil[vk];
}
bool KeyboardState(unsigned char* keys) {
    const Uncounted fake;
    SettleCopy();
    if (!world.attachable) return false;
    for (int vk = 0; vk < 256; ++vk)
        keys[vk] = static_cast<unsigned char>((world.keyState[vk] < 0 ? 0x80 : 0) | (world.keyState[vk] & 1));
    return true;
}
std::size_t KeyboardLayouts(std::uintptr_t* layouts, std::size_t room) {
    for (std::size_t i = 0; i < world.layouts.size() && i < room; ++i) layouts[i] = world.layouts[i];
    return world.layouts.size();
}
void RequestInputLanguage(Window window, std::uintptr_t layout) {
    const Uncounted fake;
    world.languageRequests.emplace_back(window, layout);
}
void Sleep(unsigned ms) {
    const Uncounted fake;
    Record("sleep " + std::to_string(ms));
    world.now += ms;
    SettleCopy();
    Pump();
}
// A millisecond at a time, so that the run is woken at the very millisecond the clipboard changes, a request
// is answered or another run asks; a change from before the wait wakes it at once, as a posted message does.
Woken Wait(HiddenWindow& window, unsigned ms, const RunGuard* guard) {
    const Uncounted fake;
    const bool yielding = guard != nullptr;
    Record("wait " + std::to_string(ms) + (yielding ? " yielding" : ""));
    const unsigned requests = window.requests;
    for (unsigned long long end = world.now + ms;; ++world.now) {
        SettleCopy();
        Pump();
        if (world.listenerSaw != world.sequence) {
            world.listenerSaw = world.sequence;
            return Woken::Clipboard;
        }
        if (window.requests != requests) return Woken::Message;
        if (yielding && world.now >= world.nextRunAt) {
            world.nextRunAt = ULLONG_MAX;
            return Woken::NextRun;
        }
        if (world.now >= end) return Woken::Time;
    }
}
unsigned long long Milliseconds() { return world.now; }
unsigned long LastInputTime() {
    SettleCopy();
    return static_cast<unsigned long>(world.lastInput);
}
void LoadLayout(const char* id, unsigned flags) {
    const Uncounted fake;
    Record(std::string("layout ") + id + " " + std::to_string(flags));
    // As Windows does: a layout that was not installed is from now on.
    const std::uintptr_t russian = 0x04190419;
    if (std::find(world.layouts.begin(), world.layouts.end(), russian) == world.layouts.end())
        world.layouts.push_back(russian);
}
void CloseClipboard() {
    const Uncounted fake;
    Record("close");
    if (world.anotherCopiesAtClose && ++world.closes == world.anotherCopiesAtClose) world.anotherCopiesAt = world.now;
    world.clipboardOpen = false;
    world.longestOpen = std::max(world.longestOpen, world.now - world.openedAt);
}

void KeybdEvent(unsigned char vk, unsigned char scan, unsigned flags) {
    const Uncounted fake;
    if (vk == 0x2D && !(flags & 2) && world.keyState[0x10] < 0 && world.pasteKeysAt == ULLONG_MAX)
        world.pasteKeysAt = world.now;
    Record("key " + Hex(vk) + " " + Hex(scan) + " " + std::to_string(flags));
    world.lastInput = world.now;
    // The application takes them in order: Ctrl+Insert copies the selection,
    // Shift+Insert pastes over it, the arrows move the caret.
    EnsureDocument();
    if (vk == 0x10 && flags == 0 && world.busyAtPasteKeys && world.now >= world.busyUntil)
        world.busyUntil = world.now + world.busyAtPasteKeys;
    world.queued.push_back(vk);
    world.queuedFlags.push_back(flags);
    TakeKeys();
    if (vk == 0x1B && flags == 0 && world.altEscSwitches) world.focus = world.behind;
}

unsigned ClipboardSequence() {
    const Uncounted fake;
    SettleCopy();
    return world.sequence;
}

unsigned ClipboardChangesHeard(HiddenWindow&) {
    const Uncounted fake;
    SettleCopy();
    return world.changesHeard;
}

bool OpenClipboard(Window owner) {
    const Uncounted fake;
    Record(owner == reinterpret_cast<Window>(0x1234) ? "open" : "open by a stranger");
    if (world.openFailures > 0 && world.opensBeforeFailures == 0) {
        --world.openFailures;
        return false;
    }
    if (world.opensBeforeFailures > 0) --world.opensBeforeFailures;
    if (world.now < world.othersHoldUntil) return false;
    EXPECT_FALSE(world.clipboardOpen) << "opened twice";
    world.clipboardOpen = true;
    world.openedAt = world.now;
    return true;
}

unsigned ClipboardFormat(const char* name) {
    const Uncounted fake;
    auto found = world.formats.emplace(name, 0xC000 + world.formats.size()).first;
    return found->second;
}

std::string FormatName(unsigned format);

// A format's number: registered by name, or a standard one's, written as its number.
unsigned FormatId(const std::string& name) {
    if (world.formats.count(name)) return world.formats[name];
    return name.find_first_not_of("0123456789") == std::string::npos ? static_cast<unsigned>(std::stoul(name)) : 0;
}

const FakeWorld::Mark* MarkOnClipboard(unsigned format) {
    for (const auto& mark : world.clipboardMarks)
        if (FormatId(mark.name) == format) return &mark;
    return nullptr;
}

// The formats on the clipboard in the order it gives them: the text's first.
std::vector<unsigned> FormatsOnClipboard() {
    std::vector<unsigned> formats;
    if (world.unicodeOnClipboard || world.unicodeOffered) formats.push_back(FormatUnicodeText);
    if (world.ansiOnClipboard || world.ansiOffered) formats.push_back(FormatText);
    if (world.clipboardLocale) formats.push_back(FormatLocale);
    for (const auto& mark : world.clipboardMarks) formats.push_back(FormatId(mark.name));
    return formats;
}

std::string Utf16Bytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return bytes + std::string(2, '\0');
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (!unit) break;
        text += unit;
    }
    return text;
}

// Data that the clipboard takes in bytes, as it was put back.
void PutBytes(unsigned format, const std::string& bytes) {
    if (format == FormatUnicodeText || format == FormatText) {
        (format == FormatUnicodeText ? world.clipboardUnicode : world.clipboardAnsi) = FromUtf16Bytes(bytes);
        (format == FormatUnicodeText ? world.unicodeOnClipboard : world.ansiOnClipboard) = true;
    } else if (format == FormatLocale) {
        world.clipboardLocale = static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8;
    } else {
        // As SetClipboardData, in place of what the clipboard held in that format.
        const std::string name = FormatName(format);
        const auto held = std::find_if(world.clipboardMarks.begin(), world.clipboardMarks.end(),
                                       [&](const FakeWorld::Mark& mark) { return mark.name == name; });
        if (held != world.clipboardMarks.end()) *held = {name, true, bytes};
        else world.clipboardMarks.push_back({name, true, bytes});
    }
}

std::string FormatName(unsigned format) {
    for (const auto& named : world.formats)
        if (named.second == format) return named.first;
    return std::to_string(format);
}

bool HasClipboardFormat(unsigned format) {
    const Uncounted fake;
    world.questions.push_back("has " + FormatName(format));
    const std::vector<unsigned> formats = FormatsOnClipboard();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

std::size_t ClipboardFormatCount() { return FormatsOnClipboard().size(); }

unsigned NextClipboardFormat(unsigned format) {
    const std::vector<unsigned> formats = FormatsOnClipboard();
    auto at = format ? std::find(formats.begin(), formats.end(), format) : formats.begin() - 1;
    return at == formats.end() || at + 1 == formats.end() ? 0 : *(at + 1);
}

// Work run within a bound that is still at it when the bound comes is stopped where it stands.
struct Stopped {};

// A format its owner renders on request takes that long the first time it is asked for.
void Render(unsigned format) {
    const auto delay = world.renderDelays.find(FormatName(format));
    if (delay == world.renderDelays.end()) return;
    if (world.now + delay->second > world.boundUntil) {
        world.now = world.boundUntil;
        throw Stopped();
    }
    world.now += delay->second;
    world.renderDelays.erase(delay);
}

ClipboardData LockClipboardData(unsigned format) {
    const Uncounted fake;
    Render(format);
    std::string bytes;
    bool present = true;
    if (format == FormatUnicodeText) {
        present = world.unicodeOnClipboard;
        bytes = Utf16Bytes(world.clipboardUnicode);
    } else if (format == FormatText) {
        present = world.ansiOnClipboard;
        bytes = Utf16Bytes(world.clipboardAnsi);
    } else if (format == FormatLocale) {
        present = world.clipboardLocale != 0;
        bytes = {static_cast<char>(world.clipboardLocale), static_cast<char>(world.clipboardLocale >> 8), 0, 0};
    } else {
        const FakeWorld::Mark* mark = MarkOnClipboard(format);
        present = mark && mark->hasData;
        if (present) bytes = mark->data;
    }
    if (!present) return {nullptr, 0, nullptr};
    world.locked.push_back(bytes);
    ++world.textsLocked;
    return {world.locked.back().data(), world.locked.back().size(), &world};
}

void UnlockClipboardData(const ClipboardData& data) {
    if (data.handle) --world.textsLocked;
}

bool ClipboardDataPasses(unsigned format, bool (*test)(const unsigned char*, std::size_t)) {
    const FakeWorld::Mark* mark = nullptr;
    {
        const Uncounted fake;
        world.questions.push_back("data " + FormatName(format));
        mark = MarkOnClipboard(format);
    }
    // The reader is the converter's own: what it allocates counts.
    return mark && mark->hasData && test(reinterpret_cast<const unsigned char*>(mark->data.data()), mark->data.size());
}

ClipboardText LockClipboardText(unsigned format) {
    const Uncounted fake;
    Record("read " + std::to_string(format));
    if (world.throwsAt == world.calls.back()) {
        if (world.throwsLengthError) throw std::length_error("basic_string::_M_create");
        throw std::bad_alloc();
    }
    const bool present = format == FormatUnicodeText ? world.unicodeOnClipboard : world.ansiOnClipboard;
    if (!present) return {nullptr, 0, nullptr};
    ++world.textsLocked;
    // The fake's CF_TEXT is UTF-16 as well: the code page is the system's business.
    const std::u16string& text = format == FormatUnicodeText ? world.clipboardUnicode : world.clipboardAnsi;
    return {text.data(), text.size(), &world};
}

void UnlockClipboardText(const ClipboardText& text) {
    if (text.handle) --world.textsLocked;
}

std::size_t AnsiTextLength(const ClipboardText& ansi) { return ansi.length; }

void AnsiTextToUnicode(const ClipboardText& ansi, char16_t* out, std::size_t length) {
    std::copy_n(static_cast<const char16_t*>(ansi.units), length, out);
}

unsigned AnsiCodePage() { return world.codePage; }
unsigned InputLocale() { return world.inputLocale; }
unsigned SystemLocale() { return world.systemLocale; }

unsigned LocaleCodePage(unsigned locale) {
    const Uncounted fake;
    const std::map<unsigned, unsigned> codePages = {{0x0419, 1251}, {0x0422, 1251}, {0x0409, 1252}, {0x0407, 1252},
                                                    {0x0804, 936},  {0x0412, 949}};
    const auto found = codePages.find(locale);
    return found == codePages.end() ? 0 : found->second;
}

// A block of the fake's: a format and its units.
struct FakeBlock {
    unsigned format;       // 0: bytes of any format
    std::u16string units;
    std::string bytes = {};
};

Block NewUnicodeBlock(std::size_t units, char16_t*& locked) {
    const Uncounted fake;
    locked = nullptr;
    Record("block 13 " + std::to_string(units));
    if (world.throwsAt == "block 13") throw std::bad_alloc();
    if (world.nullBlock == FormatUnicodeText) return Block();
    auto* block = new FakeBlock{FormatUnicodeText, std::u16string(units, u'?')};
    ++world.blocksLocked;
    locked = &block->units[0];
    return Block(block);
}

void UnlockBlock(const Block&) { --world.blocksLocked; }

void FreeBlock(BlockHandle block) {
    const Uncounted fake;
    Record("free");
    delete static_cast<FakeBlock*>(block);
}

Block NewAnsiBlock(const Block& unicode, std::size_t units, unsigned ansiFlags) {
    const Uncounted fake;
    Record("block 1 " + std::to_string(units));
    if (world.throwsAt == "block 1") throw std::bad_alloc();
    world.ansiFlags = ansiFlags;
    if (world.nullBlock == FormatText) return Block();
    return Block(new FakeBlock{FormatText, static_cast<FakeBlock*>(unicode.handle())->units.substr(0, units)});
}

Block NewLocaleBlock(unsigned locale) {
    const Uncounted fake;
    Record("block 16");
    return Block(new FakeBlock{FormatLocale, std::u16string(1, static_cast<char16_t>(locale))});
}

// A block of one byte, for a format of its own.
Block NewByteBlock(unsigned char value) {
    const Uncounted fake;
    if (world.nullBlock == 0xB) return Block();
    return Block(new FakeBlock{0, u"", std::string(1, static_cast<char>(value))});
}

Block NewDataBlock(const void* bytes, std::size_t size) {
    const Uncounted fake;
    return Block(new FakeBlock{0, u"", std::string(static_cast<const char*>(bytes), size)});
}

// Pictures are bytes to the fake, as a format's data.
Picture CopyPicture(unsigned format) {
    const Uncounted fake;
    Render(format);
    const FakeWorld::Mark* mark = MarkOnClipboard(format);
    if (!mark || !mark->hasData) return nullptr;
    Record("copy picture " + std::to_string(format));
    return new FakeBlock{0, u"", mark->data};
}
std::size_t PictureBytes(unsigned, Picture picture) { return static_cast<FakeBlock*>(picture)->bytes.size(); }
void PlacePicture(unsigned format, Picture picture) {
    const Uncounted fake;
    PutBytes(format, static_cast<FakeBlock*>(picture)->bytes);
    delete static_cast<FakeBlock*>(picture);
}
void FreePicture(unsigned, Picture picture) {
    const Uncounted fake;
    delete static_cast<FakeBlock*>(picture);
}

void LeaveNote(Window window, std::size_t first, const std::uint32_t* values, std::size_t count) {
    const Uncounted fake;
    for (std::size_t i = 0; i < count; ++i) world.notes[window][first + i] = values[i];
    world.noteNumbersLeft += count;
}
// As RemovePropW does, a number at a time: a window keeps what is not taken.
void TakeNote(Window window, std::size_t first, std::uint32_t* values, std::size_t count) {
    const Uncounted fake;
    const auto found = world.notes.find(window);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = 0;
        if (found == world.notes.end() || !found->second.count(first + i)) continue;
        values[i] = found->second[first + i];
        found->second.erase(first + i);
    }
    if (found != world.notes.end() && found->second.empty()) world.notes.erase(found);
    world.noteNumbersTaken += count;
}

bool RunWithin(void (*work)(void*), void (*abandon)(void*), void* context, unsigned milliseconds) {
    world.boundUntil = world.now + milliseconds;
    try {
        work(context);
    } catch (const Stopped&) {
        // The work goes on by itself, then ends: what it holds is let go, what it kept freed.
        world.boundUntil = ULLONG_MAX;
        world.clipboardOpen = false;
        world.longestOpen = std::max(world.longestOpen, world.now - world.openedAt);
        abandon(context);
        return false;
    }
    world.boundUntil = ULLONG_MAX;
    return true;
}

void* Allocate(std::size_t size) {
    const Uncounted fake;
    return std::malloc(size ? size : 1);
}
void Free(void* memory) { std::free(memory); }

bool EmptyClipboard() {
    const Uncounted fake;
    Record("empty");
    world.emptiedAt = world.now;
    world.unicodeOnClipboard = world.ansiOnClipboard = world.unicodeOffered = world.ansiOffered = false;
    world.clipboardMarks.clear();
    world.clipboardLocale = 0;
    world.owner = reinterpret_cast<Window>(0x1234);
    ++world.sequence;
    ++world.changesHeard;
    return true;
}

bool OfferClipboardFormat(unsigned format) {
    const Uncounted fake;
    Record("offer " + std::to_string(format));
    if (format == world.refusedFormat) return world.refusedFormat = 0, false;
    (format == FormatUnicodeText ? world.unicodeOffered : world.ansiOffered) = true;
    return true;
}

// The application answers once it takes keys again.
bool AnswersAtOnce(Window) { return world.now >= world.busyUntil; }

Window ClipboardOwner() { return world.owner; }
unsigned long ClipboardOpenerProcess() {
    return world.now < world.othersHoldUntil && !world.holderHasNoWindow ? 900 : world.opener;
}
// The application's windows are of process 500; the user's earlier copy came from 777, another program's is 888.
unsigned long WindowProcess(Window window) {
    if (window == reinterpret_cast<Window>(0x777)) return 777;
    if (window == reinterpret_cast<Window>(0x888)) return 888;
    return 500;
}

bool SetClipboardData(unsigned format, Block&& block) {
    const Uncounted fake;
    Record("set " + std::to_string(format));
    // The fake puts its data on the clipboard, or drops it where the clipboard refuses it.
    auto* data = static_cast<FakeBlock*>(block.Release());
    if (format == world.refusedFormat) {
        world.refusedFormat = 0;
        delete data;
        return false;
    }
    if (data->format == 0) {
        PutBytes(format, data->bytes);
        delete data;
        return true;
    }
    EXPECT_EQ(data->format, format);
    if (format == FormatLocale) {
        world.clipboardLocale = data->units[0];
        delete data;
        return true;
    }
    // Up to the NUL, which must end the block.
    EXPECT_EQ(data->units.back(), u'\0');
    (format == FormatUnicodeText ? world.clipboardUnicode : world.clipboardAnsi) = data->units.c_str();
    (format == FormatUnicodeText ? world.unicodeOnClipboard : world.ansiOnClipboard) = true;
    delete data;
    return true;
}

}  // namespace os
