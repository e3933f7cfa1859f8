// The few Win32 operations the converter's run needs, each a thin wrapper.
// The *_win32.cpp files hold the real ones (the run guard, our window and the
// waits, the clipboard, the window in front); the tests link a recording fake.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

using Window = void*;
using BlockHandle = void*;  // a movable global memory block (HGLOBAL)
using Picture = void*;  // a bitmap, a metafile (or a metafile picture's block) or a palette of ours

// Frees a block of ours: what Block does as it goes.
void FreeBlock(BlockHandle block);

// A movable global memory block of ours, for the clipboard: freed when it goes,
// unless handed on, to the clipboard (SetClipboardData) or to another Block.
class Block {
public:
    Block() = default;
    explicit Block(BlockHandle handle) : handle_(handle) {}
    Block(Block&& other) : handle_(other.Release()) {}
    Block& operator=(Block&& other) {
        if (this != &other) {
            if (handle_) FreeBlock(handle_);
            handle_ = other.Release();
        }
        return *this;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        if (handle_) FreeBlock(handle_);
    }
    explicit operator bool() const { return handle_ != nullptr; }
    BlockHandle handle() const { return handle_; }
    // Hands the block on: it is no longer this one's to free.
    BlockHandle Release() {
        BlockHandle handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    BlockHandle handle_ = nullptr;
};

constexpr unsigned FormatText = 1;          // CF_TEXT
constexpr unsigned FormatUnicodeText = 13;  // CF_UNICODETEXT
constexpr unsigned FormatLocale = 16;       // CF_LOCALE
constexpr unsigned KeyExtended = 0x0001;    // KEYEVENTF_EXTENDEDKEY
constexpr unsigned KeyUp = 0x0002;          // KEYEVENTF_KEYUP
constexpr unsigned LayoutActivate = 1;      // KLF_ACTIVATE
constexpr unsigned CodePageUtf8 = 65001;    // CP_UTF8
constexpr unsigned NoBestFitChars = 0x400;  // WC_NO_BEST_FIT_CHARS

// The session-wide guard that lets one run go at a time: a named mutex, the
// event through which a newer run tells the one that holds it that it waits,
// and the block every run of the session shares (when the last run ended,
// which run asked last). Its handles go with the process: the system lets go
// of the mutex however the process ends.
struct RunGuard {
    void* mutex;
    void* nextRun;  // the event
    void* shared;   // the shared block, mapped
    unsigned long long started;  // when this run's process was started
};

// Takes the guard, telling a run that holds it that this one waits, and
// waiting for it. False when this run was started before the last one ended,
// unless that run let it go: a second press during a run, or a held hotkey's
// repeat, converts nothing. Held until ReleaseRunGuard, or until the process ends.
bool TakeRunGuard(RunGuard& guard);
// Lets the next run go. With `lettingGo`, the run that asked last goes (a
// press that came while this run only waited); otherwise this run notes that
// it has ended now.
void ReleaseRunGuard(RunGuard& guard, bool lettingGo);

// Who asked our window for a format it offered, and how far the application
// had got with the paste keys then: the process that had the clipboard open to
// ask (0 where it opened it for no window of its own), and the states of
// Insert and Shift in the input state the run shares (as KeyState gives them).
struct RenderRequest {
    unsigned long opener;
    short insert, shift;
};

// Our hidden top-level window, never shown or activated. It owns the clipboard
// while the run places on it, hears of every change of it (which ends a Wait),
// and renders what the run offered without data when a program asks for it
// (WM_RENDERFORMAT), or, as it goes, all of it (WM_RENDERALLFORMATS). Its
// procedure runs whenever the run waits or sleeps (Wait, Sleep and RunWithin
// answer the messages other threads send), and writes here only: it hands the
// blocks on as it renders them, and counts and notes the requests.
struct HiddenWindow {
    Window handle;
    Block unicode, ansi;   // the converted text offered, not rendered yet
    unsigned requests;     // requests to render answered
    RenderRequest first;   // the first of them
    unsigned sequence;     // the clipboard's sequence number as the last render left it
    // The changes it has been told of, counted as waits take its messages; and whether one that
    // ClipboardChangesHeard took is still to end a wait.
    unsigned changes;
    bool changeUntold;
};
// False where no window can be made. The window must stay where it is until DestroyWindow.
bool CreateHiddenWindow(HiddenWindow& window);
void DestroyWindow(HiddenWindow& window);

// The window in front, the control in it that has the keyboard focus, and the
// window that shows a text caret, if any. Two are the same focus when window
// and control are: a program whose fields are not windows of their own (a
// browser, Electron, WPF, Qt, Office) gives one handle for all of them.
struct KeyboardFocus {
    Window window, control, caret;
    long caretX = 0, caretY = 0;  // where the caret stands in its window
    bool operator==(const KeyboardFocus& other) const { return window == other.window && control == other.control; }
    bool operator!=(const KeyboardFocus& other) const { return !(*this == other); }
};
KeyboardFocus FocusedControl();
// The window's class name, cut to `room` (which holds its NUL); empty when there is no window.
void ClassName(Window window, char* name, std::size_t room);
// The window's style (GWL_STYLE), which any process can read.
long WindowStyle(Window window);
// What a control answers a message that takes and gives back only numbers (0, 0
// as its parameters); 0 when it does not answer within ControlAnswerMilliseconds.
long AskControl(Window control, unsigned message);

// Shares the input state of the thread behind the focus, so that KeyState tells
// which of the keys sent to it that thread has taken from its queue. False when
// it cannot be shared. Ends with the process, or with DetachInput.
bool AttachInput(const KeyboardFocus& focus);
void DetachInput(const KeyboardFocus& focus);
// GetKeyState: the high bit set while the key is down, the low bit toggled at each press taken.
short KeyState(unsigned char virtualKey);
// Whether the window's thread answers a message at once (within AtOnceMilliseconds): it is not busy or hung.
bool AnswersAtOnce(Window window);
// Whether the key is down now, for the whole system (GetAsyncKeyState).
bool KeyDown(unsigned char virtualKey);
// GetKeyboardState: every key's state byte, as KeyState has it; false where it cannot be read.
bool KeyboardState(unsigned char* keys);

// The installed keyboard layouts (HKL), at most `room` of them; how many there are.
std::size_t KeyboardLayouts(std::uintptr_t* layouts, std::size_t room);
// Asks the window to switch its input language to the layout (WM_INPUTLANGCHANGEREQUEST).
void RequestInputLanguage(Window window, std::uintptr_t layout);

// A pause of at least that long, handling this thread's messages meanwhile:
// programs that wait on the clipboard's owner are answered.
void Sleep(unsigned milliseconds);

// What ended a wait.
enum class Woken {
    Time,       // its bound came
    Clipboard,  // the clipboard changed (our window listens for each change), our own changes too
    Message,    // our window answered a program's request for the converted text (window.requests)
    NextRun,    // a newer run asks for the guard: a new press waits
};
// Waits at most `milliseconds` for the clipboard to change or `window` to
// answer a request (answering messages sent meanwhile), and, with `guard`,
// for a newer run to ask for it.
Woken Wait(HiddenWindow& window, unsigned milliseconds, const RunGuard* guard = nullptr);
unsigned long long Milliseconds();  // a monotonic clock
// When the last input event came, from anyone (GetLastInputInfo), on the clock's low 32 bits.
unsigned long LastInputTime();
void LoadLayout(const char* layoutId, unsigned flags);
void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags);

unsigned ClipboardSequence();
// How many changes of the clipboard our window has been told of so far, one for each program's
// change (a sequence number may move by several for one): those not yet taken from its queue too.
unsigned ClipboardChangesHeard(HiddenWindow& window);
bool OpenClipboard(Window owner);
// The window that placed what the clipboard holds (GetClipboardOwner).
Window ClipboardOwner();
// The process of the window that has the clipboard open (GetOpenClipboardWindow); 0 for none.
unsigned long ClipboardOpenerProcess();
unsigned long WindowProcess(Window window);
// How many formats the clipboard holds; it need not be open.
std::size_t ClipboardFormatCount();
// The formats on the open clipboard, in the order it gives them: the one after `format`, 0 after the last.
unsigned NextClipboardFormat(unsigned format);
// The data of a format on the open clipboard, locked for reading until
// UnlockClipboardData: `size` bytes, the block's whole size. `bytes` is null
// when there is no such data. Asking renders a format offered without data.
struct ClipboardData {
    const void* bytes;
    std::size_t size;
    void* handle;
};
ClipboardData LockClipboardData(unsigned format);
void UnlockClipboardData(const ClipboardData& data);
// The format that programs register under `name`; 0 when none can be had.
unsigned ClipboardFormat(const char* name);
// Whether the clipboard offers the format, with data or to be rendered on request.
bool HasClipboardFormat(unsigned format);
// What `test` says of the clipboard's data in that format, read within the
// block's size; false when there is no such data.
bool ClipboardDataPasses(unsigned format, bool (*test)(const unsigned char* data, std::size_t size));

// Text on the clipboard, locked for reading until UnlockClipboardText: `length`
// units (bytes of CF_TEXT, UTF-16 units of CF_UNICODETEXT) up to its first NUL
// and within its block. `units` is null when the clipboard has no such text.
struct ClipboardText {
    const void* units;
    std::size_t length;
    void* handle;
};
ClipboardText LockClipboardText(unsigned format);
void UnlockClipboardText(const ClipboardText& text);
// How many UTF-16 units CF_TEXT makes through the ANSI code page; 0 when it is
// more than the conversion call takes. Then those units, written to `out`.
std::size_t AnsiTextLength(const ClipboardText& ansi);
void AnsiTextToUnicode(const ClipboardText& ansi, char16_t* out, std::size_t length);

unsigned AnsiCodePage();  // GetACP
// The input language of this thread: the locale that Windows stamps on
// clipboard text placed without one.
unsigned InputLocale();
// The system's locale, whose ANSI code page is the machine's.
unsigned SystemLocale();
unsigned LocaleCodePage(unsigned locale);  // LOCALE_IDEFAULTANSICODEPAGE
// A new block for CF_LOCALE holding the locale; none when out of memory.
Block NewLocaleBlock(unsigned locale);
// A new block of one byte; none when out of memory.
Block NewByteBlock(unsigned char value);
// A new block holding a copy of `size` bytes; none when out of memory.
Block NewDataBlock(const void* bytes, std::size_t size);
// A copy of a picture on the open clipboard (CF_BITMAP, CF_ENHMETAFILE,
// CF_METAFILEPICT, CF_PALETTE and their display forms), made with the picture's
// own copy function; null where there is none or it cannot be made.
Picture CopyPicture(unsigned format);
// About how many bytes it takes.
std::size_t PictureBytes(unsigned format, Picture picture);
// Places it on the open clipboard, which owns it from then on; where it does not take it, it is freed.
void PlacePicture(unsigned format, Picture picture);
void FreePicture(unsigned format, Picture picture);

// Leaves `count` numbers on a window (as its properties, which live with it),
// as the note's numbers from `first` on, for the next run to take off again; a
// note's first number is never 0. TakeNote reads and removes them, each one
// that is not there read as 0.
void LeaveNote(Window window, std::size_t first, const std::uint32_t* values, std::size_t count);
void TakeNote(Window window, std::size_t first, std::uint32_t* values, std::size_t count);

// Runs `work` on a thread of its own, waiting for it (answering messages sent
// meanwhile) for at most `milliseconds`. False where it has not ended by then:
// it is left to end by itself (stopped where it stands, it could leave a lock
// of the process taken for good), and then `abandon` frees its context. Work
// that can stops by itself by then: what it may still wait for is another
// program, and the process's end stops that.
bool RunWithin(void (*work)(void* context), void (*abandon)(void* context), void* context, unsigned milliseconds);

// Memory of this process's own, for what is kept of the clipboard: null when there is not enough.
void* Allocate(std::size_t size);
void Free(void* memory);
// A new block for CF_UNICODETEXT of `units` UTF-16 units, locked at `locked`
// until UnlockBlock. None when out of memory.
Block NewUnicodeBlock(std::size_t units, char16_t*& locked);
void UnlockBlock(const Block& block);
// A new block for CF_TEXT holding the first `units` units of a Unicode block
// (its NUL included) in the ANSI code page, converted with `ansiFlags`
// (WideCharToMultiByte's). None when out of memory or too large.
Block NewAnsiBlock(const Block& unicode, std::size_t units, unsigned ansiFlags);
bool EmptyClipboard();
// On success the clipboard owns the block; on failure the block is freed. Either way it is handed on.
bool SetClipboardData(unsigned format, Block&& block);
// Offers the format with no data, to be rendered when a program asks for it.
bool OfferClipboardFormat(unsigned format);
void CloseClipboard();

}  // namespace os
