#include <windows.h>

#include <climits>
#include <cstring>
#include <cwchar>

#include "platform.h"

namespace os {
namespace {

// Holds a global memory block locked for as long as it lives.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    ~LockedBlock() {
        if (data_) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    void* data() const { return data_; }
    SIZE_T size() const { return data_ ? GlobalSize(block_) : 0; }

private:
    HGLOBAL block_;
    void* data_;
};

constexpr UINT ClipboardBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

}  // namespace

bool TakeRunGuard() {
    // The handle is never closed: the system lets go of the mutex when the
    // process ends, however it ends, so a crash never leaves it taken.
    HANDLE guard = CreateMutexW(nullptr, TRUE, L"Local\\Tessarovin.run");
    // Without a guard at all (no mutex could be made) the run goes on as it always could.
    return !guard || GetLastError() != ERROR_ALREADY_EXISTS;
}

Window CreateHiddenWindow() {
    // Never shown, so the show command that a shortcut passes has nothing to act on.
    return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "Tessarovin", WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void DestroyWindow(Window window) {
    if (window) ::DestroyWindow(static_cast<HWND>(window));
}

KeyboardFocus FocusedControl() {
    HWND front = GetForegroundWindow();
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    // A thread that cannot be asked (another desktop) gives no control, both times alike.
    HWND control = front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &thread) ? thread.hwndFocus : nullptr;
    return {front, control};
}

void Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }
unsigned long long Milliseconds() { return GetTickCount64(); }
void LoadLayout(const char* layoutId, unsigned flags) { LoadKeyboardLayoutA(layoutId, flags); }

void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags) {
    keybd_event(virtualKey, scanCode, flags, 0);
}

unsigned ClipboardSequence() { return GetClipboardSequenceNumber(); }
bool OpenClipboard(Window owner) { return ::OpenClipboard(static_cast<HWND>(owner)) != FALSE; }

unsigned ClipboardFormat(const char* name) { return RegisterClipboardFormatA(name); }
bool HasClipboardFormat(unsigned format) { return IsClipboardFormatAvailable(format) != FALSE; }

bool ClipboardDataPasses(unsigned format, bool (*test)(const unsigned char* data, std::size_t size)) {
    LockedBlock block(GetClipboardData(format));
    return block.data() && test(static_cast<const unsigned char*>(block.data()), block.size());
}

bool ReadClipboard(unsigned format, std::u16string& text) {
    LockedBlock block(GetClipboardData(format));
    if (!block.data()) return false;
    // The block's size bounds the read: a text without its NUL is not read past its end.
    if (format == FormatUnicodeText) {
        const auto* chars = static_cast<const wchar_t*>(block.data());
        text.assign(reinterpret_cast<const char16_t*>(chars), wcsnlen(chars, block.size() / sizeof(wchar_t)));
        return true;
    }
    const auto* bytes = static_cast<const char*>(block.data());
    const size_t length = strnlen(bytes, block.size());
    if (length > INT_MAX) return false;  // more than MultiByteToWideChar takes
    const int count = length ? MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0) : 0;
    text.assign(count, u'\0');
    if (count) MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), reinterpret_cast<wchar_t*>(&text[0]), count);
    return true;
}

unsigned AnsiCodePage() { return GetACP(); }

Block MakeClipboardBlock(unsigned format, const std::u16string& text, unsigned ansiFlags) {
    // WideCharToMultiByte counts in int; the whole text with its NUL must fit.
    if (text.size() >= static_cast<size_t>(INT_MAX)) return nullptr;
    const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
    const int count = static_cast<int>(text.size()) + 1;  // with the NUL
    const int ansiSize = format == FormatUnicodeText
                             ? 0
                             : WideCharToMultiByte(CP_ACP, ansiFlags, wide, count, nullptr, 0, nullptr, nullptr);
    const SIZE_T size = format == FormatUnicodeText ? count * sizeof(wchar_t) : static_cast<SIZE_T>(ansiSize);
    HGLOBAL block = size ? GlobalAlloc(ClipboardBlockFlags, size) : nullptr;
    LockedBlock locked(block);
    if (!locked.data()) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    if (format == FormatUnicodeText) {
        memcpy(locked.data(), wide, size);
    } else {
        WideCharToMultiByte(CP_ACP, ansiFlags, wide, count, static_cast<char*>(locked.data()), ansiSize, nullptr, nullptr);
    }
    return block;
}

bool EmptyClipboard() { return ::EmptyClipboard() != FALSE; }

bool SetClipboardData(unsigned format, Block block) {
    if (::SetClipboardData(format, static_cast<HANDLE>(block))) return true;
    GlobalFree(static_cast<HGLOBAL>(block));
    return false;
}

void CloseClipboard() { ::CloseClipboard(); }

}  // namespace os
