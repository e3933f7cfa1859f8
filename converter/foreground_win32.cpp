// The window in front in the Win32 layer: its focused control and what it
// answers, the input state the run shares with it, the keys sent to it, its
// layouts, and the note left on the field.
#include <windows.h>

#include <cstdint>

#include "bounds.h"
#include "platform.h"

namespace os {

// The thread in front is asked with no thread named: one call to the system
// (under Wine, to its server), whose active window is the window in front. A
// thread that cannot be asked (another desktop) gives no control, every time alike.
KeyboardFocus FocusedControl() {
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(0, &thread) || !thread.hwndActive) return {GetForegroundWindow(), nullptr, nullptr, 0, 0};
    return {thread.hwndActive, thread.hwndFocus, thread.hwndCaret, thread.rcCaret.left, thread.rcCaret.top};
}

void ClassName(Window window, char* name, std::size_t room) {
    if (!window || !GetClassNameA(static_cast<HWND>(window), name, static_cast<int>(room))) name[0] = '\0';
}

long WindowStyle(Window window) { return GetWindowLongW(static_cast<HWND>(window), GWL_STYLE); }

long AskControl(Window control, unsigned message) {
    DWORD_PTR answer = 0;
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    if (!SendMessageTimeoutW(static_cast<HWND>(control), message, 0, 0, flags, ControlAnswerMilliseconds, &answer))
        return 0;
    return static_cast<long>(answer);
}

bool AttachInput(const KeyboardFocus& focus) {
    const DWORD thread = focus.window ? GetWindowThreadProcessId(static_cast<HWND>(focus.window), nullptr) : 0;
    if (!thread || !AttachThreadInput(GetCurrentThreadId(), thread, TRUE)) return false;
    // Windows gives a thread's input state the system's toggles of keys it has
    // not yet seen. Wine starts one with none, and takes the system's only for a
    // key whose system state has changed since: asking for Insert's state does
    // that (it clears the key's "pressed since" mark), so that the toggle read
    // before the copy keys is the one they will flip.
    GetAsyncKeyState(VK_INSERT);
    return true;
}

void DetachInput(const KeyboardFocus& focus) {
    const DWORD thread = focus.window ? GetWindowThreadProcessId(static_cast<HWND>(focus.window), nullptr) : 0;
    if (thread) AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
}

short KeyState(unsigned char virtualKey) { return GetKeyState(virtualKey); }

bool AnswersAtOnce(Window window) {
    DWORD_PTR answer = 0;
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    return window &&
           SendMessageTimeoutW(static_cast<HWND>(window), WM_NULL, 0, 0, flags, AtOnceMilliseconds, &answer) != 0;
}
bool KeyDown(unsigned char virtualKey) { return GetAsyncKeyState(virtualKey) < 0; }
bool KeyboardState(unsigned char* keys) { return GetKeyboardState(keys) != FALSE; }

std::size_t KeyboardLayouts(std::uintptr_t* layouts, std::size_t room) {
    HKL found[64];
    const int count = GetKeyboardLayoutList(64, found);
    for (int i = 0; i < count && static_cast<std::size_t>(i) < room; ++i)
        layouts[i] = reinterpret_cast<std::uintptr_t>(found[i]);
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void RequestInputLanguage(Window window, std::uintptr_t layout) {
    PostMessageW(static_cast<HWND>(window), WM_INPUTLANGCHANGEREQUEST, 0, static_cast<LPARAM>(layout));
}

unsigned long LastInputTime() {
    LASTINPUTINFO info = {sizeof info, 0};
    return GetLastInputInfo(&info) ? info.dwTime : 0;
}
void LoadLayout(const char* layoutId, unsigned flags) { LoadKeyboardLayoutA(layoutId, flags); }

void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags) {
    keybd_event(virtualKey, scanCode, flags, 0);
}

unsigned long WindowProcess(Window window) {
    DWORD process = 0;
    if (window) GetWindowThreadProcessId(static_cast<HWND>(window), &process);
    return process;
}

namespace {

// The name of the note's number `slot`: "Tessarovin.note." and a character from '0' on (digits, signs, then
// capitals): property names are atoms, which tell no case apart, so no two may be one letter in two cases.
void NoteName(std::size_t slot, wchar_t (&name)[24]) {
    const wchar_t base[] = L"Tessarovin.note.";
    for (std::size_t i = 0; i < sizeof base / sizeof base[0]; ++i) name[i] = base[i];
    name[16] = static_cast<wchar_t>(L'0' + slot);
    name[17] = L'\0';
}

}  // namespace

// A property holds a handle's worth, from any process; it goes with the window.
// One of none reads as 0: the first number is never 0, and says that the note is there.
void LeaveNote(Window window, std::size_t first, const std::uint32_t* values, std::size_t count) {
    wchar_t name[24];
    for (std::size_t i = 0; window && i < count; ++i) {
        NoteName(first + i, name);
        SetPropW(static_cast<HWND>(window), name, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(values[i])));
    }
}

void TakeNote(Window window, std::size_t first, std::uint32_t* values, std::size_t count) {
    wchar_t name[24];
    for (std::size_t i = 0; i < count; ++i) {
        NoteName(first + i, name);
        values[i] = window ? static_cast<std::uint32_t>(
                                 reinterpret_cast<std::uintptr_t>(RemovePropW(static_cast<HWND>(window), name)))
                           : 0;
    }
}

}  // namespace os
