// The converter's run against a recording fake of its Win32 calls: the exact
// sequence of calls, values and sleeps for each mode and failure path. The fake
// plays the foreground application: it answers Ctrl+Insert by copying its
// selection, after a delay counted on a clock that only the run's sleeps move.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform.h"
#include "bounds.h"
#include "run.h"
#include "textconv.h"
#include "webdata.h"

namespace {

struct FakeWorld {
    std::vector<std::string> calls;
    unsigned long long now = 0;
    unsigned sequence = 7;
    // The application.
    bool hasSelection = true;
    std::u16string selection;
    enum class Copies { Unicode, AnsiOnly, NoText } copiesAs = Copies::Unicode;
    // Formats of its own that the application's copy puts beside the text: name
    // and data; a mark without data is offered for rendering on request.
    struct Mark {
        std::string name;
        bool hasData;
        std::string data;
    };
    std::vector<Mark> copyMarks;
    unsigned copyDelay = 0;  // ms after it takes the copy keys until the clipboard changes
    std::vector<unsigned> copyDelays;  // ... for its first copies, one by one, where they differ
    unsigned long long busyUntil = 0;  // it takes no key from its queue before then
    // Its text, all of it the selection (or, without one, the caret at its end),
    // from the moment the first key arrives; the selection runs from `anchor` to
    // `caret`, the end that moves.
    std::u16string document;
    std::size_t anchor = 0, caret = 0;
    std::size_t caretAt = std::u16string::npos;  // where the caret stands without a selection
    bool documentReady = false;
    bool wordsStopAtPunctuation = false;  // Ctrl+Left stops after , . ; and the like
    bool wordLeftGoesHome = false;        // ... or goes to the start of the line
    bool ignoresCopyKeys = false;         // Ctrl+Insert does nothing (it copies with Ctrl+C alone)
    std::vector<int> failingCopies;       // which of its copies (1 the first) fail: the clipboard held elsewhere
    unsigned heldAfterFailedCopy = 0;     // ms the program that held it (a monitor reading) has it open still
    bool userLeavesAsCopyFails = false;   // the user clicks into another window while it is held still
    unsigned long long othersHoldUntil = 0;  // until then another program has it open: copies and opens fail
    bool holderHasNoWindow = false;       // ... opened for no window: no opener's process is told
    bool holderCopies = false;            // ... and places «NEW» as it lets go (it had it open to copy)
    unsigned copyChanges = 1;             // how much each copy moves the clipboard's sequence number
    bool setsIntoHeld = false;            // a failing copy sets its text all the same, with one change (Wine's edit)
    int failingPastes = 0;                // how many of its pastes fail so
    bool anotherCopiesAsAPasteFails = false;  // the program that held the clipboard then places «NEW» on it
    std::u16string completion;            // what it adds after a paste, selected, as an edit box's completion does
    bool rightCollapses = false;          // Right with a selection goes to its end, as browsers have it
    bool caretShownLate = false;          // the caret it shows is not yet where it stands
    unsigned pairSteps = 1;               // arrow presses it takes over a surrogate pair
    bool stepsOverGroups = false;         // ... and one over a character with the marks that join it
    unsigned copyLag = 0;                 // ms it is busy copying a selection, taking no key meanwhile
    unsigned busyCopies = 0;              // its copies come out in order, none before this many ms after the first
    unsigned long long firstCopyKeysAt = 0;  // 1 + when it took the first copy keys
    // With nothing selected, the copy keys copy the caret's line, with these marks.
    bool copiesLines = false;
    std::vector<Mark> lineMarks;
    std::vector<unsigned char> queued;     // keys sent, not yet taken: virtual key, then flags
    std::vector<unsigned> queuedFlags;
    short keyState[256] = {};             // its thread's: 0x8000 down, 1 toggled
    struct PendingCopy {
        unsigned long long at;
        std::u16string text;
        std::vector<Mark> marks;
        unsigned changes = 1;
    };
    std::vector<PendingCopy> copies;
    int keysSeen = 0;
    int copyKeysTaken = 0;
    unsigned long long pasteKeysAt = ULLONG_MAX;  // when the first paste keys went out
    // The clipboard.
    bool unicodeOnClipboard = false, ansiOnClipboard = false;
    std::u16string clipboardUnicode, clipboardAnsi;
    std::vector<Mark> clipboardMarks;  // formats beside the text; a standard one named by its number
    bool unicodeOffered = false, ansiOffered = false;  // offered by the run, to be rendered when asked for
    os::Renderer renderer = nullptr;
    void* rendererContext = nullptr;
    os::Window owner = nullptr;        // the clipboard's owner
    unsigned long opener = 0;          // the process that has it open
    // The paste: read that long after the application takes the paste keys; it
    // waits for the text offered to be rendered by the run, when the run pumps.
    unsigned pasteReadDelay = 0;
    bool pastesWithoutWindow = false;  // it opens the clipboard with no window of its own
    bool pasteWaiting = false;
    unsigned long long pasteReadAt = 0;
    bool pastesAnything = true;        // false: the paste keys do nothing (a program that ignores them)
    // A clipboard monitor in another process, which reads each change as it comes.
    // One that honours the mark looks for it when it reads, or only when it learns of the change (LooksAtOnce).
    enum class Monitor { None, HonoursMarks, LooksAtOnce, IgnoresMarks } monitor = Monitor::None;
    unsigned monitorSaw = 0;
    bool monitorToRead = false, monitorSawMark = false;
    unsigned monitorDelay = 0;  // ms after it learns of a change until it reads
    unsigned long long monitorReadAt = 0;
    int monitorReads = 0;  // of the text the run offered
    std::u16string monitorGot;
    unsigned long long userCopiesAt = ULLONG_MAX;  // the user copies something else then, with keys
    // Another program (a clipboard manager, a password manager clearing its entry) places «NEW» then.
    unsigned long long anotherCopiesAt = ULLONG_MAX;
    int anotherCopiesAtClose = 0;  // ... or as the run closes the clipboard for the Nth time (1: the keeping's)
    int closes = 0;
    bool copyFailsWhileHeld = false;  // the application's copy fails where the clipboard is held open
    unsigned long long userMovesMouseAt = ULLONG_MAX;  // the user's hand moves the mouse then, no button
    unsigned long long lastInput = 0;              // when the last key was pressed, by anyone
    int openFailures = 0;  // how many OpenClipboard calls fail
    std::size_t wrapsAt = 0;  // the control wraps lines this many characters long on the screen
    bool insertToggleHidden = false;  // its input state never shows Insert's toggle flip
    std::map<std::string, unsigned> renderDelays;  // formats their owner renders on request, that many ms late
    unsigned long long boundUntil = ULLONG_MAX;     // when work run within a bound is stopped
    unsigned long long openedAt = 0, longestOpen = 0;  // how long the run held the clipboard open, at most
    int opensBeforeFailures = 0;  // ... after this many have succeeded
    bool clipboardOpen = false;
    std::u16string pasted;
    bool pastedSomething = false;
    // The platform.
    bool guardHeld = false;      // another run holds the guard
    unsigned long long nextRunAt = ULLONG_MAX;  // another run asks for the guard then
    os::Handover handed = {}, handing = {};     // what a run that gave way handed over, and what this one hands
    bool gaveWay = false;
    unsigned listenerSaw = 7;    // the sequence number our window was last told of
    int renders = 0;             // requests to render the run's window answered
    unsigned long long guardReleasedAt = ULLONG_MAX;
    bool noWindow = false;       // no hidden window can be made
    unsigned inputLocale = 0x0419, systemLocale = 0x0419;  // this thread's input language, the system's locale
    unsigned clipboardLocale = 0;  // CF_LOCALE, once placed
    unsigned codePage = 1251;    // GetACP
    unsigned ansiFlags = 0xFFFF; // what the CF_TEXT block was converted with
    unsigned nullBlock = 0;      // the format whose block cannot be made
    unsigned refusedFormat = 0;  // the format the clipboard does not take, once
    std::string throwsAt;        // the call that runs out of memory
    bool throwsLengthError = false;  // ... or finds a text too long for a string
    std::map<std::string, unsigned> formats;  // registered by name
    // The foreground window and its focused control, which shows no caret unless
    // a test gives it one; from focusChangesAt on, and until focusReturnsAt, the
    // other ones. Alt+Esc brings the one behind to the front.
    unsigned long long focusChangesAt = ULLONG_MAX, focusReturnsAt = ULLONG_MAX;
    os::KeyboardFocus focus = {reinterpret_cast<os::Window>(0x100), reinterpret_cast<os::Window>(0x101), nullptr};
    os::KeyboardFocus changedFocus = {reinterpret_cast<os::Window>(0x200), reinterpret_cast<os::Window>(0x201), nullptr};
    bool altEscSwitches = true;
    os::KeyboardFocus behind = {reinterpret_cast<os::Window>(0x300), reinterpret_cast<os::Window>(0x301), nullptr};
    bool attachable = false;  // its input state can be shared
    bool attached = false;
    bool detachedWithKeysQueued = false;
    unsigned busyAtPasteKeys = 0;  // ms it is busy once the paste keys come, before it takes them
    std::vector<std::uintptr_t> layouts;  // installed keyboard layouts
    std::string controlClass;             // the focused control's window class
    long selections = 1;                  // how many selections a Scintilla control says it has
    bool rectangle = false;               // ... and whether they are the lines of a rectangle
    unsigned long long keyDownUntil[256] = {};  // keys held down by the user until then
    std::vector<std::pair<os::Window, std::uintptr_t>> languageRequests;
    std::map<os::Window, std::vector<std::uint32_t>> notes;  // left on windows, as their properties
    // Questions the run asks without acting: focus and format queries, in order.
    std::vector<std::string> questions;
    int textsLocked = 0, blocksLocked = 0;  // locked and not unlocked again
    std::deque<std::string> locked;         // the data of the formats locked
};

FakeWorld world;

// Heap allocations made while `counting` is on. The fake's own, standing in for
// the system (whose blocks come from GlobalAlloc, not from this heap), are not counted.
bool counting = false;
int allocations = 0;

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

void TakeKeys();

// The clipboard has the text the paste reads once it is there, rendered or not.
bool TextThere() { return world.unicodeOnClipboard || (world.ansiOnClipboard && !world.unicodeOffered); }

// Only while the run handles sent messages (`pumping`) can it render what it offered.
void ReadPaste(bool pumping) {
    if (!world.pasteWaiting || world.now < world.pasteReadAt) return;
    if (!TextThere()) {
        if (!world.unicodeOffered || !world.renderer || !pumping) return;  // it waits on, for the run to render
        world.opener = world.pastesWithoutWindow ? 0 : 500;  // the application's process
        world.renderer(world.rendererContext, os::FormatUnicodeText);
        ++world.renders;
        world.opener = 0;
    }
    world.pasteWaiting = false;
    world.busyUntil = 0;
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
            if (!TextThere() && world.renderer) {
                ++world.monitorReads;  // of the converted text
                world.opener = 700;
                world.renderer(world.rendererContext, os::FormatUnicodeText);
        ++world.renders;
                world.opener = 0;
                world.monitorGot = world.clipboardUnicode;
            }
        }
    }
    ReadPaste(true);
    TakeKeys();
}

// The application takes the keys in its queue one after another, unless it is busy.
void TakeKeys() {
    while (!world.queued.empty() && world.now >= world.busyUntil) {
        const unsigned char vk = world.queued.front();
        const bool down = !(world.queuedFlags.front() & 2);
        world.queued.erase(world.queued.begin());
        world.queuedFlags.erase(world.queuedFlags.begin());
        short& state = world.keyState[vk];
        state = static_cast<short>(down ? (state | 0x8000) ^ 1 : state & 1);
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
            // It asks for the text, and waits (taking no key) until the clipboard has it.
            world.pasteWaiting = true;
            world.pasteReadAt = world.now + world.pasteReadDelay;
            world.busyUntil = ULLONG_MAX;
            ReadPaste(false);
            if (world.pasteWaiting) return;
        }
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
        if (copy.changes == world.copyChanges) world.owner = reinterpret_cast<os::Window>(0x101);
        world.sequence += copy.changes;
    }
    if (another) {
        world.anotherCopiesAt = ULLONG_MAX;
        world.unicodeOnClipboard = true;
        world.unicodeOffered = world.ansiOffered = world.ansiOnClipboard = false;
        world.clipboardUnicode = u"NEW";
        world.clipboardMarks.clear();
        world.clipboardLocale = 0;
        world.owner = reinterpret_cast<os::Window>(0x888);
        ++world.sequence;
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

bool TakeRunGuard(Handover& handed) {
    const Uncounted fake;
    Record("guard");
    handed = world.handed;
    return !world.guardHeld;
}
void ReleaseRunGuard(const Handover* handing) {
    world.guardReleasedAt = world.now;
    world.gaveWay = handing != nullptr;
    if (handing) world.handing = *handing;
}

Window CreateHiddenWindow(Renderer render, void* context) {
    const Uncounted fake;
    Record("window");
    world.renderer = render;
    world.rendererContext = context;
    return world.noWindow ? nullptr : reinterpret_cast<Window>(0x1234);
}
void DestroyWindow(Window window) {
    const Uncounted fake;
    Record("destroy");
    EXPECT_FALSE(world.clipboardOpen) << "the run ends with the clipboard open";
    // Windows asks the owner that goes for what it offered only.
    if (world.owner == window && (world.unicodeOffered || world.ansiOffered)) {
        world.renderer(world.rendererContext, 0);
        EXPECT_FALSE((world.unicodeOffered && !world.unicodeOnClipboard)) << "the converted text went with the window";
    }
    world.renderer = nullptr;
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
    return 0;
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
Woken Wait(unsigned ms, bool yielding) {
    const Uncounted fake;
    Record("wait " + std::to_string(ms) + (yielding ? " yielding" : ""));
    const int renders = world.renders;
    for (unsigned long long end = world.now + ms;; ++world.now) {
        SettleCopy();
        Pump();
        if (world.listenerSaw != world.sequence) {
            world.listenerSaw = world.sequence;
            return Woken::Clipboard;
        }
        if (world.renders != renders) return Woken::Message;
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
        world.clipboardMarks.push_back({FormatName(format), true, bytes});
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
    if (world.nullBlock == FormatUnicodeText) return nullptr;
    auto* block = new FakeBlock{FormatUnicodeText, std::u16string(units, u'?')};
    ++world.blocksLocked;
    locked = &block->units[0];
    return block;
}

void UnlockBlock(Block) { --world.blocksLocked; }

void FreeBlock(Block block) {
    const Uncounted fake;
    Record("free");
    delete static_cast<FakeBlock*>(block);
}

Block NewAnsiBlock(Block unicode, std::size_t units, unsigned ansiFlags) {
    const Uncounted fake;
    Record("block 1 " + std::to_string(units));
    if (world.throwsAt == "block 1") throw std::bad_alloc();
    world.ansiFlags = ansiFlags;
    if (world.nullBlock == FormatText) return nullptr;
    return new FakeBlock{FormatText, static_cast<FakeBlock*>(unicode)->units.substr(0, units)};
}

Block NewLocaleBlock(unsigned locale) {
    const Uncounted fake;
    Record("block 16");
    return new FakeBlock{FormatLocale, std::u16string(1, static_cast<char16_t>(locale))};
}

// A block of one byte, for a format of its own.
Block NewByteBlock(unsigned char value) {
    const Uncounted fake;
    if (world.nullBlock == 0xB) return nullptr;
    return new FakeBlock{0, u"", std::string(1, static_cast<char>(value))};
}

Block NewDataBlock(const void* bytes, std::size_t size) {
    const Uncounted fake;
    return new FakeBlock{0, u"", std::string(static_cast<const char*>(bytes), size)};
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

void LeaveNote(Window window, const std::uint32_t* values, std::size_t count) {
    const Uncounted fake;
    world.notes[window].assign(values, values + count);
}
bool TakeNote(Window window, std::uint32_t* values, std::size_t count) {
    const Uncounted fake;
    const auto found = world.notes.find(window);
    const bool there = found != world.notes.end() && found->second.size() == count;
    for (std::size_t i = 0; i < count; ++i) values[i] = there ? found->second[i] : 0;
    if (found != world.notes.end()) world.notes.erase(found);
    return there;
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
    world.unicodeOnClipboard = world.ansiOnClipboard = world.unicodeOffered = world.ansiOffered = false;
    world.clipboardMarks.clear();
    world.clipboardLocale = 0;
    world.owner = reinterpret_cast<Window>(0x1234);
    ++world.sequence;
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

bool SetClipboardData(unsigned format, Block block) {
    const Uncounted fake;
    Record("set " + std::to_string(format));
    auto* data = static_cast<FakeBlock*>(block);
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
                               "empty", "set 13", "set 1", "close"},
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
                           "set 13", "set 1", "close"},
                          ShiftInsert, {"destroy"}});
    EXPECT_EQ(world.calls, expected);
    EXPECT_EQ(world.pasted, u"Привет");
}

TEST_F(ConverterRun, NothingSelectedLeavesClipboardAndDocumentAlone) {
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

TEST_F(ConverterRun, WaitsForASlowApplication) {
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

TEST_F(ConverterRun, ClipboardHeldByAnotherProgram) {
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

TEST_F(ConverterRun, ClipboardFreedWhileWaiting) {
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

TEST_F(ConverterRun, AnyExceptionEndsTheRunLikeOutOfMemory) {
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

const std::string WebData = "Chromium Web Custom MIME Data Format";
const std::string VisualStudioTag = "VisualStudioEditorOperationsLineCutCopyClipboardTag";
// From the copy seen to the clipboard closed, for a six-unit selection converted and placed.
const std::vector<std::string> ConvertsSixUnits = {"sleep 50", "open",  "sleep 100", "read 13", "block 13 7",
                                                   "block 1 7", "empty", "set 13",    "set 1",   "close"};

TEST_F(ConverterRun, AWholeLineCopyIsNeitherConvertedNorPasted) {
    // Nothing selected, and the editor copied the line the caret is on, saying so.
    struct Case {
        const char* what;
        FakeWorld::Mark mark;
    };
    const Case cases[] = {
        {"Scintilla's mark, no data", {"MSDEVLineSelect", false, ""}},
        {"Scintilla's mark with data", {"MSDEVLineSelect", true, std::string(1, '\0')}},
        {"Visual Studio's mark, no data", {"VisualStudioEditorOperationsLineCutCopyClipboardTag", false, ""}},
        {"VS Code's metadata as web data",
         {WebData, true,
          webdata::Pickle({{"text/plain", "ghbdtn vbh\r\n"}, {"vscode-editor-data", webdata::EditorData(true)}})}},
        {"VS Code's metadata registered directly", {"vscode-editor-data", true, webdata::EditorData(true)}},
        {"VS Code's metadata as UTF-16", {"vscode-editor-data", true, webdata::Utf16(webdata::EditorData(true))}},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn vbh\r\n";
        world.copyMarks = {c.mark};
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        // Both line marks stand on Scintilla's line-mode selections too: how many lines were copied tells.
        const bool readsText = c.mark.name == "MSDEVLineSelect" || c.mark.name == VisualStudioTag;
        auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100"},
                              readsText ? std::vector<std::string>{"read 13"} : std::vector<std::string>{},
                              {"close", "destroy"}});
        EXPECT_EQ(world.calls, expected) << c.what;
        EXPECT_FALSE(world.pastedSomething) << c.what;
        // The clipboard keeps the editor's copy, marks and all.
        EXPECT_EQ(world.clipboardUnicode, u"ghbdtn vbh\r\n") << c.what;
        ASSERT_EQ(world.clipboardMarks.size(), 1u) << c.what;
        EXPECT_EQ(world.clipboardMarks[0].name, c.mark.name) << c.what;
    }
}

TEST_F(ConverterRun, ScintillaLineModeSelectionsOfManyLinesConvert) {
    // Selected in line mode, Scintilla's copy carries both its line marks, as
    // its copy of the caret's line does: that copy is one line with its break,
    // while a line-mode selection, of one line or many, ends with the last
    // line's last character. Whichever of the marks is there.
    struct Case {
        std::u16string copied;
        bool converts;
    };
    const Case cases[] = {
        {u"ghbdtn\r\nvbh", true},     {u"ghbdtn\nvbh", true},      {u"ghbdtn\rvbh", true},
        {u"ghbdtn vbh", true},         {u"ghbdtn\r\nvbh\r\n", true}, {u"\r\n", false},
        {u"ghbdtn vbh\r\n", false},    {u"ghbdtn vbh\n", false},    {u"ghbdtn vbh\r", false},
    };
    const FakeWorld::Mark lineMark = {"MSDEVLineSelect", false, ""}, tag = {VisualStudioTag, false, ""};
    for (const auto& marks : {std::vector<FakeWorld::Mark>{lineMark, tag}, {lineMark}, {tag}}) {
        for (const Case& c : cases) {
            world = FakeWorld();
            world.selection = c.copied;
            world.copyMarks = marks;
            EXPECT_EQ(RunConverter("2"), 0);
            EXPECT_EQ(world.pastedSomething, c.converts) << ::testing::PrintToString(c.copied) << marks.size();
            EXPECT_EQ(world.textsLocked, 0);
            if (c.converts) {
                EXPECT_EQ(world.pasted, textconv::SwapLayout(c.copied));
            }
        }
    }
}

TEST_F(ConverterRun, CopiesThatAreNoWholeLineConvertAsUsual) {
    // A real selection copied with metadata that says so, a mark that carries
    // no data where data is what counts, and web data that is cut short or garbage.
    const std::string whole = webdata::Pickle({{"vscode-editor-data", webdata::EditorData(true)}});
    struct Case {
        const char* what;
        std::vector<FakeWorld::Mark> marks;
    };
    const Case cases[] = {
        {"VS Code's metadata saying false",
         {{WebData, true, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(false)}})}}},
        {"metadata saying false, registered directly", {{"vscode-editor-data", true, webdata::EditorData(false)}}},
        {"web data without the metadata",
         {{WebData, true, webdata::Pickle({{"text/html", webdata::EditorData(true)}})}}},
        {"web data offered without data", {{WebData, false, ""}}},
        {"web data cut short", {{WebData, true, whole.substr(0, whole.size() - 8)}}},
        {"web data of garbage", {{WebData, true, std::string(40, '\xFF')}}},
        {"an unrelated format", {{"HTML Format", true, "isFromEmptySelection"}}},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        world.copyMarks = c.marks;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.calls, Join({Start, CtrlInsert, ConvertsSixUnits, ShiftInsert, {"destroy"}})) << c.what;
        EXPECT_EQ(world.pasted, u"привет") << c.what;
    }
    // The marks are asked after the clipboard is opened: both marks by presence, the metadata by its data.
    // (The focus last: where the caret stands after the paste, for the note a second press reads.)
    EXPECT_EQ(world.questions,
              (std::vector<std::string>{"focus", "focus", "has MSDEVLineSelect", "has " + VisualStudioTag, "data " + WebData,
                                        "data vscode-editor-data", "data " + WebData, "data vscode-editor-data",
                                        "has MSDEVColumnSelect", "data Borland IDE Block Type", "focus", "focus"}));
}

TEST_F(ConverterRun, ARectangleGoesBackWithItsColumnMarks) {
    // Scintilla copies a rectangle as its lines, each with its line break, and
    // marks it so; it pastes text so marked line by line, one below the other.
    const FakeWorld::Mark columns = {"MSDEVColumnSelect", false, ""}, borland = {"Borland IDE Block Type", true, "\x02"};
    struct Case {
        const char* what;
        std::vector<FakeWorld::Mark> marks;
        bool rectangle;
    };
    const Case cases[] = {
        {"Scintilla's marks", {columns, borland}, true},
        {"Visual Studio's mark", {columns}, true},
        {"Borland's mark", {borland}, true},
        {"Borland's mark of a stream", {{"Borland IDE Block Type", true, "\x01"}}, false},
        {"no mark", {}, false},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghb\r\nvbh\r\n";
        world.copyMarks = c.marks;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.pasted, u"при\r\nмир\r\n") << c.what;
        std::vector<std::string> placed;
        for (const auto& mark : world.clipboardMarks) placed.push_back(mark.name + "=" + mark.data);
        const std::vector<std::string> expected = {"MSDEVColumnSelect=" + std::string(1, '\0'), "Borland IDE Block Type=\x02"};
        EXPECT_EQ(placed, c.rectangle ? expected : std::vector<std::string>{}) << c.what;
    }
    // Without its marks a rectangle would be pasted whole into every line: where they cannot be made, nothing is placed.
    world = FakeWorld();
    world.selection = u"ghb\r\nvbh\r\n";
    world.copyMarks = {columns, borland};
    world.nullBlock = 0xB;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.clipboardUnicode, u"ghb\r\nvbh\r\n");
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "empty"), 0);
}

TEST_F(ConverterRun, ThePasteGoesOnlyWhereTheCopyCameFrom) {
    // The focus is read when the copy keys go out (200 ms), when the copy is seen
    // (250 ms) and just before the paste, with the clipboard held until 350 ms: a
    // paste goes out only when all three agree.
    struct Case {
        const char* what;
        unsigned long long focusChangesAt, focusReturnsAt;
        os::KeyboardFocus changedFocus;
        unsigned copyDelay;
        bool pastes;
    };
    const os::KeyboardFocus otherWindow = {reinterpret_cast<os::Window>(0x200), reinterpret_cast<os::Window>(0x201), nullptr};
    const os::KeyboardFocus otherField = {reinterpret_cast<os::Window>(0x100), reinterpret_cast<os::Window>(0x102), nullptr};
    const Case cases[] = {
        {"another window in front during the run", 300, ULLONG_MAX, otherWindow, 0, false},
        {"another field of the same window", 300, ULLONG_MAX, otherField, 0, false},
        {"another window in front just after the copy was seen", 251, ULLONG_MAX, otherWindow, 0, false},
        {"the window changed before the copy was seen", 250, ULLONG_MAX, otherWindow, 0, false},
        {"another window in front only when the copy keys went out", 0, 201, otherWindow, 0, false},
        {"another window in front only when the copy was seen", 250, 251, otherWindow, 0, false},
        {"another window in front only at the paste", 350, ULLONG_MAX, otherWindow, 0, false},
        // A slow editor answers after 400 ms; the user has clicked into another one before it does.
        {"a click elsewhere before a slow copy", 300, ULLONG_MAX, otherWindow, 400, false},
        {"nothing changed", ULLONG_MAX, ULLONG_MAX, otherWindow, 0, true},
        {"nothing changed, a slow copy", ULLONG_MAX, ULLONG_MAX, otherWindow, 400, true},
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

TEST_F(ConverterRun, WithoutArgumentTheCopyKeysWaitForAnotherWindowInFront) {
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

TEST_F(ConverterRun, WithoutItsWindowTheRunSendsNothing) {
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

TEST_F(ConverterRun, UnicodeTextFirstAndTheLocaleOfTheAnsiText) {
    // The most descriptive format first. Windows stamps the text with the run's
    // Russian input language; where the ANSI code page is another, the
    // system's locale says which code page made CF_TEXT.
    struct Case {
        unsigned inputLocale, systemLocale, codePage, placedLocale;
    };
    const Case cases[] = {
        {0x0419, 0x0419, 1251, 0},       // Russian Windows: the stamp is right
        {0x0419, 0x0422, 1251, 0},       // Ukrainian: the same code page
        {0x0419, 0x0409, 1252, 0x0409},  // English Windows, Russian input
        {0x0409, 0x0409, 1252, 0},       // no Russian layout to load: the stamp is right
        {0x0419, 0x0804, 936, 0x0804},   // Chinese
        {0x0419, 0x0409, 65001, 0},      // the UTF-8 code page: no locale says it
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

TEST_F(ConverterRun, ARunOverALargeTextAllocatesNothingButItsTwoBlocks) {
    // 4 Mi units of Russian and English text, with characters outside the code page.
    std::u16string large;
    const std::u16string line = u"Ghbdtn, vbh! Руддщ, world. \U0001F600 2024\r\n";
    while (large.size() < (4u << 20)) large += line;
    struct Case {
        const char* what;
        const char* argument;
        FakeWorld::Copies copiesAs;
        std::vector<FakeWorld::Mark> marks;
        bool converts;
    };
    const Case cases[] = {
        {"layout", "2", FakeWorld::Copies::Unicode, {}, true},
        {"case", "1", FakeWorld::Copies::Unicode, {}, true},
        {"ANSI text only", "2", FakeWorld::Copies::AnsiOnly, {}, true},
        {"a whole line", "2", FakeWorld::Copies::Unicode,
         {{WebData, true, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(true)}})}}, false},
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

TEST_F(ConverterRun, AnsiTextThatWouldNotChangeIsLeftAlone) {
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

// The word before the caret, when nothing is selected.

const os::Window Caret = reinterpret_cast<os::Window>(0x101);
// The wait for the grace after the copy keys were taken, seen taken at the first look.
const std::vector<std::string> GraceWait = {"wait " + std::to_string(CopyGraceMilliseconds)};
const std::vector<std::string> WordLeft = {"key 11 1D 0", "key 10 2A 0", "key 25 4B 1",
                                           "key 25 4B 3", "key 10 2A 2", "key 11 1D 2"};

// Ctrl+Shift+Left, `count` times.
std::vector<std::string> WordLefts(int count) {
    std::vector<std::string> keys = {"key 11 1D 0", "key 10 2A 0"};
    for (int i = 0; i < count; ++i) keys.insert(keys.end(), {"key 25 4B 1", "key 25 4B 3"});
    keys.insert(keys.end(), {"key 10 2A 2", "key 11 1D 2"});
    return keys;
}

std::vector<std::string> ShiftArrows(const char* arrow, int count) {
    std::vector<std::string> keys = {"key 10 2A 0"};
    for (int i = 0; i < count; ++i) keys.insert(keys.end(), {std::string("key ") + arrow + " 1", std::string("key ") + arrow + " 3"});
    keys.push_back("key 10 2A 2");
    return keys;
}
const std::vector<std::string> ShiftLeft = ShiftArrows("25 4B", 1);

// An editor with its caret at the end of `text` (or at `caretAt`) and nothing
// selected, whose input state the run can share, showing a caret.
void TypedInto(const std::u16string& text, std::size_t caretAt = std::u16string::npos) {
    world = FakeWorld();
    world.selection = text;
    world.hasSelection = false;
    world.caretAt = caretAt;
    world.attachable = true;
    world.focus.caret = Caret;
}

// The application with `text` all selected, its input state to be shared.
void SelectedIn(const std::u16string& text) {
    world = FakeWorld();
    world.selection = text;
    world.attachable = true;
}

bool NothingSelected() { return world.anchor == world.caret; }

// Presses of Right without Shift: a selection let go without knowing how far.
int LoneRights(const std::vector<std::string>& calls) {
    int count = 0;
    bool shift = false;
    for (const std::string& call : calls) {
        if (call == "key 10 2A 0" || call == "key 10 2A 2") shift = call.back() == '0';
        if (call == "key 27 4D 1" && !shift) ++count;
    }
    return count;
}

// Presses of Left with Ctrl down.
int WordLeftPresses(const std::vector<std::string>& calls) {
    int count = 0;
    bool ctrl = false;
    for (const std::string& call : calls) {
        if (call == "key 11 1D 0" || call == "key 11 1D 2") ctrl = call.back() == '0';
        if (call == "key 25 4B 1" && ctrl) ++count;
    }
    return count;
}

std::u16string Repeated(const std::u16string& text, int times) {
    std::u16string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// «a,» six hundred times: a word of 1,200 units, which a program that stops at punctuation takes for many.
std::u16string LongWordOfStops() {
    std::u16string word;
    for (int i = 0; i < 600; ++i) word += u"a,";
    return word;
}

int Occurrences(const std::vector<std::string>& calls, const std::vector<std::string>& run) {
    int count = 0;
    for (auto at = calls.begin(); (at = std::search(at, calls.end(), run.begin(), run.end())) != calls.end(); ++at) ++count;
    return count;
}

TEST_F(ConverterRun, AControlWhoseInputStateHidesTheCopyKeysStillGetsItsLastWordConverted) {
    // Wine does not always give a new thread's input state the system's toggle
    // for Insert: the copy keys never show as taken. An edit control that answers
    // at once when their bound comes has taken them, and made no copy.
    TypedInto(u"hello ghbdtn");
    world.controlClass = "Edit";
    world.insertToggleHidden = true;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_TRUE(NothingSelected());
}

TEST_F(ConverterRun, TheLastWordIsSelectedCopiedConvertedAndPasted) {
    TypedInto(u"hello ghbdtn");
    EXPECT_EQ(RunConverter("2"), 0);
    // The copy keys are taken at once and copy nothing: a grace later nothing is
    // selected. Shift+Left takes in one character, whose copy must be one
    // character; Ctrl+Shift+Left the rest of the word and Shift+Left the space
    // before it; twice as many words and a character more, a word typed right
    // (that may go on before), and once more, the start of the text; Shift+Right
    // lets that word and its space go, and the copy is the word: converted.
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait,
                                 ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 WordLefts(1), ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 WordLefts(2), ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 WordLefts(4), ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 ShiftArrows("27 4D", 6), CtrlInsert,
                                 {"open", "read 13", "read 13", "block 13 7", "block 1 7", "empty", "set 13", "set 1", "close"},
                                 ShiftInsert, {"destroy"}}));
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_EQ(world.caret, world.document.size());
    EXPECT_TRUE(NothingSelected());
    EXPECT_EQ(world.clipboardUnicode, u"привет");
    EXPECT_FALSE(world.attached);
    // No fixed sleep while a selection of ours stands.
    const auto firstWordKey = std::find(world.calls.begin(), world.calls.end(), "key 25 4B 1");
    EXPECT_EQ(std::count_if(firstWordKey, world.calls.end(), [](const std::string& c) { return c.rfind("sleep", 0) == 0; }), 0);
    // An edit control has copied by the time it has taken the keys: no grace at all.
    TypedInto(u"hello ghbdtn");
    world.controlClass = "EDIT";
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "sleep 10"), 0);
}

TEST_F(ConverterRun, LastWordsAsTheyAreTyped) {
    // How an application sees words: stopping at punctuation, or going to the
    // start of the line; and how it steps over characters: a surrogate pair in
    // one press or in two, a character with its marks whole or not.
    enum Words { Spaces, Punctuation, Home };
    enum Steps { Characters, Units, Groups };
    struct Case {
        const char* argument;
        std::u16string typed;
        std::u16string result;
        std::size_t caretAt;
        Words words;
        Steps steps;
    };
    const std::size_t end = std::u16string::npos;
    const Case cases[] = {
        {"2", u"hello ghbdtn", u"hello привет", end, Spaces, Characters},
        {"2", u"ghbdtn", u"привет", end, Spaces, Characters},                  // the start of the text ends it
        {"2", u"hello ghbdtn  ", u"hello привет  ", end, Spaces, Characters},  // with its spaces
        {"2", u"hello ghbdtn\t", u"hello привет\t", end, Spaces, Characters},
        {"2", u"hello ghbdtn\u00A0", u"hello привет\u00A0", end, Spaces, Characters},  // and a no-break space
        {"2", u"say ;tkfnm", u"say желать", end, Punctuation, Characters},     // punctuation is a letter typed wrong
        {"2", u"ghbdtn?", u"привет,", end, Punctuation, Characters},
        {"2", u"line\r\nghbdtn", u"line\r\nпривет", end, Spaces, Characters},  // a line break ends it
        {"2", u"hello\u00A0ghbdtn", u"hello\u00A0привет", end, Spaces, Characters},  // a no-break space too
        {"2", u"ghbdtn vbh", u"приdtn vbh", 3, Spaces, Characters},            // what stands before a caret inside a word
        {"2", u"a \U0001F600ghbdtn", u"a \U0001F600привет", end, Spaces, Characters},  // what is on neither layout stays
        {"2", u"a \U0001F600ghbdtn", u"a \U0001F600привет", end, Spaces, Units},
        {"2", u"\U0001F600 ghbdtn", u"\U0001F600 привет", end, Spaces, Characters},
        {"2", u"one two ghbdtn", u"one two привет", end, Home, Characters},   // the characters before it let go
        {"2", u"\U0001F600 ghbdtn", u"\U0001F600 привет", end, Home, Characters},
        {"2", u"\U0001F600 ghbdtn", u"\U0001F600 привет", end, Home, Units},
        {"2", u"ok \U0001F44D\U0001F3FD ghbdtn", u"ok \U0001F44D\U0001F3FD привет", end, Home, Groups},
        {"2", u"ok \U0001F44D\U0001F3FD ghbdtn", u"ok \U0001F44D\U0001F3FD привет", end, Home, Units},
        {"2", u"a\u0301 ;tkfnm", u"a\u0301 желать", end, Punctuation, Characters},  // a combining mark before it
        {"2", u"a\u0301 ;tkfnm", u"a\u0301 желать", end, Home, Groups},
        {"2", u"x\u200D ;tkfnm", u"x\u200D желать", end, Home, Characters},     // a joiner
        {"2", u"\u2764\uFE0F ;tkfnm", u"\u2764\uFE0F желать", end, Home, Units},  // a variation selector
        {"2", u"Руддщ цщкдв", u"Hello world", end, Spaces, Characters},  // the whole run typed on the wrong layout
        {"1", u"Hello wORLD", u"Hello World", end, Spaces, Characters},
    };
    for (const Case& c : cases) {
        TypedInto(c.typed, c.caretAt);
        world.wordsStopAtPunctuation = c.words == Punctuation;
        world.wordLeftGoesHome = c.words == Home;
        world.pairSteps = c.steps == Units ? 2 : 1;
        world.stepsOverGroups = c.steps == Groups;
        EXPECT_EQ(RunConverter(c.argument), 0);
        EXPECT_EQ(world.document, c.result) << ::testing::PrintToString(c.typed) << c.steps;
        EXPECT_TRUE(NothingSelected()) << ::testing::PrintToString(c.typed);
        const std::size_t caret = c.caretAt == end ? c.result.size() : c.caretAt;
        EXPECT_EQ(world.caret, caret) << ::testing::PrintToString(c.typed);
        EXPECT_EQ(LoneRights(world.calls), 0);
    }
}

TEST_F(ConverterRun, ASecondPressTurnsTheWordBack) {
    TypedInto(u"hello ghbdtn");
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    world.calls.clear();
    world.questions.clear();
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello ghbdtn");
    EXPECT_TRUE(NothingSelected());
    EXPECT_EQ(world.caret, world.document.size());
}

TEST_F(ConverterRun, GivingUpPutsTheCaretBackWithNothingSelected) {
    // Nothing to convert before the caret, or a copy that says the keys did not
    // do what they were to: the caret goes back whole, however the program steps
    // over characters, and nothing is converted.
    struct Case {
        const char* what;
        std::u16string typed;
        std::size_t caretAt;
        void (*arrange)();
        int wordKeys;  // Ctrl+Shift+Left presses sent: a copy with one, then twice as many each, until the start
    };
    const std::size_t end = std::u16string::npos;
    const Case cases[] = {
        {"the caret at the start of the text", u"ghbdtn", 0, [] {}, 0},
        {"nothing typed", u"", end, [] {}, 0},
        {"only spaces before the caret", u"   ", end, [] {}, 3},
        {"an empty line before the caret", u"hello\r\n", end, [] {}, 0},
        {"spaces on a line of their own", u"hello\r\n  ", end, [] {}, 1},
        // In a program whose words stop at punctuation, a word of many such stops, longer than the search looks at.
        {"a word longer than the search looks at, of many words to the program", u"see " + LongWordOfStops(), end,
         [] { world.wordsStopAtPunctuation = true; }, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256},
        {"a word the conversion leaves as it is", u"hello 2024", end, [] {}, 7},
        {"an emoji, in a program that steps a pair in two", u"ok \U0001F642", end, [] { world.pairSteps = 2; }, 7},
        {"an emoji, in a program that steps a pair in one", u"ok \U0001F642", end, [] {}, 3},
        {"an emoji with a skin tone, stepped over whole", u"ok \U0001F44D\U0001F3FD", end,
         [] { world.stepsOverGroups = true; }, 3},
        {"... and stepped unit by unit", u"ok \U0001F44D\U0001F3FD", end, [] { world.pairSteps = 2; }, 7},
        {"a pair inside a word that stays as it is", u"hello 12\U0001F60034", end, [] { world.pairSteps = 2; }, 7},
        {"a combining mark, stepped over whole", u"ok 2\u0301", end, [] { world.stepsOverGroups = true; }, 3},
        {"eight emoji, stepped unit by unit", u"ok \U0001F642\U0001F642\U0001F642\U0001F642\U0001F642\U0001F642"
         u"\U0001F642\U0001F642", end, [] { world.pairSteps = 2; }, 7},
        {"a word in a script written right to left", u"hello \u05E9\u05DC\u05D5\u05DD\u05DC\u05DB\u05D5\u05DC\u05DD"
         u"\u05D7\u05D1\u05E8\u05D9\u05DD", end, [] {}, 7},
        {"a word in ideographs", u"ok \u4F60\u597D\u4E16\u754C\u4F60\u597D\u4E16\u754C\u4F60\u597D", end, [] {}, 7},
        {"the clipboard held elsewhere in the middle of the search", u"hello 2024", end,
         [] {
             world.opensBeforeFailures = 2;
             world.openFailures = 600;  // longer than the run waits for it
         },
         3},
    };
    for (const Case& c : cases) {
        TypedInto(c.typed, c.caretAt);
        c.arrange();
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.document, c.typed) << c.what;
        EXPECT_TRUE(NothingSelected()) << c.what;
        EXPECT_EQ(world.caret, c.caretAt == end ? c.typed.size() : c.caretAt) << c.what;
        EXPECT_FALSE(world.pastedSomething) << c.what;
        EXPECT_EQ(WordLeftPresses(world.calls), c.wordKeys) << c.what;
        EXPECT_FALSE(world.attached) << c.what;
        EXPECT_EQ(LoneRights(world.calls), 0) << c.what;
    }
}

TEST_F(ConverterRun, AWordLongerThanTheSearchLooksAtIsLeftAloneAndLetGoAtOnce) {
    // A URL or base64 text: the search sees more than it looks at, and lets go
    // with a few keys, not a press a character (each of which, in some programs,
    // takes longer than the last over a long line): Shift+End, and Shift+Left
    // over what it took in past the caret.
    // Where the control wraps lines, Shift+End stops at the end of the line on the screen: Shift+Right and
    // Shift+End take it on, a few lines at a time, never past the caret's line.
    struct Case {
        std::u16string typed;
        std::size_t caretAt;
        std::size_t wrapsAt;
    };
    const std::u16string longWord = std::u16string(5000, u'a');
    const Case cases[] = {
        {u"see " + longWord, std::u16string::npos, 0},
        {u"see " + std::u16string(20000, u'b'), std::u16string::npos, 0},
        {u"see " + longWord + u" and more", 5004, 0},     // the caret after it, more on its line
        {u"see " + longWord + u"\r\nnext", 5004, 0},      // the caret at the end of its line, one more after it
        {u"see " + longWord, std::u16string::npos, 75},  // lines wrapped, as Notepad's with Word Wrap on
        {u"see " + longWord + u" and more", 5004, 75},
        {u"see " + longWord + u" and more" + std::u16string(3000, u'c'), 5004, 75},  // more than the search copies
        {u"see " + std::u16string(20000, u'b'), std::u16string::npos, 75},
    };
    for (const Case& c : cases) {
        TypedInto(c.typed, c.caretAt);
        world.controlClass = "Edit";
        world.wrapsAt = c.wrapsAt;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.document, c.typed);
        EXPECT_TRUE(NothingSelected());
        EXPECT_EQ(world.caret, c.caretAt == std::u16string::npos ? c.typed.size() : c.caretAt);
        EXPECT_FALSE(world.pastedSomething);
        // (Where lines are wrapped, a Right for each line on the screen, and the last line's steps.)
        EXPECT_LT(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1") +
                      std::count(world.calls.begin(), world.calls.end(), "key 25 4B 1"),
                  20 + (c.wrapsAt ? 2 * c.typed.size() / c.wrapsAt : 0));
        EXPECT_EQ(LoneRights(world.calls), 0);
    }
}

TEST_F(ConverterRun, WithoutACaretOnlyTheCopyKeysGoOut) {
    // A file list, a button: Ctrl+Shift+Left there would select files.
    TypedInto(u"hello ghbdtn");
    world.focus.caret = nullptr;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait, {"destroy"}}));
    EXPECT_EQ(world.document, u"hello ghbdtn");
}

TEST_F(ConverterRun, AProgramThatDoesNotCopyWithCtrlInsertGetsItsCaretBack) {
    // Shift+Left selects a character, Ctrl+Insert copies nothing: Right takes
    // the caret back to the end of the selection, where it was.
    TypedInto(u"hello ghbdtn");
    world.ignoresCopyKeys = true;
    world.rightCollapses = true;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait, ShiftLeft, CtrlInsert,
                                 GraceWait, {"key 27 4D 1", "key 27 4D 3", "destroy"}}));
    EXPECT_EQ(world.document, u"hello ghbdtn");
    EXPECT_EQ(world.caret, 12u);
    EXPECT_TRUE(NothingSelected());
    // With the caret at the start of the text nothing was selected, and it does not move.
    TypedInto(u"ghbdtn", 0);
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1"), 0);
    EXPECT_EQ(world.caret, 0u);
    // A control known to copy with Ctrl+Insert is never taken for such a program, though the caret it
    // shows seems to move: Scintilla shows a caret a program has put only at its next blink.
    for (const char* controlClass : {"Scintilla", ""}) {
        TypedInto(u"ghbdtn", 0);
        world.controlClass = controlClass;
        world.caretShownLate = true;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(LoneRights(world.calls), controlClass[0] ? 0 : 1) << controlClass;
    }
    // Such a control whose copy does not come (the clipboard held elsewhere, or Wine's rich edit, which ignores
    // Ctrl+Insert) says it has a character selected: Shift+Right takes it back, to the caret where it was.
    for (const char* controlClass : {"Edit", "RICHEDIT50W", "Scintilla"}) {
        TypedInto(u"hello ghbdtn");
        world.controlClass = controlClass;
        world.ignoresCopyKeys = true;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(LoneRights(world.calls), 0) << controlClass;
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1"), 1) << controlClass;
        EXPECT_EQ(world.caret, 12u) << controlClass;
        EXPECT_TRUE(NothingSelected()) << controlClass;
    }
}

TEST_F(ConverterRun, ACopyThatFailsIsMadeOnceMore) {
    // An edit control whose copy finds the clipboard held by another program for
    // a moment copies nothing, and says it has a selection: the copy keys go once
    // more. Its selection is never taken for nothing selected.
    struct Case {
        const char* what;
        bool typed;  // nothing selected, the caret after the text
        std::vector<int> failingCopies;
        bool ignoresCopyKeys;
        std::u16string result;
        unsigned heldAfter = 0;  // ms the program that made it fail holds the clipboard still
        bool noWindow = false;   // ... opened for no window of its own
        std::u16string text = u"hello ghbdtn";
        std::size_t wrapsAt = 0;
        bool userLeaves = false;  // into another window, while the program that made it fail holds the clipboard
    };
    const Case cases[] = {
        {"a selection, the first copy failing", false, {1}, false, u"руддщ привет"},
        {"the last word, a copy in the search failing", true, {3}, false, u"hello привет"},
        {"the last word, the copy of the word alone failing", true, {5}, false, u"hello привет"},
        {"a selection whose copies all fail", false, {}, true, u"hello ghbdtn"},
        // A monitor reading the copy before has the clipboard open a moment longer: the keys go once it is free.
        {"a selection, the first copy failing, the clipboard held 5 ms more", false, {1}, false, u"руддщ привет", 5},
        {"the last word, a copy in the search failing, the clipboard held 5 ms more", true, {3}, false,
         u"hello привет", 5},
        {"the last word, a copy in the search failing twice", true, {3, 4}, false, u"hello ghbdtn"},
        {"a selection, the first copy failing, the clipboard held 80 ms more", false, {1}, false, u"руддщ привет", 80},
        {"a selection, the first copy failing, the clipboard held 80 ms more for no window", false, {1}, false,
         u"руддщ привет", 80, true},
        {"the last word, a copy in the search failing, the clipboard held 40 ms more for no window", true, {3}, false,
         u"hello привет", 40, true},
        // A word longer than the search looks at, in a control that wraps lines, let go again a line at a
        // time: a copy that fails twice leaves nothing selected.
        {"a long word let go, a copy in letting go failing twice", true, {4, 5}, false,
         u"see " + std::u16string(2000, u'a'), 0, false, u"see " + std::u16string(2000, u'a'), 75},
        // The keys once more would copy in the other window: none go, nothing is converted.
        {"a selection, the first copy failing, the user going elsewhere meanwhile", false, {1}, false, u"hello ghbdtn",
         400, false, u"hello ghbdtn", 0, true},
        {"the last word, a copy in the search failing, the user going elsewhere meanwhile", true, {3}, false,
         u"hello ghbdtn", 400, false, u"hello ghbdtn", 0, true},
    };
    for (const Case& c : cases) {
        if (c.typed) {
            TypedInto(c.text);
        } else {
            SelectedIn(c.text);
            world.focus.caret = Caret;
        }
        world.controlClass = "Edit";
        world.failingCopies = c.failingCopies;
        world.heldAfterFailedCopy = c.heldAfter;
        world.holderHasNoWindow = c.noWindow;
        world.wrapsAt = c.wrapsAt;
        world.ignoresCopyKeys = c.ignoresCopyKeys;
        world.userLeavesAsCopyFails = c.userLeaves;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.document.empty() ? c.text : world.document, c.result) << c.what;
        EXPECT_EQ(Occurrences(world.calls, WordLeft), c.typed ? 1 : 0) << c.what;
        if (c.typed && !c.userLeaves) {
            EXPECT_TRUE(NothingSelected()) << c.what;
            EXPECT_EQ(world.caret, world.document.size()) << c.what;
        }
        if (c.ignoresCopyKeys) { EXPECT_EQ(Occurrences(world.calls, CtrlInsert), 2) << c.what; }
        if (c.userLeaves) {
            EXPECT_EQ(Occurrences(world.calls, CtrlInsert), c.typed ? 3 : 1) << c.what;
        }
    }
}

TEST_F(ConverterRun, ACopySetIntoAClipboardHeldElsewhereStillConverts) {
    // Wine's edit control, whose copy finds the clipboard held by a monitor reading the copy before, sets its
    // text into it all the same, with fewer changes than its copies make: that is its copy all the same, and
    // the run converts, nothing selected, the caret where it was.
    struct Case {
        const char* what;
        std::vector<int> heldCopies;  // which copies (1 the first) find the clipboard held
        unsigned heldFor;             // ms the monitor holds it then
        std::u16string result;
        int copyKeys;  // Ctrl+Insert presses, at most
        bool noWindow = false;  // the monitor opened it for no window of its own
    };
    const Case cases[] = {
        {"no copy finding it held", {}, 5, u"hello привет", 6},
        {"a copy in the search", {3}, 5, u"hello привет", 7},
        {"a copy in the search, held 40 ms", {3}, 40, u"hello привет", 7},
        {"the copy of the word alone", {5}, 5, u"hello привет", 7},
        {"two copies in the search", {3, 4}, 5, u"hello привет", 8},
        {"a copy in the search, held for no window", {3}, 5, u"hello привет", 7, true},
        {"the copy of the word alone, held for no window", {5}, 5, u"hello привет", 7, true},
    };
    for (const Case& c : cases) {
        TypedInto(u"hello ghbdtn");
        world.holderHasNoWindow = c.noWindow;
        world.controlClass = "Edit";
        world.copyChanges = 2;
        world.setsIntoHeld = true;
        world.failingCopies = c.heldCopies;
        world.heldAfterFailedCopy = c.heldFor;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.document, c.result) << c.what;
        EXPECT_TRUE(NothingSelected()) << c.what;
        EXPECT_EQ(world.caret, world.document.size()) << c.what;
        EXPECT_LE(Occurrences(world.calls, CtrlInsert), c.copyKeys) << c.what;
    }
}

TEST_F(ConverterRun, TheFocusMovingDuringTheSearchStopsEveryKey) {
    // The user clicks elsewhere while the word's first copy is made (each takes
    // 5 ms here, seen as it comes): nothing more goes out.
    TypedInto(u"hello ghbdtn");
    world.copyDelay = 5;
    world.focusChangesAt = 250 + CopyGraceMilliseconds + 5;  // the search starts a grace after the first look
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait, ShiftLeft, CtrlInsert, GraceWait, {"destroy"}}));
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.document, u"hello ghbdtn");
}

TEST_F(ConverterRun, AnEditorsWholeLineCopyLeadsIntoTheLastWord) {
    // VS Code with nothing selected copies the line and says so; with the word
    // selected it copies the word and says that it was a selection.
    TypedInto(u"hello ghbdtn");
    world.copiesLines = true;
    world.lineMarks = {{WebData, true, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(true)}})}};
    world.copyMarks = {{WebData, true, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(false)}})}};
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_TRUE(NothingSelected());
    // With the caret at the start of the text the first copy of the search is the line again: nothing more.
    TypedInto(u"ghbdtn", 0);
    world.copiesLines = true;
    world.lineMarks = {{"MSDEVLineSelect", false, ""}};
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(Occurrences(world.calls, ShiftLeft), 1);
    EXPECT_EQ(Occurrences(world.calls, WordLeft), 0);
    EXPECT_EQ(world.document, u"ghbdtn");
    EXPECT_TRUE(NothingSelected());
    EXPECT_EQ(world.caret, 0u);
}

TEST_F(ConverterRun, ASlowApplicationNeverGetsTextConvertedThatWasNotSelected) {
    // It has a selection, and answers the first copy late: busy before it takes
    // the keys, or (a browser) copying in another process after it has taken
    // them. A selection answered within the second is converted as ever; at
    // worst, later, its selection changes, and nothing is converted.
    struct Case {
        std::u16string text;
        std::size_t anchor;  // the selection runs from here to the end
        unsigned long long busyUntil;
        unsigned copyDelay;
        bool converts;
    };
    const unsigned Grace = CopyGraceMilliseconds;
    const Case cases[] = {
        {u"ghbdtn", 0, 900, 0, true},          // busy for 700 ms after the copy keys
        {u"hello ghbdtn", 6, 1150, 0, true},   // busy for 950 ms
        {u"ghbdtn", 0, 0, Grace + 40, true},   // copies just within the grace after it was seen to take the keys
        {u"ghbdtn", 0, 0, Grace + 60, false},  // later than the grace
        {u"hello ghbdtn", 6, 0, Grace + 60, false},
        {u"hello ghbdtn", 0, 0, Grace + 60, false},
        {u"hello ghbdtn", 0, 0, Grace + 200, false},
        {u"hello ghbdtn", 6, 0, Grace + 500, false},
        {u"one two three", 4, 0, Grace + 100, false},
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

TEST_F(ConverterRun, SeveralSelectionsAreLeftAlone) {
    // Their texts run together on the clipboard, and a paste would put all of it
    // into each: Scintilla says how many there are when asked, VS Code on the clipboard.
    struct Case {
        const char* what;
        std::string controlClass;
        long selections;
        bool rectangle;
        std::vector<FakeWorld::Mark> marks;
        bool converts;
    };
    const std::string several = R"({"version":1,"isFromEmptySelection":false,"multicursorText":["ghbdtn","vbh"]})";
    const Case cases[] = {
        {"two selections in Scintilla", "Scintilla", 2, false, {}, false},
        {"one selection in Scintilla", "Scintilla", 1, false, {}, true},
        {"a rectangle of two lines in Scintilla", "Scintilla", 2, true, {}, true},
        {"a control that is no Scintilla", "Edit", 2, false, {}, true},
        {"two cursors in VS Code", "Chrome_RenderWidgetHostHWND", 1, false,
         {{WebData, true, webdata::Pickle({{"vscode-editor-data", several}})}}, false},
        {"two cursors, metadata registered directly", "", 1, false, {{"vscode-editor-data", true, several}}, false},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtnvbh";
        world.controlClass = c.controlClass;
        world.selections = c.selections;
        world.rectangle = c.rectangle;
        world.copyMarks = c.marks;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.pastedSomething, c.converts) << c.what;
        EXPECT_EQ(world.clipboardUnicode, c.converts ? u"приветмир" : u"ghbdtnvbh") << c.what;
    }
    // Several carets and nothing selected: no key that selects goes out.
    TypedInto(u"hello ghbdtn");
    world.controlClass = "Scintilla";
    world.selections = 3;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50", "destroy"}}));
}

TEST_F(ConverterRun, ASelectionCopiedLateIsConvertedAsSelectedOrLeftAlone) {
    // A page that is busy takes the keys at once, but its copies come out in
    // order, none before a while after the first: the run may take the user's
    // selection for none and start looking for the word, whose first copies are
    // then the user's. Whatever it makes of them, only the selection is ever
    // converted, or nothing.
    struct Case {
        std::u16string text;
        std::size_t anchor, caret;
        unsigned busy;
        const char* controlClass;
    };
    const Case cases[] = {
        {u"hello ghbdtn", 9, 12, 400, ""},      // «dtn», as the user selected it: anchor before the caret
        {u"hello ghbdtn", 12, 9, 400, ""},      // the caret at the start of the selection
        {u"hello ghbdtn", 10, 12, 400, ""},
        {u"hello ghbdtn", 11, 12, 400, ""},     // one character
        {u"hello ghbdtn", 12, 11, 400, ""},
        {u"hello ghbdtn", 6, 12, 400, ""},      // the whole word
        {u"hello ghbdttn", 11, 13, 400, ""},   // «tn» after another «t»
        {u"hello ghbdtn", 9, 12, 150, ""},      // within the grace: converted as selected
        {u"hello ghbdtn", 9, 12, 900, ""},
        {u"hello ghbdtn", 9, 12, 1500, ""},     // later than a copy is ever waited for
        {u"hello ghbdtn", 9, 12, 400, "Chrome_RenderWidgetHostHWND"},  // a browser's page, as it says it is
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

TEST_F(ConverterRun, ASelectionOfOursIsLetGoHoweverSlowTheApplication) {
    // Copying the selection takes 1.1 s, and no key is taken meanwhile: the run
    // goes no further, and lets go of what its keys selected once it knows how
    // much; an application that takes 5 s gets Right after the keys before it.
    for (unsigned lag : {1100u, 5000u}) {
        TypedInto(u"hello ghbdtn");
        world.controlClass = "Edit";
        world.copyLag = lag;
        EXPECT_EQ(RunConverter("2"), 0);
        world.now += 10000;
        TakeKeys();
        EXPECT_EQ(world.document, u"hello ghbdtn") << lag;
        EXPECT_TRUE(NothingSelected()) << lag;
        EXPECT_EQ(world.caret, 12u) << lag;
        EXPECT_EQ(Occurrences(world.calls, WordLeft), 0) << lag;
        EXPECT_EQ(LoneRights(world.calls), lag == 5000 ? 1 : 0) << lag;
        EXPECT_FALSE(world.pastedSomething) << lag;
    }
    // A program that copies in another thread, one of whose copies in the
    // search comes past its grace: what is selected is then not known, and
    // Right lets it go, as such programs have it.
    for (std::size_t late = 1; late <= 5; ++late) {
        TypedInto(u"hello ghbdtn");
        world.rightCollapses = true;
        world.copyDelay = 50;
        world.copyDelays.assign(late, 50);
        world.copyDelays.back() = 400;
        EXPECT_EQ(RunConverter("2"), 0);
        world.now += 10000;
        TakeKeys();
        EXPECT_TRUE(world.document == u"hello ghbdtn" || world.document == u"hello привет") << late;
        EXPECT_TRUE(NothingSelected()) << late;
        EXPECT_EQ(world.caret, 12u) << late;
    }
}

TEST_F(ConverterRun, AKeyStillDownKeepsOtherRunsAwayUntilItIsLetGo) {
    // A hotkey held repeats: the run ends only once the keys that were down at
    // its end are up (or 3 s have passed), and until then the guard is held.
    struct Case {
        unsigned long long upAt;
        std::size_t sleeps;
    };
    const Case cases[] = {{0, 0}, {1000, 0}, {ULLONG_MAX, KeysUpWaitMilliseconds / PollMilliseconds}};
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn vbh";
        world.keyDownUntil[0x91] = c.upAt;  // Scroll Lock
        world.keyDownUntil[0x01] = ULLONG_MAX;  // a mouse button held is no key
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.pasted, u"привет мир");
        const auto destroyed = std::find(world.calls.begin(), world.calls.end(), "destroy");
        const std::size_t sleeps = world.calls.end() - destroyed - 1;
        const std::size_t expected = c.upAt == 1000 ? (1000 - world.now + sleeps * PollMilliseconds) / PollMilliseconds : c.sleeps;
        EXPECT_EQ(sleeps, expected);
        if (c.upAt == 1000) { EXPECT_EQ(world.now, 1000u); }
        EXPECT_EQ(world.guardReleasedAt, world.now);
        EXPECT_TRUE(std::all_of(destroyed + 1, world.calls.end(), [](const std::string& call) { return call == "sleep 1"; }));
    }
}

TEST_F(ConverterRun, TheKeyboardFollowsALayoutFix) {
    const std::uintptr_t us = 0x04090409, uk = 0x08090809, russian = 0x04190419, german = 0x04070407;
    const std::uintptr_t ukrainian = 0x04220422, russianTypewriter = 0xF0330419;
    struct Case {
        const char* argument;
        std::u16string typed;
        std::vector<std::uintptr_t> layouts;
        std::uintptr_t requested;  // 0: none
    };
    const Case cases[] = {
        {"2", u"ghbdtn", {us, russian}, russian},               // now Cyrillic
        {"2", u"руддщ", {russian, us}, us},                      // now Latin
        {"2", u"ghbdtn", {ukrainian, russianTypewriter, russian}, russianTypewriter},  // the first Russian one
        {"2", u"руддщ", {russian, german, uk, us}, uk},            // the first English one
        {"2", u"ghbdtn", {us, german}, 0},                       // no Russian layout: none is loaded
        {"2", u"ghbdtn руддщ", {us, russian}, russian},          // «привет hello»: mostly Cyrillic
        {"2", u"f ф", {us, russian}, 0},                         // «а a»: as many of each
        {"2", u"?", {us, russian}, 0},                           // «,»: no letters
        {"1", u"hELLO", {us, russian}, 0},                       // a case fix changes no language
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


// What the user had copied, and whether it comes back.

// A link copied from a browser, and two files cut in Explorer: text with its
// locale, HTML, the files with their drop effect, and a program's own format;
// and a mark offered without data, as Scintilla marks a copy of whole lines.
const std::string Files = std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0", 20) +
                          webdata::Utf16("C:\\a.txt") + std::string(2, '\0') + webdata::Utf16("C:\\b.txt") +
                          std::string(4, '\0');
const std::string Cut = std::string("\x02\0\0\0", 4);

void UserCopied() {
    for (const char* name : {"HTML Format", "Preferred DropEffect", "Private Format", "PNG", "MSDEVLineSelect"})
        os::ClipboardFormat(name);
    world.unicodeOnClipboard = true;
    world.clipboardUnicode = u"the link";
    world.clipboardLocale = 0x0409;
    world.clipboardMarks = {{"HTML Format", true, "<a href=\"x\">the link</a>"},
                            {"15", true, Files},
                            {"Preferred DropEffect", true, Cut},
                            {"Private Format", true, "xyz"},
                            {"MSDEVLineSelect", false, ""}};
    world.owner = reinterpret_cast<os::Window>(0x777);
}

// What the clipboard holds, format by format, its text's first.
std::vector<std::string> OnClipboard() {
    std::vector<std::string> held;
    if (world.unicodeOnClipboard) held.push_back("13=" + ::testing::PrintToString(world.clipboardUnicode));
    if (world.clipboardLocale) held.push_back("16=" + std::to_string(world.clipboardLocale));
    for (const auto& mark : world.clipboardMarks)
        held.push_back(mark.name + (mark.hasData ? "=" + ::testing::PrintToString(mark.data) : " without data"));
    return held;
}

std::vector<std::string> PutBack() {
    return {"13=" + ::testing::PrintToString(std::u16string(u"the link")), "16=1033",
            "HTML Format=" + ::testing::PrintToString(std::string("<a href=\"x\">the link</a>")),
            "15=" + ::testing::PrintToString(Files), "Preferred DropEffect=" + ::testing::PrintToString(Cut),
            "Private Format=" + ::testing::PrintToString(std::string("xyz")), "MSDEVLineSelect=" + ::testing::PrintToString(std::string(1, '\0')),
            "CanIncludeInClipboardHistory=" + ::testing::PrintToString(std::string(4, '\0')),
            "CanUploadToCloudClipboard=" + ::testing::PrintToString(std::string(4, '\0'))};
}

TEST_F(ConverterRun, WhatTheUserCopiedComesBackInEveryEnding) {
    // The converted text is pasted and the user's copy comes back; where nothing
    // was converted it comes back in place of the application's copies. Only
    // where the paste went nowhere, or was not read in time, the converted text
    // stays, to be pasted by hand. A program's own format comes back too.
    struct Case {
        const char* what;
        std::u16string document;
        bool selected;
        const char* argument;
        void (*arrange)();
        std::u16string result;
        bool comesBack;
    };
    const std::u16string typed = u"hello ghbdtn";
    const Case cases[] = {
        {"a selection, layout", u"ghbdtn", true, "2", [] {}, u"привет", true},
        {"a selection, case", u"Hello", true, "1", [] {}, u"hELLO", true},
        {"the last word", typed, false, "2", [] {}, u"hello привет", true},
        {"the last word, case", typed, false, "1", [] {}, u"hello GHBDTN", true},
        {"nothing to convert but spaces", u"   ", false, "2", [] {}, u"   ", true},
        {"a conversion that changes nothing", u"2024", true, "2", [] {}, u"2024", true},
        {"a last word that stays as it is", u"hello 2024", false, "2", [] {}, u"hello 2024", true},
        {"an editor's whole-line copy", u"hello\r\n", false, "2",
         [] {
             world.copiesLines = true;
             world.lineMarks = {{"MSDEVLineSelect", false, ""}};
         },
         u"hello\r\n", true},
        {"the clipboard busy when the copy is read", u"ghbdtn", true, "2",
         [] {
             world.opensBeforeFailures = 1;
             world.openFailures = 550;  // longer than the run waits for it
         },
         u"ghbdtn", true},
        {"memory running out", u"ghbdtn", true, "2", [] { world.nullBlock = os::FormatUnicodeText; }, u"ghbdtn", true},
        {"the clipboard refusing the text, once emptied", u"ghbdtn", true, "2",
         [] { world.refusedFormat = os::FormatUnicodeText; }, u"ghbdtn", true},
        {"the focus moved before the paste", u"ghbdtn", true, "2",
         [] {
             world.focusChangesAt = 300;
             world.changedFocus = {reinterpret_cast<os::Window>(0x200), reinterpret_cast<os::Window>(0x201), nullptr};
         },
         u"ghbdtn", false},
        {"a paste the application does not read", u"ghbdtn", true, "2", [] { world.pastesAnything = false; }, u"ghbdtn",
         false},
        {"the caret at the start of the text", typed, false, "2", [] { world.caretAt = 0; }, typed, true},
        // Copies that come after the run has stopped looking for them: an application busy for 1.5 s before it
        // takes the keys, and one that copies 300 ms after taking them, in another thread.
        {"a copy after the run gave up on it", u"ghbdtn", true, "2", [] { world.busyUntil = 1500; }, u"ghbdtn", true},
        {"a copy in another thread after the grace", u"ghbdtn", true, "2", [] { world.copyDelay = 300; }, u"ghbdtn",
         true},
        {"the last word, copied late", typed, false, "2", [] { world.copyDelay = 300; }, typed, true},
        // A busy page: each copy 1.2 s after the keys, when the run has long stopped looking for them.
        {"a selection a busy page copies", u"ghbdtn", true, "2", [] { world.copyDelay = 1200; }, u"ghbdtn", true},
        {"the last word on a busy page", typed, false, "2", [] { world.copyDelays = {1200, 1200}; }, typed, true},
        // A page that copied within the grace, then once 400 ms late.
        {"a page late once, after answering in time", typed, false, "2",
         [] {
             world.copyDelay = 50;
             world.copyDelays = {50, 50, 50, 400};
         },
         typed, true},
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

TEST_F(ConverterRun, WhatTheProgramThatMadeTheCopyFailPlacedStays) {
    // The program that had the clipboard open as the application's copy failed had it open to copy
    // something of its own (a clipboard manager, a password manager): it places «NEW» as it lets go, while
    // the run waits for the clipboard to rest before the copy keys go once more. What it placed is newer
    // than anything of the run's: it is what the clipboard holds in the end, never converted nor pasted.
    struct Case {
        const char* what;
        bool typed;
        std::vector<int> failingCopies;
        unsigned heldFor;
    };
    const Case cases[] = {
        {"a selection, the first copy failing, held 80 ms", false, {1}, 80},
        {"a selection, the first copy failing, held 5 ms", false, {1}, 5},
        {"the last word, a copy in the search failing, held 80 ms", true, {3}, 80},
        {"the last word, the copy of the word alone failing, held 40 ms", true, {5}, 40},
    };
    for (const Case& c : cases) {
        if (c.typed) {
            TypedInto(u"hello ghbdtn");
        } else {
            SelectedIn(u"hello ghbdtn");
            world.focus.caret = Caret;
        }
        UserCopied();
        world.controlClass = "Edit";
        world.failingCopies = c.failingCopies;
        world.heldAfterFailedCopy = c.heldFor;
        world.holderCopies = true;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        world.now += 10000;
        os::Sleep(0);
        const std::u16string document = world.document.empty() ? u"hello ghbdtn" : world.document;
        EXPECT_TRUE(document == u"hello ghbdtn" || document == (c.typed ? u"hello привет" : u"руддщ привет"))
            << c.what << ": " << ::testing::PrintToString(document);
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << c.what;
        if (c.typed) { EXPECT_TRUE(NothingSelected()) << c.what; }
        if (c.typed) { EXPECT_EQ(world.caret, world.document.size()) << c.what; }
    }
}

TEST_F(ConverterRun, AnotherProgramsCopyIsNeitherConvertedNorPastedAndStays) {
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
    for (bool selected : {true, false}) {
        for (unsigned long long at = 150; at <= 450; at += 10) {
            SelectedOrTyped(selected);
            world.anotherCopiesAt = at;
            EXPECT_EQ(RunConverter("2"), 0) << at;
            world.now += 10000;
            os::Sleep(0);
            const std::u16string before = selected ? u"ghbdtn vbh" : u"hello ghbdtn";
            const std::u16string after = selected ? u"привет мир" : u"hello привет";
            EXPECT_TRUE(world.document == before || world.document == after)
                << at << ": " << ::testing::PrintToString(world.document);
            EXPECT_TRUE(world.unicodeOnClipboard) << at;
            EXPECT_EQ(world.clipboardUnicode, u"NEW") << at << (selected ? " selected" : " nothing selected");
            if (!selected) { EXPECT_TRUE(NothingSelected()) << at; }
            if (!selected) { EXPECT_EQ(world.caret, world.document.size()) << at; }
            EXPECT_EQ(world.textsLocked, 0) << at;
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

TEST_F(ConverterRun, TheCopyComesBackOnlyOnceThePasteHasReadTheConvertedText) {
    // The text is only offered: the paste's read is told by who asks for it.
    // A read by the application the paste went to counts; a read by another
    // program first, or none in time, leaves the converted text for good.
    struct Case {
        const char* what;
        void (*arrange)();
        bool comesBack;
        int monitorReads;
    };
    const Case cases[] = {
        {"the paste read at once", [] {}, true, 0},
        {"the paste read 700 ms late", [] { world.pasteReadDelay = 700; }, true, 0},
        {"a monitor that honours the mark", [] { world.monitor = FakeWorld::Monitor::HonoursMarks; }, true, 0},
        {"a monitor that ignores it", [] { world.monitor = FakeWorld::Monitor::IgnoresMarks; }, false, 1},
        // An edit control reads as it handles the paste keys: once it has, the copy may go back, whoever read first.
        {"a monitor that ignores it, and an edit control", [] {
             world.monitor = FakeWorld::Monitor::IgnoresMarks;
             world.controlClass = "Edit";
         }, true, 1},
        // One that looked for the mark when it learned of the application's copy, and got in once the run had
        // placed the converted text (the run holds the clipboard for a while after the copy).
        {"a monitor that looks for the mark at once, and an edit control", [] {
             world.monitor = FakeWorld::Monitor::LooksAtOnce;
             world.monitorDelay = 60;
             world.controlClass = "Edit";
         }, true, 1},
        {"... and a program that reads its paste in its own time", [] {
             world.monitor = FakeWorld::Monitor::LooksAtOnce;
             world.monitorDelay = 60;
         }, false, 1},
        // Some editors open the clipboard with no window of their own: no process to tell the paste by, but its read
        // comes while the application handles the paste keys.
        {"a paste with no window of its own", [] { world.pastesWithoutWindow = true; }, true, 0},
        {"... a monitor's read first", [] {
             world.pastesWithoutWindow = true;
             world.monitor = FakeWorld::Monitor::LooksAtOnce;
             world.monitorDelay = 60;
             world.controlClass = "Edit";
         }, true, 1},
        {"a paste later than three seconds", [] { world.pasteReadDelay = 3500; }, false, 0},
        {"the user copied elsewhere before the paste read", [] {
             world.pasteReadDelay = 700;
             world.userCopiesAt = 500;
         }, false, 0},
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

TEST_F(ConverterRun, APasswordIsNotKept) {
    // A password manager marks what it copies, and clears it later: put back by
    // us, it would not be its to clear.
    for (const char* mark : {"ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore"}) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        UserCopied();
        os::ClipboardFormat(mark);
        world.clipboardMarks.push_back({mark, true, std::string(4, '\0')});
        EXPECT_EQ(RunConverter("2"), 0) << mark;
        EXPECT_EQ(world.pasted, u"привет") << mark;
        // Placed as it always was, and there it stays.
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "offer 13"), 0) << mark;
        EXPECT_EQ(world.clipboardUnicode, u"привет") << mark;
        EXPECT_TRUE(world.locked.empty()) << mark << ": not a byte of it read";
    }
}

TEST_F(ConverterRun, APictureComesBackWithTextOrAlone) {
    // Pictures come back whether there is text beside them or not.
    const std::string dib = std::string("\x28\0\0\0", 4) + std::string(40, '\x11');
    for (bool withText : {false, true}) {
        SelectedIn(u"ghbdtn");
        os::ClipboardFormat("PNG");
        world.unicodeOnClipboard = withText;
        world.clipboardUnicode = u"cells";
        world.clipboardMarks = {{"8", true, dib}, {"PNG", true, "\x89PNG"}};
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

TEST_F(ConverterRun, EveryFormatComesBackPicturesThroughTheirOwnCopies) {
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
        {"a selection", u"ghbdtn", true, u"привет"},
        {"the last word", u"hello ghbdtn", false, u"hello привет"},
        {"nothing to convert", u"2024", true, u"2024"},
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
            world.clipboardMarks = {{"Biff8", true, std::string("\x09\x08\0\x06", 4)},
                                    {"XML Spreadsheet", true, "<Workbook/>"},
                                    {"8", true, dib},
                                    {"PNG", true, "\x89PNG"},
                                    {"2", true, "a bitmap"},  // made by Windows from the DIB before it: not kept
                                    {"14", true, "an enhanced metafile"},
                                    {"3", true, "a metafile picture"},  // made from the one before it
                                    {"9", true, "a palette"}};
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

TEST_F(ConverterRun, AClipboardThatCannotBeKeptIsLeftAloneAndNothingConverted) {
    // What cannot be kept could not come back: no key goes out, the document
    // and the clipboard stay as they were, and the clipboard is never held
    // longer than the keeping may take, however slow the program that renders
    // what it copied on request.
    struct Case {
        const char* what;
        void (*arrange)();
    };
    const Case cases[] = {
        {"a handle only its owner can use", [] { world.clipboardMarks.push_back({"513", true, "owner's"}); }},
        {"a GDI object", [] { world.clipboardMarks.push_back({"769", true, "a brush"}); }},
        {"data only its owner can draw", [] { world.clipboardMarks.push_back({"128", false, ""}); }},
        {"more than 64 MiB", [] { world.clipboardMarks[0].data = std::string((64u << 20) - 1, 'x'); }},
        {"more formats than are kept", [] {
             for (int i = 0; i < 64; ++i) world.clipboardMarks.push_back({std::to_string(0xC100 + i), true, "x"});
         }},
        {"an owner that renders in 1.5 s", [] { world.renderDelays["HTML Format"] = 1500; }},
        {"an owner that never renders", [] { world.renderDelays["HTML Format"] = 25000; }},
        {"the clipboard held elsewhere", [] { world.openFailures = 1000; }},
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

TEST_F(ConverterRun, TheRunEndsOnlyOnceTheApplicationHasTakenThePasteKeys) {
    // Ended earlier, the run would take its input away from the application
    // while Shift+Insert waits in its queue (Wine then forgets that Shift is down).
    for (bool kept : {false, true}) {
        SelectedIn(u"ghbdtn");
        world.busyAtPasteKeys = 300;
        if (kept) UserCopied();
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_FALSE(world.detachedWithKeysQueued) << kept;
        EXPECT_EQ(world.document, u"привет") << kept;
        EXPECT_GE(world.now, 300u + 250) << kept;
    }
}

TEST_F(ConverterRun, NoPasteKeysGoOutOnceTheFocusHasMoved) {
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

TEST_F(ConverterRun, ACopyTheUserMakesWhileTheRunWaitsIsLeftAlone) {
    // A run that waits, its keys done, for a copy the application may still
    // make takes no other for it: the user copying something new, with keys,
    // in that very application, keeps what was copied. Without that copy, the
    // user's earlier one comes back; so it does where the user's hand only
    // moved the mouse, which copies nothing.
    struct Case {
        const char* what;
        bool selected;
        void (*arrange)();
        unsigned long long beforeTheEnd;  // how long before the run would end the user copies
    };
    const Case cases[] = {
        // (The user's copy lands as the search's last copy would: it does not fit the keys.)
        {"a program that copies in another thread, nothing selected", false, [] {}, 100},
        {"... after the grace, the user copying once it has stopped looking", false, [] { world.copyDelay = 300; }, 250},
        {"an application busy before it takes the keys", true, [] { world.busyUntil = 1500; }, 700},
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

TEST_F(ConverterRun, APasteThatFoundTheClipboardTakenGoesOnceMore) {
    // An edit control's paste that found the clipboard held by another program
    // leaves the selection standing: the paste keys go once more, where the
    // control says so. Once only; and never to a program that cannot say; nor
    // where that program placed something of its own meanwhile, which stays on
    // the clipboard, the words the run selected let go.
    struct Case {
        const char* what;
        const char* controlClass;
        int failingPastes;
        bool typed;
        std::u16string result;
        int pastes;
        std::size_t textBefore;  // units before the selection
        bool anotherCopies = false;
    };
    const Case cases[] = {
        {"a selection", "Edit", 1, false, u"привет", 2, 0},
        {"the last word", "Edit", 1, true, u"hello привет", 2, 0},
        {"a paste that succeeds", "Edit", 0, false, u"привет", 1, 0},
        {"both pastes failing", "Edit", 2, false, u"ghbdtn", 2, 0},
        {"a program that cannot say", "Chrome_RenderWidgetHostHWND", 1, false, u"ghbdtn", 1, 0},
        {"a paste the control completes, selecting the rest", "Edit", 0, false, u"приветствие", 1, 0},
        // Its ends cannot be told there; a rich edit control still tells that something is selected.
        {"a rich edit control, past 65535 characters", "RICHEDIT50W", 1, false, u"привет", 2, 70000},
        {"an edit control, past 65535 characters", "Edit", 1, false, u"ghbdtn", 1, 70000},
        {"a selection, the program that held the clipboard copying", "Edit", 1, false, u"ghbdtn", 1, 0, true},
        {"the last word, the program that held the clipboard copying", "Edit", 1, true, u"hello ghbdtn", 1, 0, true},
        {"the last word in a rich edit control, the same", "RICHEDIT50W", 1, true, u"hello ghbdtn", 1, 0, true},
    };
    for (const Case& c : cases) {
        if (c.typed) {
            TypedInto(u"hello ghbdtn");
        } else {
            SelectedIn(u"ghbdtn");
        }
        if (c.textBefore) {
            world.documentReady = true;
            world.document = std::u16string(c.textBefore, u'x') + world.selection;
            world.anchor = c.textBefore;
            world.caret = world.document.size();
        }
        UserCopied();
        world.controlClass = c.controlClass;
        world.failingPastes = c.failingPastes;
        world.anotherCopiesAsAPasteFails = c.anotherCopies;
        if (c.result == u"приветствие") world.completion = u"ствие";
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        const std::u16string document = world.document.empty() ? (c.typed ? u"hello ghbdtn" : u"ghbdtn")
                                                                : world.document.substr(c.textBefore);
        EXPECT_EQ(document, c.result) << c.what;
        EXPECT_EQ(Occurrences(world.calls, ShiftInsert), c.pastes) << c.what;
        if (!c.anotherCopies) continue;
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(world.clipboardUnicode, u"NEW") << c.what;
        if (c.typed) { EXPECT_TRUE(NothingSelected()) << c.what; }
        if (c.typed) { EXPECT_EQ(world.caret, world.document.size()) << c.what; }
    }
}

TEST_F(ConverterRun, ACopyLateInTheSearchOfAProgramThatCopiesInAnotherThread) {
    // One of its copies comes past its grace, wherever in the search, with a
    // copy of the user's kept: what was selected is let go (Right, as such
    // programs have it, where what is selected is not known), the caret back
    // at the end, and the user's copy back after the late one.
    for (const std::u16string typed : {u"hello ghbdtn", u"hello 2024", u"hello 12\u0301"}) {
        for (std::size_t late = 1; late <= 6; ++late) {
            TypedInto(typed);
            UserCopied();
            world.rightCollapses = true;
            world.copyDelay = 50;
            world.copyDelays.assign(late, 50);
            world.copyDelays.back() = 400;
            EXPECT_EQ(RunConverter("2"), 0);
            world.now += 10000;
            os::Sleep(0);
            EXPECT_TRUE(world.document == typed || world.document == u"hello привет") << late;
            EXPECT_TRUE(NothingSelected()) << late;
            EXPECT_EQ(world.caret, typed.size()) << late;
            EXPECT_EQ(OnClipboard(), PutBack()) << late;
        }
    }
    // Where every copy came in time, a run that converts nothing waits half a
    // second at most for the last one, which did not come (nothing was
    // selected), not the three seconds for a program that has never answered.
    TypedInto(u"hello 2024");
    UserCopied();
    world.copyDelay = 50;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_LT(world.now, 2500u);
    EXPECT_EQ(OnClipboard(), PutBack());
}

TEST_F(ConverterRun, ARunThatOnlyWaitsGivesWayToANewPress) {
    // A run that has done its part and only waits (for copies a program that
    // copies in another thread may still make) gives way to a run that asks for
    // the guard, and hands it the copies still owed; not to a held hotkey's
    // repeat: a key down since the run began, never let go. Nor while its paste
    // may still be read: a slow program pastes late, and a new run would copy,
    // convert and paste the same selection again, twice over.
    struct Case {
        const char* what;
        void (*arrange)();
        bool givesWay;
    };
    const Case cases[] = {
        {"waiting for a late copy", [] {}, true},
        {"... the hotkey held since the run began", [] { world.keyDownUntil[0x91] = ULLONG_MAX; }, false},
        {"... the hotkey let go, and pressed again", [] { world.keyDownUntil[0x91] = 400; }, true},
        {"waiting for the paste to read", [] {
             world.caretAt = std::u16string::npos;
             world.controlClass = "Edit";
             world.pastesAnything = false;
         }, false},
    };
    for (const Case& c : cases) {
        TypedInto(u"hello ghbdtn", 0);  // nothing before the caret: nothing converted
        UserCopied();
        c.arrange();
        const std::vector<std::string> before = OnClipboard();
        world.nextRunAt = 1000;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.gaveWay, c.givesWay) << c.what;
        if (c.givesWay) { EXPECT_LE(world.guardReleasedAt, 1000u + 5) << c.what; }
        if (!c.givesWay) { EXPECT_GE(world.guardReleasedAt, 3000u) << c.what; }
        if (std::string(c.what) == "waiting for a late copy") {
            EXPECT_EQ(world.handing.unanswered, 2) << c.what;  // the first copy keys, and the search's
            EXPECT_EQ(world.handing.application, 500u) << c.what;
            EXPECT_GE(world.handing.until, 3000u) << c.what;
        }
        // Nothing was copied, and the user's clipboard was never touched; or the paste's read was not seen, and
        // the converted text stays, to be pasted by hand.
        if (world.pastesAnything) { EXPECT_EQ(OnClipboard(), before) << c.what; }
        if (!world.pastesAnything) { EXPECT_EQ(world.clipboardUnicode, u"привет") << c.what; }
    }
}

TEST_F(ConverterRun, CopiesOwedToTheRunThatGaveWayComeBeforeThisRunsOwn) {
    // The run this one took over from may still get a copy from the same
    // application, before this run's: a copy that comes while one is owed is
    // this run's only where none follows it.
    for (bool staleCopyComes : {false, true}) {
        SelectedIn(u"ghbdtn");
        world.copyDelay = 180;  // a program that copies in another thread, within its grace
        world.handed = {1, 500, 2500};
        if (staleCopyComes) world.copies.push_back({230, u"old selection", {}});
        EXPECT_EQ(RunConverter("2"), 0) << staleCopyComes;
        EXPECT_EQ(world.pasted, u"привет") << staleCopyComes;
    }
    // Owed by another application, or no longer: the first copy is this run's.
    for (const os::Handover handed : {os::Handover{1, 600, 2500}, os::Handover{1, 500, 100}}) {
        SelectedIn(u"ghbdtn");
        world.copyDelay = 100;
        world.handed = handed;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.pasted, u"привет");
        EXPECT_LT(world.now, 200 + 50 + 100 + 100 + 200u);
    }
}

TEST_F(ConverterRun, TheRunWakesAtTheVeryMillisecondOfWhatItWaitsFor) {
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

TEST_F(ConverterRun, TheWholeMistypedRunIsConvertedAndNothingBeforeIt) {
    // The run of words typed by mistake before the caret, found from the copies
    // the keys made and let go of exactly, however the program sees words (at
    // spaces, at punctuation too) and steps over characters.
    enum Words { Spaces, Punctuation };
    enum Steps { Characters, Units, Groups };
    struct Case {
        const char* argument;
        std::u16string typed;
        std::u16string result;
        std::size_t caretAt;
        Words words;
        Steps steps;
    };
    const std::size_t end = std::u16string::npos;
    const std::u16string longLine = Repeated(u"the quick brown fox jumps over the lazy dog ", 25);  // 1,100 units
    const Case cases[] = {
        {"2", u"Привет, rfr ltkf", u"Привет, как дела", end, Spaces, Characters},
        {"2", u"I wrote ghbdtn vbh", u"I wrote привет мир", end, Spaces, Characters},
        {"2", u"Z yt pyf.? xnj crfpfnm", u"Я не знаю, что сказать", end, Spaces, Characters},
        {"2", u"Z yt pyf.? xnj crfpfnm", u"Я не знаю, что сказать", end, Punctuation, Characters},
        {"2", u"руддщ цщкдв", u"hello world", end, Spaces, Characters},
        {"2", u"Скачай git b gjcvjnhb", u"Скачай git и посмотри", end, Spaces, Characters},
        {"2", u"Скачай git b gjcvjnhb", u"Скачай git и посмотри", end, Punctuation, Characters},
        {"2", u"first line\r\nghbdtn vbh", u"first line\r\nпривет мир", end, Spaces, Characters},  // to the line's start
        {"2", u"ok ghbdtn 42 vbh", u"ok привет 42 мир", end, Spaces, Characters},  // a number between mistyped words
        {"2", u"hello ghbdtn vbh", u"hello приdtn vbh", 9, Spaces, Characters},     // the caret inside a word
        {"2", u"ok \U0001F600 ghbdtn vbh", u"ok \U0001F600 привет мир", end, Spaces, Units},
        {"2", u"ok \U0001F44D\U0001F3FD ghbdtn vbh", u"ok \U0001F44D\U0001F3FD привет мир", end, Spaces, Groups},
        {"2", longLine + u"ghbdtn vbh", longLine + u"привет мир", end, Spaces, Characters},  // longer than the search looks at
        {"2", u"hello world " + Repeated(u"ghbdtn ", 8) + u"vbh", u"hello world " + Repeated(u"привет ", 8) + u"мир", end,
         Spaces, Characters},
        {"1", u"say hELLO wORLD", u"say Hello World", end, Spaces, Characters},
        {"1", u"NASA hELLO", u"NASA Hello", end, Spaces, Characters},
    };
    for (const Case& c : cases) {
        TypedInto(c.typed, c.caretAt);
        world.wordsStopAtPunctuation = c.words == Punctuation;
        world.pairSteps = c.steps == Units ? 2 : 1;
        world.stepsOverGroups = c.steps == Groups;
        UserCopied();
        EXPECT_EQ(RunConverter(c.argument), 0);
        const std::string what = ::testing::PrintToString(c.typed.substr(0, 40));
        EXPECT_EQ(world.document, c.result) << what;
        EXPECT_TRUE(NothingSelected()) << what;
        EXPECT_EQ(world.caret, c.caretAt == end ? c.result.size() : c.caretAt) << what;
        EXPECT_EQ(LoneRights(world.calls), 0) << what;
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(OnClipboard(), PutBack()) << what;
    }
}

// The text typed with the caret after it, or selected whole in a field that shows a caret.
void TypedOrSelected(const std::u16string& text, bool selected) {
    if (selected) {
        SelectedIn(text);
        world.focus.caret = Caret;
    } else {
        TypedInto(text);
    }
}

TEST_F(ConverterRun, APressAtOnceGivesBackExactlyWhatTheLastOneConverted) {
    // The run, or a selection, converted, then the same key again at once: back
    // exactly as typed (even where the statistics would now read it otherwise,
    // and the characters two keys make alike), and a third press converts it
    // again. The note holds only for the next press, in the same field, with
    // the caret where the run left it and the text before it as it was pasted.
    struct Case {
        const char* what;
        std::u16string typed;
        bool selected;
        const char* argument;
        std::u16string converted;
    };
    const Case cases[] = {
        {"a run", u"I wrote ghbdtn vbh", false, "2", u"I wrote привет мир"},
        {"a run with punctuation", u"Z yt pyf.? xnj crfpfnm", false, "2", u"Я не знаю, что сказать"},
        {"a selection", u"ghbdtn vbh", true, "2", u"привет мир"},
        {"a selection of both layouts' punctuation", u"a $5, 11/9? ^_^", true, "2", u"ф ;5б 11.9, :_:"},
        {"a case fix", u"say hELLO wORLD", false, "1", u"say Hello World"},
    };
    // (An edit control, Scintilla, is asked where its caret is; elsewhere it is where it shows.)
    for (const char* control : {"", "Edit", "Scintilla"}) {
        for (const Case& c : cases) {
            TypedOrSelected(c.typed, c.selected);
            world.controlClass = control;
            EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
            EXPECT_EQ(world.document, c.converted) << c.what;
            EXPECT_EQ(world.notes.size(), 1u) << c.what;
            world.now += 3000;
            EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
            EXPECT_EQ(world.document, c.typed) << c.what;
            EXPECT_TRUE(NothingSelected()) << c.what;
            EXPECT_EQ(world.caret, c.typed.size()) << c.what;
            world.now += 3000;
            EXPECT_EQ(RunConverter(c.argument), 0) << c.what;
            EXPECT_EQ(world.document, c.converted) << c.what;
        }
    }
    // Anything else makes it a new press: another key, the caret moved, text typed, a while gone by.
    struct Other {
        const char* what;
        void (*between)();
        const char* argument;
        std::u16string result;
    };
    const Other others[] = {
        {"the other key", [] {}, "1", u"I wrote привет МИР"},
        // (A new press converts the last word, as ever, and what reads mistyped before it: nothing here.)
        {"the caret moved", [] { world.caret = world.anchor = world.caret - 4; }, "2", u"I wrote ghbdtn мир"},
        {"a character typed", [] {
             world.document += u"f";
             world.caret = world.anchor = world.document.size();
         }, "2", u"I wrote привет vbhа"},
        {"a while gone by", [] { world.now += NoteMilliseconds + 1; }, "2", u"I wrote привет vbh"},
        {"another field", [] { world.focus.control = reinterpret_cast<os::Window>(0x102); }, "2", u"I wrote привет vbh"},
    };
    for (const Other& o : others) {
        TypedInto(u"I wrote ghbdtn vbh");
        EXPECT_EQ(RunConverter("2"), 0) << o.what;
        o.between();
        EXPECT_EQ(RunConverter(o.argument), 0) << o.what;
        EXPECT_EQ(world.document, o.result) << o.what;
        // The press took the note off its field (and left one of its own); another field's it cannot see.
        EXPECT_EQ(world.notes.size(), std::string(o.what) == "another field" ? 2u : 1u) << o.what;
    }
}

}  // namespace

namespace {

// A press in the field where the last run pasted, at the caret where it
// left it, a moment later, but with other text of the same length typed there
// since (the pasted words erased and others typed): a new press, which converts
// what reads mistyped before the caret.
TEST_F(ConverterRun, TextTypedAgainAsLongMakesTheNextPressANewOne) {
    struct Case {
        const char* what;
        std::u16string typed, converted;
        bool selected;
        std::u16string retyped, expected;
    };
    const Case cases[] = {
        {"the last word typed again", u"I wrote ghbdtn vbh", u"I wrote привет мир", false, u"I wrote привет lfv",
         u"I wrote привет дам"},
        {"the run typed again", u"I wrote ghbdtn vbh", u"I wrote привет мир", false, u"I wrote vjkjrj lfv",
         u"I wrote молоко дам"},
        {"a selection's word typed again", u"ghbdtn", u"привет", true, u"vjkjrj", u"молоко"},
    };
    for (const char* control : {"", "Edit", "Scintilla"}) {
        for (const Case& c : cases) {
            TypedOrSelected(c.typed, c.selected);
            world.controlClass = control;
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            ASSERT_EQ(world.document, c.converted) << c.what;
            world.now += 3000;
            world.document = c.retyped;
            world.caret = world.anchor = c.retyped.size();
            EXPECT_EQ(RunConverter("2"), 0) << c.what;
            EXPECT_EQ(world.document, c.expected) << c.what << " in '" << control << "'";
            EXPECT_TRUE(NothingSelected()) << c.what;
        }
    }
}

}  // namespace

namespace {

// Another program copies at any millisecond of a run with nothing selected
// (between the run's conversion and its paste too): whatever becomes of the
// conversion, no selection of ours is left, and that program's copy stays.
TEST_F(ConverterRun, AnotherProgramsCopyAtAnyMomentLeavesNoSelectionOfOurs) {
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
