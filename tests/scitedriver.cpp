// The tests' driver of a real Scintilla editor, SciTE's single-file Sc1.exe, run under Wine.
//
//   scitedriver editor=EXE home=DIR cases=FILE out=FILE
//     Starts EXE with SciTE_HOME=DIR, where its SciTEUser.properties is, and waits until
//     its editor has the focus. Then, for each case of FILE, in the same editor: sets the
//     document, its line ends and the selection with Scintilla's own messages, starts the
//     command line (as many times as asked, each once the one before has ended and the editor
//     has handled what it sent), waits until the editor has handled every key, and notes the
//     document and the selection; then types one key and notes the document again. Closes the
//     editor at the end. Writes a record for each case to FILE.
//
//   A case is fields "name=value" split by 0x1F, cases split by 0x1E (values may hold line ends):
//     text=UTF-8       the document
//     eol=0|1|2        Scintilla's line end mode (CRLF, CR, LF)
//     select=KIND ...  caret P | stream ANCHOR CARET | rect ANCHOR CARET | lines ANCHOR CARET |
//                      multi ANCHOR CARET ANCHOR CARET... (the last one the main, as
//                      SCI_ADDSELECTION makes it) |
//                      click LINE (a left click in the first margin that selects lines, by
//                      injected mouse events)
//     run=COMMANDLINE  started once, or runs=N times
//     copy=1           instead of a run, Ctrl+Insert, and the clipboard's formats noted
//     type=CHARACTER   typed afterwards (a letter or a digit), default "x"
//     list=1           the clipboard's formats noted after the runs, as copy=1 notes them
//     stood=1          the editor's selection looked at every millisecond while the runs go
//   A record is fields "name=value" the same way:
//     codes=CODE,...   the runs' exit codes ("start-failed" for one that could not start)
//     ms=MS,...        how long each run took, from its start to its end
//     stood=MS,...     with stood=1: for each run, the longest a selection stood in the editor
//     before=SEL       the selection once it was set, as after= is
//     text=UTF-8       the document after the runs
//     after=SEL        "CARET ANCHOR MODE MAIN START-END,START-END..." (byte positions, the
//                      mode as SCI_GETSELECTIONMODE gives it, the main selection's index)
//     typed=UTF-8      the document once the key was typed
//     formats=...      with copy=1: each format a line, "NAME<tab>SIZE HEX" or "NAME<tab>null"
//                      (the first 64 bytes)
//     keys=...         the key events the runs sent, "down|up VK" each, space-separated
//     error=TEXT       what went wrong (the focus lost, the editor not answering)
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "wintest.h"

namespace {

// Scintilla's messages and values (scintilla/include/Scintilla.h).
constexpr UINT SCI_GETLENGTH = 2006, SCI_GETCURRENTPOS = 2008, SCI_GETANCHOR = 2009, SCI_SETSAVEPOINT = 2014,
               SCI_SETEOLMODE = 2031, SCI_SETSEL = 2160, SCI_POINTYFROMPOSITION = 2165, SCI_EMPTYUNDOBUFFER = 2175,
               SCI_SETTEXT = 2181, SCI_GETTEXT = 2182, SCI_GETOVERTYPE = 2187, SCI_GETMARGINWIDTHN = 2243,
               SCI_GETMARGINSENSITIVEN = 2247, SCI_POSITIONFROMLINE = 2167, SCI_TEXTHEIGHT = 2279, SCI_CANCEL = 2325,
               SCI_SETSELECTIONMODE = 2422, SCI_GETSELECTIONMODE = 2423, SCI_GETSELECTIONS = 2570,
               SCI_CLEARSELECTIONS = 2571, SCI_SETSELECTION = 2572, SCI_ADDSELECTION = 2573,
               SCI_GETMAINSELECTION = 2575, SCI_GETSELECTIONNSTART = 2585, SCI_GETSELECTIONNEND = 2587,
               SCI_SETRECTANGULARSELECTIONCARET = 2588, SCI_SETRECTANGULARSELECTIONANCHOR = 2590;
constexpr WPARAM SC_SEL_STREAM = 0, SC_SEL_LINES = 2;
// SciTE's editor pane (IDM_SRCWIN in scite/src/SciTE.h); the output pane is a Scintilla too.
constexpr int EditorPaneId = 350;

using wintest::FromUtf8;
using wintest::Option;
using wintest::ReadFile;
using wintest::Split;
using wintest::ToUtf8;
using wintest::WriteFile;

std::vector<long long> Numbers(const std::string& text) {
    std::vector<long long> numbers;
    for (const std::string& part : Split(text, ' '))
        if (!part.empty()) numbers.push_back(_atoi64(part.c_str()));
    return numbers;
}

// The editor: SciTE's process and windows. The messages that take a pointer get one into memory
// of that process (a pointer into this one means nothing there).
struct Editor {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr, edit = nullptr;
    std::string error;
} editor;

LRESULT Call(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(editor.edit, message, wParam, lParam, SMTO_NORMAL, 10000, &result) && editor.error.empty())
        editor.error = "the editor did not answer message " + std::to_string(message);
    return static_cast<LRESULT>(result);
}

void SetText(const std::string& text) {
    void* remote = VirtualAllocEx(editor.process.hProcess, nullptr, text.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) {
        editor.error = "no memory in the editor's process";
        return;
    }
    WriteProcessMemory(editor.process.hProcess, remote, text.c_str(), text.size() + 1, nullptr);
    Call(SCI_SETTEXT, 0, reinterpret_cast<LPARAM>(remote));
    VirtualFreeEx(editor.process.hProcess, remote, 0, MEM_RELEASE);
}

std::string GetText() {
    const size_t length = Call(SCI_GETLENGTH);
    std::string text(length + 1, '\0');
    void* remote = VirtualAllocEx(editor.process.hProcess, nullptr, length + 1, MEM_COMMIT, PAGE_READWRITE);
    if (!remote) {
        editor.error = "no memory in the editor's process";
        return std::string();
    }
    Call(SCI_GETTEXT, length + 1, reinterpret_cast<LPARAM>(remote));
    ReadProcessMemory(editor.process.hProcess, remote, &text[0], length + 1, nullptr);
    VirtualFreeEx(editor.process.hProcess, remote, 0, MEM_RELEASE);
    text.resize(length);
    return text;
}

// "CARET ANCHOR MODE MAIN START-END,..."
std::string Selection() {
    std::string out = std::to_string(Call(SCI_GETCURRENTPOS)) + " " + std::to_string(Call(SCI_GETANCHOR)) + " " +
                      std::to_string(Call(SCI_GETSELECTIONMODE)) + " " + std::to_string(Call(SCI_GETMAINSELECTION)) +
                      " ";
    const LRESULT count = Call(SCI_GETSELECTIONS);
    for (LRESULT i = 0; i < count; ++i)
        out += (i ? "," : "") + std::to_string(Call(SCI_GETSELECTIONNSTART, i)) + "-" +
               std::to_string(Call(SCI_GETSELECTIONNEND, i));
    return out;
}

// Every key event that reaches the system, noted by a low-level hook on a thread of its own (a
// hook's thread must take messages, and the main thread waits).
CRITICAL_SECTION keysLock;
std::string keysSeen;

LRESULT CALLBACK RecordKey(int code, WPARAM message, LPARAM param) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(param);
        char event[16];
        snprintf(event, sizeof event, "%s %02X ", (key->flags & LLKHF_UP) ? "up" : "down",
                 static_cast<unsigned>(key->vkCode));
        EnterCriticalSection(&keysLock);
        keysSeen += event;
        LeaveCriticalSection(&keysLock);
    }
    return CallNextHookEx(nullptr, code, message, param);
}

DWORD WINAPI HookKeys(void* ready) {
    SetWindowsHookExW(WH_KEYBOARD_LL, RecordKey, GetModuleHandleW(nullptr), 0);
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

std::string TakeKeys() {
    EnterCriticalSection(&keysLock);
    std::string keys;
    keys.swap(keysSeen);
    LeaveCriticalSection(&keysLock);
    if (!keys.empty()) keys.pop_back();
    return keys;
}

void Key(BYTE key, bool extended = false) {
    const BYTE scan = static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    const DWORD flags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
    keybd_event(key, scan, flags, 0);
    keybd_event(key, scan, flags | KEYEVENTF_KEYUP, 0);
}

// Polls the editor's state (what else tells that another process did something) until
// `done` holds, for at most 10 s.
template <typename Done>
bool WaitFor(Done done) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(10))
        if (done()) return true;
    return done();
}

// The editor takes keys from its queue in the order they came: once an Insert typed after
// everything else has toggled its overtype mode, it has handled every key before it. A
// second Insert toggles the mode back.
bool Settle() {
    for (int press = 0; press < 2; ++press) {
        const LRESULT wanted = !Call(SCI_GETOVERTYPE);
        Key(VK_INSERT, true);
        if (!WaitFor([&] { return Call(SCI_GETOVERTYPE) == wanted; })) {
            if (editor.error.empty()) editor.error = "the editor did not take a key: it has not the focus";
            return false;
        }
    }
    return true;
}

bool HasFocus() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetForegroundWindow() == editor.window && GetGUIThreadInfo(editor.process.dwThreadId, &info) &&
           info.hwndFocus == editor.edit;
}

BOOL CALLBACK FindMainWindow(HWND window, LPARAM) {
    DWORD owner = 0;
    wchar_t className[32] = L"";
    GetWindowThreadProcessId(window, &owner);
    if (owner == editor.process.dwProcessId && IsWindowVisible(window) && GetClassNameW(window, className, 32) &&
        lstrcmpW(className, L"SciTEWindow") == 0) {
        editor.window = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindEditorPane(HWND window, LPARAM) {
    wchar_t className[32] = L"";
    if (GetClassNameW(window, className, 32) && lstrcmpW(className, L"Scintilla") == 0 &&
        GetDlgCtrlID(window) == EditorPaneId) {
        editor.edit = window;
        return FALSE;
    }
    return TRUE;
}

bool StartEditor() {
    SetEnvironmentVariableW(L"SciTE_HOME", Option(L"home").c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring line = L"\"" + Option(L"editor") + L"\"";
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, Option(L"home").c_str(), &startup,
                        &editor.process)) {
        editor.error = "the editor could not be started: error " + std::to_string(GetLastError());
        return false;
    }
    WaitForInputIdle(editor.process.hProcess, 30000);
    const bool found = WaitFor([] {
        EnumWindows(FindMainWindow, 0);
        if (editor.window) EnumChildWindows(editor.window, FindEditorPane, 0);
        return editor.edit != nullptr;
    });
    if (!found) {
        editor.error = "the editor showed no window";
        return false;
    }
    // position.maximize brings it to the front, where nothing else does without a window manager.
    if (!WaitFor(HasFocus)) {
        editor.error = "the editor did not get the focus";
        return false;
    }
    return true;
}

void CloseEditor() {
    if (!editor.process.hProcess) return;
    if (editor.edit) Call(SCI_SETSAVEPOINT);
    if (editor.window) PostMessageW(editor.window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(editor.process.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(editor.process.hProcess, 1);
    CloseHandle(editor.process.hProcess);
    CloseHandle(editor.process.hThread);
}

// A left click in the first margin that selects lines (one not sensitive to clicks), on `line`.
void ClickMargin(long long line) {
    int x = 0;
    for (int margin = 0; margin < 5; ++margin) {
        const int width = static_cast<int>(Call(SCI_GETMARGINWIDTHN, margin));
        if (width > 0 && !Call(SCI_GETMARGINSENSITIVEN, margin)) {
            x += width / 2;
            break;
        }
        x += width;
    }
    const LRESULT position = Call(SCI_POSITIONFROMLINE, line);
    POINT point = {x, static_cast<LONG>(Call(SCI_POINTYFROMPOSITION, 0, position) + Call(SCI_TEXTHEIGHT, line) / 2)};
    ClientToScreen(editor.edit, &point);
    SetCursorPos(point.x, point.y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
}

void Select(const std::string& spec) {
    const std::string kind = spec.substr(0, spec.find(' '));
    const std::vector<long long> n = Numbers(spec.substr(kind.size()));
    if (kind == "caret" && n.size() == 1) {
        Call(SCI_SETSEL, n[0], n[0]);
    } else if (kind == "stream" && n.size() == 2) {
        Call(SCI_SETSEL, n[0], n[1]);
    } else if (kind == "rect" && n.size() == 2) {
        Call(SCI_SETRECTANGULARSELECTIONANCHOR, n[0]);
        Call(SCI_SETRECTANGULARSELECTIONCARET, n[1]);
    } else if (kind == "lines" && n.size() == 2) {
        Call(SCI_SETSEL, n[0], n[1]);
        Call(SCI_SETSELECTIONMODE, SC_SEL_LINES);
    } else if (kind == "multi" && n.size() >= 2 && n.size() % 2 == 0) {
        Call(SCI_SETSELECTION, n[1], n[0]);
        for (size_t i = 2; i < n.size(); i += 2) Call(SCI_ADDSELECTION, n[i + 1], n[i]);
    } else if (kind == "click" && n.size() == 1) {
        ClickMargin(n[0]);
    } else {
        editor.error = "no such selection: " + spec;
    }
}

// Back to one empty stream selection at the start, no mode that makes moves extend it.
void Reset(const std::map<std::string, std::string>& fields) {
    // Choosing the stream mode toggles whether moves extend; Cancel then ends that for sure.
    Call(SCI_SETSELECTIONMODE, SC_SEL_STREAM);
    Call(SCI_CANCEL);
    Call(SCI_CLEARSELECTIONS);
    auto eol = fields.find("eol");
    Call(SCI_SETEOLMODE, eol == fields.end() ? 0 : atoi(eol->second.c_str()));
    auto text = fields.find("text");
    SetText(text == fields.end() ? std::string() : text->second);
    Call(SCI_EMPTYUNDOBUFFER);
    Call(SCI_SETSAVEPOINT);
}

// Milliseconds on the performance counter, finer than GetTickCount's steps.
double Now() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Waits for a run to end; where `stood` is given, asks the editor every millisecond meanwhile whether
// something is selected, and sets it to the longest stretch something was.
void WaitForTheRun(HANDLE process, double* stood) {
    if (!stood) {
        WaitForSingleObject(process, 60000);
        return;
    }
    const double start = Now();
    double since = -1;
    *stood = 0;
    for (bool going = true; going;) {
        going = WaitForSingleObject(process, 1) == WAIT_TIMEOUT && Now() - start < 60000;
        const bool selected = going && Call(SCI_GETCURRENTPOS) != Call(SCI_GETANCHOR);
        if (selected && since < 0) since = Now();
        if (!selected && since >= 0) {
            if (Now() - since > *stood) *stood = Now() - since;
            since = -1;
        }
    }
}

std::string StartAndWait(const std::string& commandLine, double* stood) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_RESTORE;  // what a shortcut passes
    std::wstring line = FromUtf8(commandLine);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "start-failed";
    DWORD code = STILL_ACTIVE;
    WaitForTheRun(process.hProcess, stood);
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return std::to_string(code);
}

std::string ClipboardFormats() {
    std::string out;
    if (!OpenClipboard(nullptr)) return "not-open\n";
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        wchar_t name[128] = L"";
        if (!GetClipboardFormatNameW(format, name, 128)) swprintf(name, 128, L"#%u", format);
        out += ToUtf8(name);
        HANDLE data = GetClipboardData(format);
        const unsigned char* bytes = data ? static_cast<const unsigned char*>(GlobalLock(data)) : nullptr;
        if (!bytes) {
            out += "\tnull\n";
            continue;
        }
        const SIZE_T size = GlobalSize(data);
        out += "\t" + std::to_string(size) + " ";
        for (SIZE_T i = 0; i < size && i < 64; ++i) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", bytes[i]);
            out += hex;
        }
        out += "\n";
        GlobalUnlock(data);
    }
    CloseClipboard();
    return out;
}

std::string RunCase(const std::map<std::string, std::string>& fields) {
    auto field = [&](const char* name) {
        auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    };
    std::string record;
    auto add = [&](const std::string& name, const std::string& value) {
        record += (record.empty() ? "" : "\x1f") + name + "=" + value;
    };
    editor.error.clear();
    // A case that left another window in front has said so; the next one starts in front again.
    if (!HasFocus()) SetForegroundWindow(editor.window);
    if (!WaitFor(HasFocus)) editor.error = "the editor did not get the focus back";
    Reset(fields);
    if (!field("select").empty()) Select(field("select"));
    // Scintilla moves the system caret, which others read, only as the user moves it, or as the
    // caret blinks: the keys of Settle put it where the selection set by message has it.
    Settle();
    add("before", Selection());
    std::string codes;
    if (editor.error.empty() && field("copy") == "1") {
        const BYTE control = static_cast<BYTE>(MapVirtualKeyW(VK_CONTROL, MAPVK_VK_TO_VSC));
        keybd_event(VK_CONTROL, control, 0, 0);
        Key(VK_INSERT, true);
        keybd_event(VK_CONTROL, control, KEYEVENTF_KEYUP, 0);
        if (Settle()) add("formats", ClipboardFormats());
    }
    const int runs = field("runs").empty() ? 1 : atoi(field("runs").c_str());
    std::string keys, elapsed, stood;
    for (int i = 0; editor.error.empty() && !field("run").empty() && i < runs; ++i) {
        TakeKeys();
        const DWORD started = GetTickCount();
        double longest = 0;
        codes += (i ? "," : "") + StartAndWait(field("run"), field("stood") == "1" ? &longest : nullptr);
        elapsed += (i ? "," : "") + std::to_string(GetTickCount() - started);
        stood += (i ? "," : "") + std::to_string(static_cast<int>(longest + 0.5));
        // The hook has seen each key the run sent before the run could go on.
        keys += (i ? " | " : "") + TakeKeys();
        Settle();
    }
    if (editor.error.empty() && field("list") == "1") add("formats", ClipboardFormats());
    add("codes", codes);
    add("ms", elapsed);
    if (field("stood") == "1") add("stood", stood);
    add("keys", keys);
    add("text", GetText());
    add("after", Selection());
    if (editor.error.empty()) {
        const std::string typed = field("type").empty() ? "x" : field("type");
        Key(static_cast<BYTE>(toupper(static_cast<unsigned char>(typed[0]))));
        Settle();
        add("typed", GetText());
    }
    add("error", editor.error);
    return record;
}

int Run() {
    InitializeCriticalSection(&keysLock);
    HANDLE hooked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, HookKeys, hooked, 0, nullptr));
    WaitForSingleObject(hooked, 10000);
    CloseHandle(hooked);
    std::string records;
    if (StartEditor()) {
        for (const wintest::Fields& fields : wintest::ReadCases(Option(L"cases")))
            records += RunCase(fields) + "\x1e";
    } else {
        records = "error=" + editor.error + "\x1e";
    }
    CloseEditor();
    WriteFile(Option(L"out"), records);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    wintest::ReadOptions(args, count, 1);
    LocalFree(args);
    return Run();
}
