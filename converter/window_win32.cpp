// Our hidden window in the Win32 layer, and the waits of a run: the messages
// other threads send are answered meanwhile, our window's among them.
#include <windows.h>

#include "bounds.h"
#include "platform_win32.h"

namespace os {

namespace {

// Renders a format our window offered, handing its block to the clipboard, and notes who asked.
void Render(HiddenWindow& window, UINT format) {
    if (!window.requests) {
        HWND opener = GetOpenClipboardWindow();
        window.first = {opener ? WindowProcess(opener) : 0, GetKeyState(VK_INSERT), GetKeyState(VK_SHIFT)};
    }
    ++window.requests;
    Block& block = format == CF_UNICODETEXT ? window.unicode : window.ansi;
    if ((format == CF_UNICODETEXT || format == CF_TEXT) && block) SetClipboardData(format, static_cast<Block&&>(block));
    window.sequence = GetClipboardSequenceNumber();  // the asker has the clipboard open: nothing else changes it
}

// The window is going with formats not rendered: all of them now, while the clipboard is still ours.
void RenderAll(HiddenWindow& window) {
    if (!::OpenClipboard(static_cast<HWND>(window.handle))) return;
    if (GetClipboardOwner() == window.handle) {
        if (window.unicode) SetClipboardData(CF_UNICODETEXT, static_cast<Block&&>(window.unicode));
        if (window.ansi) SetClipboardData(CF_TEXT, static_cast<Block&&>(window.ansi));
    }
    ::CloseClipboard();
}

LRESULT CALLBACK HiddenWindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(handle, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* window = reinterpret_cast<HiddenWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (window && message == WM_RENDERFORMAT) {
        Render(*window, static_cast<UINT>(wParam));
        return 0;
    }
    if (window && message == WM_RENDERALLFORMATS) {
        RenderAll(*window);
        return 0;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

}  // namespace

bool CreateHiddenWindow(HiddenWindow& window) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HiddenWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Tessarovin";
    RegisterClassW(&windowClass);
    // Never shown, so the show command that a shortcut passes has nothing to act on.
    window.handle = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Tessarovin", L"Tessarovin", WS_POPUP, 0, 0,
                                    0, 0, nullptr, nullptr, windowClass.hInstance, &window);
    // Each change of the clipboard is posted to it, which ends a wait for one.
    if (window.handle) AddClipboardFormatListener(static_cast<HWND>(window.handle));
    return window.handle != nullptr;
}

void DestroyWindow(HiddenWindow& window) {
    if (window.handle) ::DestroyWindow(static_cast<HWND>(window.handle));
    window.handle = nullptr;
}

namespace {

// Takes our window's change messages from its queue, counting them; whether there was any.
bool TakeChanges(HiddenWindow& window) {
    const unsigned before = window.changes;
    const HWND listener = static_cast<HWND>(window.handle);
    MSG message;
    while (listener && PeekMessageW(&message, listener, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE))
        window.changes += message.message == WM_CLIPBOARDUPDATE;
    return window.changes != before;
}

}  // namespace

unsigned ClipboardChangesHeard(HiddenWindow& window) {
    window.changeUntold = TakeChanges(window) || window.changeUntold;
    return window.changes;
}

// Only messages that other threads send are handled: the clipboard's (a program
// that wants data rendered, or empties a clipboard we own, waits for the
// answer). Input is left alone, for the application whose input we share.
//
// A wait for N ms ends a part of a millisecond late, and one more where the
// tick counter moves just after it was read: the pause is measured on the
// performance counter, waited for less the last millisecond, and that one
// given up in slices, so that it ends within a slice of its length. Under Wine
// each look at the messages is a call to its server, a twentieth of a
// millisecond or more: they are looked at only while a fifth is left.
// (The counter's ticks a millisecond fit 32 bits on every machine: the
// arithmetic stays in 32 bits, which the 32-bit build does without a library
// division.)
void Sleep(unsigned milliseconds) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    const DWORD perMillisecond = frequency.HighPart ? 0 : frequency.LowPart / 1000;
    if (!perMillisecond) {  // no counter, or an unheard-of one: the system's own wait
        ::Sleep(milliseconds);
        return;
    }
    QueryPerformanceCounter(&now);
    const LONGLONG end = now.QuadPart + static_cast<LONGLONG>(perMillisecond) * milliseconds;
    for (; now.QuadPart < end; QueryPerformanceCounter(&now)) {
        const ULONGLONG ticks = static_cast<ULONGLONG>(end - now.QuadPart);
        const DWORD left = ticks >> 32 ? 1000 : static_cast<DWORD>(ticks) / perMillisecond;  // whole milliseconds
        if (left > 1 || ticks * 5 > perMillisecond) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, left > 1 ? left - 1 : 0, QS_SENDMESSAGE);
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        if (left <= 1) SwitchToThread();
    }
}

// Sent messages are answered as they come, so that a program waiting on us
// (one that wants the converted text, or empties the clipboard) is not held
// up; of what is posted, only our window's messages are taken. A change posted
// before the wait began ends it at once: the wait looks at the queue first.
Woken Wait(HiddenWindow& window, unsigned milliseconds, const RunGuard* guard) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    const unsigned answered = window.requests;
    const bool asked = guard && guard->nextRun && guard->shared;
    HANDLE nextRun = asked ? guard->nextRun : nullptr;
    for (;;) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (window.requests != answered) return Woken::Message;
        const bool changed = TakeChanges(window) || window.changeUntold;
        window.changeUntold = false;
        if (changed) return Woken::Clipboard;
        // (The event resets as a wait sees it: a request that came before is looked for first.)
        if (asked && WaitForSingleObject(nextRun, 0) == WAIT_OBJECT_0 && AskedByANewerRun(*guard))
            return Woken::NextRun;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return Woken::Time;
        const DWORD woke = MsgWaitForMultipleObjectsEx(asked ? 1 : 0, asked ? &nextRun : nullptr,
                                                       static_cast<DWORD>(end - now), QS_SENDMESSAGE | QS_POSTMESSAGE,
                                                       MWMO_INPUTAVAILABLE);
        if (asked && woke == WAIT_OBJECT_0 && AskedByANewerRun(*guard)) return Woken::NextRun;
    }
}

unsigned long long Milliseconds() { return GetTickCount64(); }

namespace {

struct Bounded {
    void (*work)(void* context);
    void (*abandon)(void* context);
    void* context;
    volatile LONG state;  // one of the three below
};
constexpr LONG Working = 0, Finished = 1, Abandoned = 2;

DWORD WINAPI RunBounded(LPVOID parameter) {
    Bounded* bounded = static_cast<Bounded*>(parameter);
    bounded->work(bounded->context);
    // Given up on meanwhile, the work's context and its bookkeeping are this thread's to free.
    if (InterlockedExchange(&bounded->state, Finished) == Abandoned) {
        bounded->abandon(bounded->context);
        HeapFree(GetProcessHeap(), 0, bounded);
    }
    return 0;
}

}  // namespace

bool RunWithin(void (*work)(void* context), void (*abandon)(void* context), void* context, unsigned milliseconds) {
    auto* bounded = static_cast<Bounded*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Bounded)));
    if (!bounded) return false;
    *bounded = {work, abandon, context, Working};
    // (It calls a few clipboard functions: a small stack does, where Wine commits a thread's stack whole.)
    HANDLE thread = CreateThread(nullptr, 64 * 1024, RunBounded, bounded, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        HeapFree(GetProcessHeap(), 0, bounded);
        return false;
    }
    const ULONGLONG end = GetTickCount64() + milliseconds;
    bool done = false;
    for (ULONGLONG now = GetTickCount64(); !done && now < end; now = GetTickCount64()) {
        done = MsgWaitForMultipleObjects(1, &thread, FALSE, static_cast<DWORD>(end - now), QS_SENDMESSAGE) == WAIT_OBJECT_0;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    // Finished in the last instant counts as in time; otherwise the thread frees what it has.
    done = done || InterlockedExchange(&bounded->state, Abandoned) == Finished;
    if (done) {
        WaitForSingleObject(thread, INFINITE);  // it has only to return
        HeapFree(GetProcessHeap(), 0, bounded);
    }
    CloseHandle(thread);
    return done;
}

}  // namespace os
