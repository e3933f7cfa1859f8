// The few Win32 operations the converter's run needs, each a thin wrapper.
// platform_win32.cpp holds the real ones; the tests link a recording fake.
#pragma once

#include <cstddef>

namespace os {

using Window = void*;
using Block = void*;  // a movable global memory block

constexpr unsigned FormatText = 1;          // CF_TEXT
constexpr unsigned FormatUnicodeText = 13;  // CF_UNICODETEXT
constexpr unsigned KeyExtended = 0x0001;    // KEYEVENTF_EXTENDEDKEY
constexpr unsigned KeyUp = 0x0002;          // KEYEVENTF_KEYUP
constexpr unsigned LayoutActivate = 1;      // KLF_ACTIVATE
constexpr unsigned CodePageUtf8 = 65001;    // CP_UTF8
constexpr unsigned NoBestFitChars = 0x400;  // WC_NO_BEST_FIT_CHARS

// Takes the session-wide guard that lets one run go at a time. False when
// another run holds it. Once taken it is held until the process ends.
bool TakeRunGuard();

// A hidden top-level window, never shown or activated; it only owns the clipboard.
Window CreateHiddenWindow();
void DestroyWindow(Window window);

// The window in front, and the control in it that has the keyboard focus.
struct KeyboardFocus {
    Window window, control;
    bool operator==(const KeyboardFocus& other) const { return window == other.window && control == other.control; }
};
KeyboardFocus FocusedControl();

void Sleep(unsigned milliseconds);
unsigned long long Milliseconds();  // a monotonic clock
void LoadLayout(const char* layoutId, unsigned flags);
void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags);

unsigned ClipboardSequence();
bool OpenClipboard(Window owner);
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
// A new block for CF_UNICODETEXT of `units` UTF-16 units, locked at `locked`
// until UnlockBlock. Null when out of memory.
Block NewUnicodeBlock(std::size_t units, char16_t*& locked);
void UnlockBlock(Block block);
void FreeBlock(Block block);
// A new block for CF_TEXT holding the first `units` units of a Unicode block
// (its NUL included) in the ANSI code page, converted with `ansiFlags`
// (WideCharToMultiByte's). Null when out of memory or too large.
Block NewAnsiBlock(Block unicode, std::size_t units, unsigned ansiFlags);
bool EmptyClipboard();
// On success the clipboard owns the block; on failure the block is freed.
bool SetClipboardData(unsigned format, Block block);
void CloseClipboard();

}  // namespace os
