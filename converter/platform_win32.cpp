#include <windows.h>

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

Window CreateHiddenWindow() {
    // Never shown, so the show command that a shortcut passes has nothing to act on.
    return CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "Tessarovin", WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void DestroyWindow(Window window) {
    if (window) ::DestroyWindow(static_cast<HWND>(window));
}

void Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }
unsigned long long Milliseconds() { return GetTickCount64(); }
void LoadLayout(const char* layoutId, unsigned flags) { LoadKeyboardLayoutA(layoutId, flags); }

void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags) {
    keybd_event(virtualKey, scanCode, flags, 0);
}

unsigned ClipboardSequence() { return GetClipboardSequenceNumber(); }
bool OpenClipboard(Window owner) { return ::OpenClipboard(static_cast<HWND>(owner)) != FALSE; }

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
    int length = static_cast<int>(strnlen(bytes, block.size()));
    text.assign(length ? MultiByteToWideChar(CP_ACP, 0, bytes, length, nullptr, 0) : 0, u'\0');
    if (!text.empty()) MultiByteToWideChar(CP_ACP, 0, bytes, length, reinterpret_cast<wchar_t*>(&text[0]), text.size());
    return true;
}

Block MakeClipboardBlock(unsigned format, const std::u16string& text) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
    const int count = static_cast<int>(text.size()) + 1;  // with the NUL
    SIZE_T size = format == FormatUnicodeText ? count * sizeof(wchar_t)
                                              : WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, count, nullptr, 0, nullptr, nullptr);
    HGLOBAL block = size ? GlobalAlloc(ClipboardBlockFlags, size) : nullptr;
    LockedBlock locked(block);
    if (!locked.data()) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    if (format == FormatUnicodeText) {
        memcpy(locked.data(), wide, size);
    } else {
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, count, static_cast<char*>(locked.data()), size, nullptr, nullptr);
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
