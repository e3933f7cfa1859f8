#include <windows.h>
#include <tlhelp32.h>

#include <climits>
#include <cstdint>

#include "platform.h"
#include "bounds.h"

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

// A new block of `size` bytes for the clipboard, written by `fill` while it is
// locked; none when out of memory (what was allocated is freed as it goes).
template <typename Fill>
Block NewBlock(SIZE_T size, Fill fill) {
    Block block(GlobalAlloc(ClipboardBlockFlags, size));
    LockedBlock locked(block.handle());
    if (!locked.data()) return Block();
    fill(locked.data());
    return block;
}

}  // namespace

namespace {

// What every run of the session shares, in a block that each maps: it lives as
// long as a run has it open, one waiting included. Times are FILETIMEs.
struct RunBlock {
    ULONGLONG ended;    // when the last run ended: runs started before then convert nothing
    ULONGLONG askedBy;  // when the newest run that asks for the guard was started
    ULONGLONG handedTo;  // when the run that was handed `handed` was started
    Handover handed;
};

volatile RunBlock* Shared(const RunGuard& guard) { return static_cast<volatile RunBlock*>(guard.shared); }

ULONGLONG FileTimeValue(const FILETIME& time) { return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

ULONGLONG ProcessStarted(HANDLE process) {
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(process, &created, &exited, &kernel, &user) ? FileTimeValue(created) : 0;
}

}  // namespace

bool TakeRunGuard(RunGuard& guard, Handover& handed) {
    handed = Handover{};
    guard = RunGuard{};
    guard.started = ProcessStarted(GetCurrentProcess());
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(RunBlock),
                                      L"Local\\Tessarovin.ended");
    if (block) guard.shared = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, sizeof(RunBlock));
    volatile RunBlock* shared = Shared(guard);
    // The handles are never closed: the system lets go of the mutex when the
    // process ends, however it ends, so a crash never leaves it taken.
    guard.mutex = CreateMutexW(nullptr, FALSE, L"Local\\Tessarovin.run");
    guard.nextRun = CreateEventW(nullptr, FALSE, FALSE, L"Local\\Tessarovin.next");
    // Without a guard at all (no mutex could be made) the run goes on as it always could.
    if (!guard.mutex) return true;
    if (shared && guard.nextRun) {
        if (shared->askedBy < guard.started) shared->askedBy = guard.started;
        SetEvent(guard.nextRun);
    }
    const DWORD waited = WaitForSingleObject(guard.mutex, RunGuardWaitMilliseconds);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
    if (shared && guard.started <= shared->ended) {
        ReleaseMutex(guard.mutex);
        return false;
    }
    if (shared && shared->handedTo == guard.started)
        handed = {shared->handed.unanswered, shared->handed.application, shared->handed.until};
    // A request to give way that came before this run held the guard is none to it.
    if (guard.nextRun) ResetEvent(guard.nextRun);
    return true;
}

namespace {

// Waits until every converter other than this one that was started by `time` has gone.
void WaitForEarlierRuns(ULONGLONG time) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = path + length;
    while (name > path && name[-1] != L'\\') --name;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    HANDLE earlier[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && count < MAXIMUM_WAIT_OBJECTS;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || lstrcmpiW(entry.szExeFile, name) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (!process) continue;
        const ULONGLONG created = ProcessStarted(process);
        if (created && created <= time) {
            earlier[count++] = process;
        } else {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    if (count) WaitForMultipleObjects(count, earlier, TRUE, RunGuardWaitMilliseconds);
    for (DWORD i = 0; i < count; ++i) CloseHandle(earlier[i]);
}

}  // namespace

void ReleaseRunGuard(RunGuard& guard, const Handover* handing) {
    volatile RunBlock* shared = Shared(guard);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG ended = FileTimeValue(now);
    if (shared && handing) {
        // Runs started before the one it gives way to (a held hotkey's repeats) still convert nothing.
        ended = shared->askedBy - 1;
        shared->handedTo = shared->askedBy;
        shared->handed.unanswered = handing->unanswered;
        shared->handed.application = handing->application;
        shared->handed.until = handing->until;
    }
    if (shared) shared->ended = ended;
    if (guard.mutex) ReleaseMutex(guard.mutex);
    // The block lives only while a run has it open, and a run started before
    // then may not have reached it yet (starting a process takes a while): it
    // is kept open until every such run has seen it and gone.
    if (shared) WaitForEarlierRuns(ended);
}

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

KeyboardFocus FocusedControl() {
    HWND front = GetForegroundWindow();
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    // A thread that cannot be asked (another desktop) gives no control, every time alike.
    if (!front || !GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &thread))
        return {front, nullptr, nullptr, 0, 0};
    return {front, thread.hwndFocus, thread.hwndCaret, thread.rcCaret.left, thread.rcCaret.top};
}

void ClassName(Window window, char* name, std::size_t room) {
    if (!window || !GetClassNameA(static_cast<HWND>(window), name, static_cast<int>(room))) name[0] = '\0';
}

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

// Only messages that other threads send are handled: the clipboard's (a program
// that wants data rendered, or empties a clipboard we own, waits for the
// answer). Input is left alone, for the application whose input we share.
//
// A wait for N ms ends a part of a millisecond late, and one more where the
// tick counter moves just after it was read: the pause is measured on the
// performance counter, waited for less the last millisecond, and that one
// given up in slices, so that it ends within a slice of its length.
void Sleep(unsigned milliseconds) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const LONGLONG end = now.QuadPart + frequency.QuadPart * milliseconds / 1000;
    for (; now.QuadPart < end; QueryPerformanceCounter(&now)) {
        const LONGLONG left = (end - now.QuadPart) * 1000 / frequency.QuadPart;  // whole milliseconds
        MsgWaitForMultipleObjects(0, nullptr, FALSE, left > 1 ? static_cast<DWORD>(left - 1) : 0, QS_SENDMESSAGE);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (left <= 1) SwitchToThread();
    }
}

// Sent messages are answered as they come, so that a program waiting on us
// (one that wants the converted text, or empties the clipboard) is not held
// up; of what is posted, only our window's messages are taken. A change posted
// before the wait began ends it at once: the wait looks at the queue first.
Woken Wait(const HiddenWindow& window, unsigned milliseconds, const RunGuard* givingWayTo) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    const unsigned answered = window.requests;
    const HWND listener = static_cast<HWND>(window.handle);
    const bool asked = givingWayTo && givingWayTo->nextRun && givingWayTo->shared;
    HANDLE nextRun = asked ? givingWayTo->nextRun : nullptr;
    const auto askedByANewerRun = [givingWayTo] {
        return Shared(*givingWayTo)->askedBy > givingWayTo->started;
    };
    for (;;) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (window.requests != answered) return Woken::Message;
        bool changed = false;
        while (listener && PeekMessageW(&message, listener, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE))
            changed = changed || message.message == WM_CLIPBOARDUPDATE;
        if (changed) return Woken::Clipboard;
        // (The event resets as a wait sees it: a request that came before is looked for first.)
        if (asked && WaitForSingleObject(nextRun, 0) == WAIT_OBJECT_0 && askedByANewerRun()) return Woken::NextRun;
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return Woken::Time;
        const DWORD woke = MsgWaitForMultipleObjectsEx(asked ? 1 : 0, asked ? &nextRun : nullptr,
                                                       static_cast<DWORD>(end - now), QS_SENDMESSAGE | QS_POSTMESSAGE,
                                                       MWMO_INPUTAVAILABLE);
        if (asked && woke == WAIT_OBJECT_0 && askedByANewerRun()) return Woken::NextRun;
    }
}

unsigned long long Milliseconds() { return GetTickCount64(); }

unsigned long LastInputTime() {
    LASTINPUTINFO info = {sizeof info, 0};
    return GetLastInputInfo(&info) ? info.dwTime : 0;
}
void LoadLayout(const char* layoutId, unsigned flags) { LoadKeyboardLayoutA(layoutId, flags); }

void KeybdEvent(unsigned char virtualKey, unsigned char scanCode, unsigned flags) {
    keybd_event(virtualKey, scanCode, flags, 0);
}

unsigned ClipboardSequence() { return GetClipboardSequenceNumber(); }
bool OpenClipboard(Window owner) { return ::OpenClipboard(static_cast<HWND>(owner)) != FALSE; }

Window ClipboardOwner() { return GetClipboardOwner(); }

unsigned long ClipboardOpenerProcess() {
    HWND opener = GetOpenClipboardWindow();
    return opener ? WindowProcess(opener) : 0;
}

unsigned long WindowProcess(Window window) {
    DWORD process = 0;
    if (window) GetWindowThreadProcessId(static_cast<HWND>(window), &process);
    return process;
}

std::size_t ClipboardFormatCount() {
    const int count = CountClipboardFormats();
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

unsigned NextClipboardFormat(unsigned format) { return EnumClipboardFormats(format); }

ClipboardData LockClipboardData(unsigned format) {
    HANDLE handle = GetClipboardData(format);
    const void* bytes = handle ? GlobalLock(handle) : nullptr;
    if (!bytes) return {nullptr, 0, nullptr};
    return {bytes, GlobalSize(handle), handle};
}

void UnlockClipboardData(const ClipboardData& data) {
    if (data.handle) GlobalUnlock(data.handle);
}

// The run asks for the same few names again and again (each a call to the
// system): their numbers, which do not change in a session, are kept by name.
unsigned ClipboardFormat(const char* name) {
    static struct {
        const char* name;
        unsigned format;
    } known[24];
    for (const auto& entry : known)
        if (entry.name == name) return entry.format;
    const unsigned format = RegisterClipboardFormatA(name);
    for (auto& entry : known) {
        if (entry.name) continue;
        if (format) entry = {name, format};
        break;
    }
    return format;
}
bool HasClipboardFormat(unsigned format) { return IsClipboardFormatAvailable(format) != FALSE; }

bool ClipboardDataPasses(unsigned format, bool (*test)(const unsigned char* data, std::size_t size)) {
    LockedBlock block(GetClipboardData(format));
    return block.data() && test(static_cast<const unsigned char*>(block.data()), block.size());
}

ClipboardText LockClipboardText(unsigned format) {
    HANDLE handle = GetClipboardData(format);
    const void* data = handle ? GlobalLock(handle) : nullptr;
    if (!data) return {nullptr, 0, nullptr};
    // The block's size bounds the read: a text without its NUL is not read past its end.
    const SIZE_T size = GlobalSize(handle);
    std::size_t length = 0;
    if (format == FormatUnicodeText) {
        const auto* units = static_cast<const char16_t*>(data);
        while (length < size / sizeof(char16_t) && units[length]) ++length;
    } else {
        const auto* bytes = static_cast<const char*>(data);
        while (length < size && bytes[length]) ++length;
    }
    return {data, length, handle};
}

void UnlockClipboardText(const ClipboardText& text) {
    if (text.handle) GlobalUnlock(text.handle);
}

std::size_t AnsiTextLength(const ClipboardText& ansi) {
    if (!ansi.length || ansi.length > INT_MAX) return 0;  // MultiByteToWideChar counts in int
    const int length =
        MultiByteToWideChar(CP_ACP, 0, static_cast<const char*>(ansi.units), static_cast<int>(ansi.length), nullptr, 0);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

void AnsiTextToUnicode(const ClipboardText& ansi, char16_t* out, std::size_t length) {
    MultiByteToWideChar(CP_ACP, 0, static_cast<const char*>(ansi.units), static_cast<int>(ansi.length),
                        reinterpret_cast<wchar_t*>(out), static_cast<int>(length));
}

unsigned AnsiCodePage() { return GetACP(); }
unsigned InputLocale() { return LOWORD(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0))); }
unsigned SystemLocale() { return GetSystemDefaultLCID(); }

unsigned LocaleCodePage(unsigned locale) {
    DWORD codePage = 0;
    if (!GetLocaleInfoW(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&codePage),
                        sizeof codePage / sizeof(WCHAR)))
        return 0;
    return codePage;
}

Block NewLocaleBlock(unsigned locale) {
    return NewBlock(sizeof(LCID), [locale](void* data) { *static_cast<LCID*>(data) = locale; });
}

Block NewByteBlock(unsigned char value) {
    return NewBlock(1, [value](void* data) { *static_cast<unsigned char*>(data) = value; });
}

Block NewDataBlock(const void* bytes, std::size_t size) {
    return NewBlock(size, [bytes, size](void* data) { CopyMemory(data, bytes, size); });
}

Picture CopyPicture(unsigned format) {
    HANDLE handle = GetClipboardData(format);
    if (!handle) return nullptr;
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP:
            return CopyImage(handle, IMAGE_BITMAP, 0, 0, 0);
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            return CopyEnhMetaFileW(static_cast<HENHMETAFILE>(handle), nullptr);
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            // A block that holds the metafile's handle, beside its mapping mode and extent.
            METAFILEPICT picture;
            {
                LockedBlock block(handle);
                if (!block.data() || block.size() < sizeof picture) return nullptr;
                picture = *static_cast<const METAFILEPICT*>(block.data());
            }
            picture.hMF = CopyMetaFileW(picture.hMF, nullptr);
            if (!picture.hMF) return nullptr;
            Block copy = NewBlock(sizeof picture, [&picture](void* data) {
                *static_cast<METAFILEPICT*>(data) = picture;
            });
            if (!copy) DeleteMetaFile(picture.hMF);
            return copy.Release();
        }
        case CF_PALETTE: {
            const UINT count = GetPaletteEntries(static_cast<HPALETTE>(handle), 0, 0, nullptr);
            if (!count || count > 256) return nullptr;
            struct {
                LOGPALETTE header;
                PALETTEENTRY more[255];
            } palette;
            palette.header.palVersion = 0x300;
            palette.header.palNumEntries = static_cast<WORD>(count);
            GetPaletteEntries(static_cast<HPALETTE>(handle), 0, count, palette.header.palPalEntry);
            return CreatePalette(&palette.header);
        }
    }
    return nullptr;
}

std::size_t PictureBytes(unsigned format, Picture picture) {
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP: {
            BITMAP bitmap;
            if (!GetObjectW(picture, sizeof bitmap, &bitmap)) return 0;
            return static_cast<std::size_t>(bitmap.bmWidthBytes) * static_cast<std::size_t>(bitmap.bmHeight);
        }
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            return GetEnhMetaFileBits(static_cast<HENHMETAFILE>(picture), 0, nullptr);
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            LockedBlock block(static_cast<HGLOBAL>(picture));
            if (!block.data()) return 0;
            return GetMetaFileBitsEx(static_cast<const METAFILEPICT*>(block.data())->hMF, 0, nullptr);
        }
    }
    return 256 * sizeof(PALETTEENTRY);
}

void FreePicture(unsigned format, Picture picture) {
    switch (format) {
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(picture));
            return;
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            {
                LockedBlock block(static_cast<HGLOBAL>(picture));
                if (block.data()) DeleteMetaFile(static_cast<const METAFILEPICT*>(block.data())->hMF);
            }
            GlobalFree(static_cast<HGLOBAL>(picture));
            return;
        }
    }
    DeleteObject(picture);  // a bitmap, a palette
}

void PlacePicture(unsigned format, Picture picture) {
    if (!::SetClipboardData(format, static_cast<HANDLE>(picture))) FreePicture(format, picture);
}

namespace {

// The name of the note's property `slot`, "Tessarovin.note" and the slot's letter.
void NoteName(std::size_t slot, wchar_t (&name)[24]) {
    const wchar_t base[] = L"Tessarovin.note.";
    for (std::size_t i = 0; i < sizeof base / sizeof base[0]; ++i) name[i] = base[i];
    name[16] = static_cast<wchar_t>(L'a' + slot);
    name[17] = L'\0';
}

}  // namespace

// A property holds a handle's worth, from any process; it goes with the window.
// One of none reads as 0: the first number is never 0, and says that the note is there.
void LeaveNote(Window window, const std::uint32_t* values, std::size_t count) {
    wchar_t name[24];
    for (std::size_t i = 0; window && i < count; ++i) {
        NoteName(i, name);
        SetPropW(static_cast<HWND>(window), name, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(values[i])));
    }
}

bool TakeNote(Window window, std::uint32_t* values, std::size_t count) {
    wchar_t name[24];
    for (std::size_t i = 0; i < count; ++i) {
        NoteName(i, name);
        values[i] = window ? static_cast<std::uint32_t>(
                                 reinterpret_cast<std::uintptr_t>(RemovePropW(static_cast<HWND>(window), name)))
                           : 0;
    }
    return count && values[0];
}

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

void* Allocate(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void Free(void* memory) { HeapFree(GetProcessHeap(), 0, memory); }

Block NewUnicodeBlock(std::size_t units, char16_t*& locked) {
    locked = nullptr;
    if (units > SIZE_MAX / sizeof(char16_t)) return Block();
    Block block(GlobalAlloc(ClipboardBlockFlags, units * sizeof(char16_t)));
    if (block) locked = static_cast<char16_t*>(GlobalLock(block.handle()));
    if (!locked) return Block();
    return block;
}

void UnlockBlock(const Block& block) { GlobalUnlock(block.handle()); }
void FreeBlock(BlockHandle block) { GlobalFree(block); }

Block NewAnsiBlock(const Block& unicode, std::size_t units, unsigned ansiFlags) {
    if (units > INT_MAX) return Block();  // WideCharToMultiByte counts in int
    LockedBlock text(unicode.handle());
    if (!text.data()) return Block();
    const auto* wide = static_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(units);
    const int size = WideCharToMultiByte(CP_ACP, ansiFlags, wide, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return Block();
    return NewBlock(static_cast<SIZE_T>(size), [wide, count, size, ansiFlags](void* data) {
        WideCharToMultiByte(CP_ACP, ansiFlags, wide, count, static_cast<char*>(data), size, nullptr, nullptr);
    });
}

bool EmptyClipboard() { return ::EmptyClipboard() != FALSE; }

bool SetClipboardData(unsigned format, Block&& block) {
    Block placed = static_cast<Block&&>(block);  // freed as it goes, unless the clipboard takes it
    if (!::SetClipboardData(format, placed.handle())) return false;
    placed.Release();
    return true;
}

bool OfferClipboardFormat(unsigned format) {
    // A null handle, as Windows takes it: the data comes once a program asks for it.
    ::SetClipboardData(format, nullptr);
    return IsClipboardFormatAvailable(format) != FALSE;
}

void CloseClipboard() { ::CloseClipboard(); }

}  // namespace os
