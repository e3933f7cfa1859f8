// A recording fake of the converter's Win32 layer (platform.h), and the world it
// stands for: the foreground application, which takes the keys from its queue,
// answers Ctrl+Insert by copying its selection and Shift+Insert by pasting;
// other programs that hold, read and copy to the clipboard; and a clock that
// only the run's sleeps and waits move. Every call the run makes that matters
// to the order of things is recorded in `world.calls`.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

struct FakeWorld {
    std::vector<std::string> calls;
    unsigned long long now = 0;
    unsigned sequence = 7;
    unsigned changesHeard = 0;  // changes of the clipboard our window has been told of, one for each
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
    bool copiesWithoutOwner = false;      // it copies with the clipboard opened for no window (gvim)
    // With nothing selected, the copy keys toggle it between inserting and replacing (gvim's Insert mode).
    bool copyKeysToggleReplace = false;
    bool replacing = false;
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
    os::HiddenWindow* window = nullptr;  // the run's, while it has one
    os::Window owner = nullptr;        // the clipboard's owner
    unsigned long opener = 0;          // the process that has it open
    // The paste: read that long after the application takes the paste keys; it
    // waits for the text offered to be rendered by the run, when the run pumps.
    unsigned pasteReadDelay = 0;
    bool pastesWithoutWindow = false;  // it opens the clipboard with no window of its own
    bool pastesAfterKeys = false;      // ... only once it has taken all the paste keys, Shift up too (gvim)
    bool pasteKeysAwaited = false;     // ... which it is taking
    // It reads that many times, `betweenReads` ms apart, and pastes what the last read found (gvim asks
    // whether there is text, then pastes it).
    int pasteReads = 1, readsLeft = 0;
    unsigned betweenReads = 0;
    bool pasteWaiting = false;
    unsigned long long pasteReadAt = 0;
    unsigned long long pastedAt = ~0ull;  // when the paste read
    unsigned long long renderedAt = 0, emptiedAt = 0;  // when the run last rendered, and last emptied the clipboard
    unsigned busyAfterPaste = 0;          // ms after its paste it takes no key (a slow repaint)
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
    bool anotherLeavesNoOwner = false;  // ... and ends at once, or copies for no window: no owner is left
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
    bool letNextGo = false;      // the run let the press that asked go as it ended
    unsigned listenerSaw = 7;    // the sequence number our window was last told of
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
    long style = 0;                       // ... its window style (an edit control's ES_READONLY, ES_PASSWORD)
    bool readOnly = false;                // ... Scintilla's read-only state
    unsigned textLimit = 0xFFFFFFFF;      // ... an edit control's limit (as Wine gives one raised as far as it goes)
    long selections = 1;                  // how many selections a Scintilla control says it has
    bool rectangle = false;               // ... and whether they are the lines of a rectangle
    unsigned long long keyDownUntil[256] = {};  // keys held down by the user until then
    std::vector<std::pair<os::Window, std::uintptr_t>> languageRequests;
    std::map<os::Window, std::map<std::size_t, std::uint32_t>> notes;  // left on windows, as their properties
    std::size_t noteNumbersLeft = 0, noteNumbersTaken = 0;  // the properties set and removed, one call each
    // Questions the run asks without acting: focus and format queries, in order.
    std::vector<std::string> questions;
    int textsLocked = 0, blocksLocked = 0;  // locked and not unlocked again
    std::deque<std::string> locked;         // the data of the formats locked
};

// The world of the test that runs: each test starts from FakeWorld().
extern FakeWorld world;

// Heap allocations made while `counting` is on. The fake's own, standing in for
// the system (whose blocks come from GlobalAlloc, not from this heap), are not counted.
extern bool counting;
extern int allocations;

// The application takes the keys in its queue one after another, unless it is busy.
void TakeKeys();
