// The few Win32 operations the converter's run needs, each a thin wrapper.
// platform_win32.cpp holds the real ones; the tests link a recording fake.
#pragma once

#include <string>

namespace os {

using Window = void*;
using Block = void*;  // a movable global memory block

constexpr unsigned FormatText = 1;         // CF_TEXT
constexpr unsigned FormatUnicodeText = 13; // CF_UNICODETEXT
constexpr unsigned KeyExtended = 0x0001;   // KEYEVENTF_EXTENDEDKEY
constexpr unsigned KeyUp = 0x0002;         // KEYEVENTF_KEYUP
constexpr unsigned LayoutActivate = 1;     // KLF_ACTIVATE

// A hidden top-level window, never shown or activated; it only owns the clipboard.
Window CreateHiddenWindow();
void DestroyWindow(Window window);

void Sleep(unsigned milliseconds);
unsigned long long Milliseconds();  // a monotonic clock
void LoadLayout(const char* layoutId, unsigned flags);
void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags);

unsigned ClipboardSequence();
bool OpenClipboard(Window owner);
// The clipboard's text in that format, up to its first NUL; CF_TEXT is read
// through the ANSI code page. False when the clipboard has no such format.
bool ReadClipboard(unsigned format, std::u16string& text);
// A block for SetClipboardData holding `text` and its NUL: UTF-16 for
// CF_UNICODETEXT, the ANSI code page for CF_TEXT. Null when out of memory.
Block MakeClipboardBlock(unsigned format, const std::u16string& text);
bool EmptyClipboard();
// On success the clipboard owns the block; on failure the block is freed.
bool SetClipboardData(unsigned format, Block block);
void CloseClipboard();

}  // namespace os
