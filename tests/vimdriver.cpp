// The tests' driver of a real gvim (Vim's GUI for Windows) in its easy mode, run under Wine.
//
//   vimdriver editor=EXE runtime=DIR script=FILE cases=FILE out=FILE
//     Starts EXE -y (easy mode: always inserting, Shift and the arrows select, Ctrl+Insert copies,
//     Shift+Insert pastes) with VIMRUNTIME=DIR, a server name of its own and FILE (vimdriver.vim)
//     sourced, and waits until gvim is the focused window in front. Then, for each case of FILE, in
//     the same gvim: puts what the user had copied on the clipboard; sets the buffer and the caret
//     (Vim's client-server messages, which never touch the clipboard) and selects with Shift+Right
//     pressed as the user presses it; starts the command line (as many times as asked, each once
//     the one before has ended and gvim has handled every key); notes the buffer, the cursor, the
//     mode and the clipboard; then types one key and notes the buffer again. Closes gvim at the
//     end. Writes a record for each case to FILE.
//
//   A case is fields "name=value" split by 0x1F, cases split by 0x1E (values may hold line ends):
//     text=UTF-8       the buffer, lines split by LF
//     caret=N          where the caret is: the characters before it, a line break one
//     select=N         that many characters then selected with Shift+Right (0: none)
//     clip=KIND        what the user copied before: empty (the clipboard emptied, the default);
//                      program (another program's copy, this driver's window its owner: text, HTML
//                      and a format of its own); vim:UTF-8 (that text, selected in gvim and copied
//                      there with Ctrl+Insert, in place of the case's buffer until it is set)
//     run=COMMANDLINE  started once, or runs=N times
//     reselect=N       before each run after the first, that many characters before the caret
//                      selected with Shift+Left, as the user selects what the run before pasted
//     type=CHARACTER   typed afterwards (a letter), default "x"
//     thief=MS         another program (the driver, from a thread of its own) copies "NEW" that many ms
//                      after the first run started, with the clipboard opened for no window, as tools
//                      that copy so do, or one that copied and ended: the clipboard is left with no owner;
//                      thief=copy+MS: that many ms after the clipboard first changed once the run started
//     thiefkind=vim    ... as another gvim copies: with Vim's own format (VimClipboard2) too
//   A record is fields "name=value" the same way:
//     codes=CODE,...   the runs' exit codes ("start-failed" for one that could not start)
//     ms=MS,...        how long each run took, from its start to its end
//     before=STATE     once the selection was made: "MODE CARET ANCHOR MODIFIED" (DriverState()
//                      in vimdriver.vim), a line feed and the buffer
//     after=STATE      the same after the runs
//     typed=UTF-8      the buffer once the key was typed
//     clipbefore=...   every format on the clipboard just before the first run, in its order, a
//                      line each: "NAME<tab>SIZE HEX" ("NAME<tab>null" where it gives no data)
//     clipafter=...    the same after the runs
//     keys=...         the key events the runs sent, "MS down|up VK" each (MS after the first run
//                      started), space-separated, runs split by " | "
//     changes=...      each change of the clipboard meanwhile, "MS SEQUENCE OWNER", the same way:
//                      OWNER as the listener found it when it was told, a moment later (vim,
//                      converter, driver or none; gvim copies for no window of its own, and a
//                      window that has gone since reads as none)
//     thiefplaced=MS   when the other program of thief= had copied, ms after the first run started (-1: never)
//     error=TEXT       what went wrong (the focus lost, gvim not answering)
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "wintest.h"

namespace {

// Vim's client-server messages (os_mswin.c): WM_COPYDATA to its hidden "VIM_MESSAGES" window,
// the kind in dwData, the reply to the window in wParam. Keys go into its typeahead, not mapped
// and counted as not typed, and drop the typed keys it has not handled yet (so they are sent
// only once it has handled all); an expression is evaluated as it comes, and its result sent
// back at once.
constexpr ULONG_PTR CopydataKeys = 0, CopydataExpr = 10, CopydataResult = 11, CopydataErrorResult = 12,
                    CopydataEncoding = 20;

using wintest::FromUtf8;
using wintest::Option;
using wintest::ReadFile;
using wintest::Split;
using wintest::ToUtf8;
using wintest::WriteFile;

// gvim: its process, its main window (which has the focus: its text area takes none) and its
// server's window.
struct Editor {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr, server = nullptr;
    std::string error;
} editor;

// The driver's window: Vim's replies come to it, and it owns what the user copied in another program.
HWND self;
std::string reply;
bool replied, replyFailed;
// The process of the run under way, to name the clipboard's owner.
volatile DWORD runProcess;

LRESULT CALLBACK DriverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData == CopydataResult || data->dwData == CopydataErrorResult) {
            reply.assign(static_cast<const char*>(data->lpData), data->cbData ? data->cbData - 1 : 0);
            replyFailed = data->dwData == CopydataErrorResult;
            replied = true;
        }
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Takes whatever is sent or posted to the driver's windows: a program that empties the clipboard
// waits until its owner has handled WM_DESTROYCLIPBOARD.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Polls what another process did (nothing else tells) until `done` holds, for at most `limit` ms,
// taking the driver's messages meanwhile.
template <typename Done>
bool WaitFor(Done done, DWORD limit = 10000) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < limit;) {
        Pump();
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
}

bool Send(ULONG_PTR kind, const std::string& data) {
    COPYDATASTRUCT message = {kind, static_cast<DWORD>(data.size() + 1), const_cast<char*>(data.c_str())};
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(editor.server, WM_COPYDATA, reinterpret_cast<WPARAM>(self),
                               reinterpret_cast<LPARAM>(&message), SMTO_NORMAL, 10000, &result) != 0;
}

// What gvim makes of a Vim expression; its reply comes while the message is sent.
std::string Eval(const std::string& expression) {
    replied = replyFailed = false;
    reply.clear();
    if (!Send(CopydataEncoding, "utf-8") || !Send(CopydataExpr, expression) || !replied) {
        if (editor.error.empty()) editor.error = "gvim did not answer " + expression;
        return std::string();
    }
    if (replyFailed && editor.error.empty()) editor.error = "gvim could not evaluate " + expression + ": " + reply;
    return reply;
}

// Keys in Vim's notation ("<S-Right>"), into gvim's typeahead after what it has not yet handled.
void Type(const std::string& keys) {
    if ((!Send(CopydataEncoding, "utf-8") || !Send(CopydataKeys, keys)) && editor.error.empty())
        editor.error = "gvim did not take the keys " + keys;
}

// A Vim string literal of UTF-8 text.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out + "\"";
}

// Every key event that reaches the system, and every change of the clipboard, noted with when it
// came by a low-level hook and a clipboard listener on a thread of their own (which takes their
// messages; the main thread waits for runs).
CRITICAL_SECTION seenLock;
std::string keysSeen, changesSeen;
DWORD runStart;

void Note(std::string& log, const std::string& event) {
    EnterCriticalSection(&seenLock);
    log += std::to_string(static_cast<long>(GetTickCount() - runStart)) + " " + event + " ";
    LeaveCriticalSection(&seenLock);
}

LRESULT CALLBACK RecordKey(int code, WPARAM message, LPARAM param) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(param);
        char event[16];
        snprintf(event, sizeof event, "%s %02X", (key->flags & LLKHF_UP) ? "up" : "down",
                 static_cast<unsigned>(key->vkCode));
        Note(keysSeen, event);
    }
    return CallNextHookEx(nullptr, code, message, param);
}

// Who placed what the clipboard holds, without opening it (which would hold it from the others).
std::string ClipboardOwner() {
    HWND owner = GetClipboardOwner();
    if (!owner) return "none";
    DWORD process = 0;
    GetWindowThreadProcessId(owner, &process);
    if (process == editor.process.dwProcessId) return "vim";
    if (process == GetCurrentProcessId()) return "driver";
    if (process == runProcess) return "converter";
    return "process-" + std::to_string(process);
}

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLIPBOARDUPDATE)
        Note(changesSeen, std::to_string(GetClipboardSequenceNumber()) + " " + ClipboardOwner());
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI Watch(void* ready) {
    SetWindowsHookExW(WH_KEYBOARD_LL, RecordKey, GetModuleHandleW(nullptr), 0);
    WNDCLASSW listener = {};
    listener.lpfnWndProc = ListenerProc;
    listener.hInstance = GetModuleHandleW(nullptr);
    listener.lpszClassName = L"vimdriver listener";
    RegisterClassW(&listener);
    AddClipboardFormatListener(CreateWindowW(listener.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                             listener.hInstance, nullptr));
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

std::string Take(std::string& log) {
    EnterCriticalSection(&seenLock);
    std::string taken;
    taken.swap(log);
    LeaveCriticalSection(&seenLock);
    if (!taken.empty()) taken.pop_back();
    return taken;
}

void Key(BYTE key, DWORD flags = 0) {
    const BYTE scan = static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    keybd_event(key, scan, flags, 0);
    keybd_event(key, scan, flags | KEYEVENTF_KEYUP, 0);
}

void KeyWith(BYTE modifier, BYTE key, DWORD flags = 0) {
    const BYTE scan = static_cast<BYTE>(MapVirtualKeyW(modifier, MAPVK_VK_TO_VSC));
    keybd_event(modifier, scan, 0, 0);
    Key(key, flags);
    keybd_event(modifier, scan, KEYEVENTF_KEYUP, 0);
}

bool HasFocus() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetForegroundWindow() == editor.window && GetGUIThreadInfo(editor.process.dwThreadId, &info) &&
           info.hwndFocus == editor.window;
}

// gvim takes keys from its queue in the order they came, and the typed ones after those its server
// was sent: once an F12 typed after everything else has counted (vimdriver.vim), it has handled
// every key before it. F12 is pressed twice, so that its toggle in gvim's input state is as it was:
// Wine may show the converter, sharing that state, a toggle of a key pressed before the run only
// once the run has begun, which it takes for a key the user pressed meanwhile.
bool Settle() {
    const std::string before = Eval("g:driver_settled");
    if (!editor.error.empty()) return false;
    Key(VK_F12);
    Key(VK_F12);
    const std::string after = std::to_string(atol(before.c_str()) + 2);
    if (!WaitFor([&] { return Eval("g:driver_settled") == after || !editor.error.empty(); })) {
        if (editor.error.empty()) editor.error = "gvim did not take a key: it has not the focus";
        return false;
    }
    return editor.error.empty();
}

BOOL CALLBACK FindWindows(HWND window, LPARAM) {
    DWORD owner = 0;
    wchar_t className[32] = L"";
    GetWindowThreadProcessId(window, &owner);
    if (owner != editor.process.dwProcessId || !GetClassNameW(window, className, 32)) return TRUE;
    if (lstrcmpW(className, L"Vim") == 0 && IsWindowVisible(window)) editor.window = window;
    if (lstrcmpW(className, L"VIM_MESSAGES") == 0) editor.server = window;
    return TRUE;
}

bool StartEditor() {
    SetEnvironmentVariableW(L"VIMRUNTIME", Option(L"runtime").c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // No swap file, no viminfo, no gvimrc: nothing read or left beyond the script.
    std::wstring line = L"\"" + Option(L"editor") + L"\" -y -n -i NONE -U NONE --servername VIMDRIVER -S \"" +
                        Option(L"script") + L"\"";
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &editor.process)) {
        editor.error = "gvim could not be started: error " + std::to_string(GetLastError());
        return false;
    }
    WaitForInputIdle(editor.process.hProcess, 30000);
    if (!WaitFor([] {
            EnumWindows(FindWindows, 0);
            return editor.window && editor.server;
        }, 30000)) {
        editor.error = "gvim showed no window";
        return false;
    }
    // Its script is sourced once the window is up; the server answers meanwhile.
    if (!WaitFor([] {
            std::string error;
            error.swap(editor.error);
            const bool loaded = Eval("exists('*DriverState')") == "1";
            editor.error.swap(error);
            return loaded;
        }, 30000)) {
        editor.error = "gvim did not source " + ToUtf8(Option(L"script"));
        return false;
    }
    return true;
}

// In front, with the focus: no window manager under Xvfb brings a new window there.
bool BringToFront() {
    if (!HasFocus()) SetForegroundWindow(editor.window);
    if (!WaitFor(HasFocus)) {
        if (editor.error.empty()) editor.error = "gvim did not get the focus";
        return false;
    }
    return true;
}

void CloseEditor() {
    if (!editor.process.hProcess) return;
    if (editor.server) Type("<C-\\><C-N>:qa!<CR>");
    if (WaitForSingleObject(editor.process.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(editor.process.hProcess, 1);
    CloseHandle(editor.process.hProcess);
    CloseHandle(editor.process.hThread);
}

bool OpenClipboardSoon() {
    return WaitFor([] { return OpenClipboard(self) != 0; }, 2000);
}

void SetBlock(UINT format, const void* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    SetClipboardData(format, block);
}

// Another program's copy, as a browser makes one: the text, its HTML and a format of its own.
void CopyInAnotherProgram(bool withData) {
    if (!OpenClipboardSoon()) {
        editor.error = "the clipboard could not be opened";
        return;
    }
    EmptyClipboard();
    if (withData) {
        const wchar_t text[] = L"the link";
        SetBlock(CF_UNICODETEXT, text, sizeof text);
        const char html[] = "Version:0.9\r\nStartHTML:0\r\n<a href=\"https://example.org\">the link</a>";
        SetBlock(RegisterClipboardFormatW(L"HTML Format"), html, sizeof html);
        SetBlock(RegisterClipboardFormatW(L"vimdriver private"), "\x01\x02\x03", 3);
    }
    CloseClipboard();
}

std::string ClipboardListing() {
    if (!OpenClipboardSoon()) return "not-open\n";
    std::string out;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        wchar_t name[128] = L"";
        if (!GetClipboardFormatNameW(format, name, 128)) swprintf(name, 128, L"#%u", format);
        out += ToUtf8(name);
        HANDLE data = format == CF_BITMAP || format == CF_ENHMETAFILE || format == CF_METAFILEPICT ||
                              format == CF_PALETTE
                          ? nullptr
                          : GetClipboardData(format);
        const unsigned char* bytes = data ? static_cast<const unsigned char*>(GlobalLock(data)) : nullptr;
        if (!bytes) {
            out += "\tnull\n";
            continue;
        }
        const SIZE_T size = GlobalSize(data);
        out += "\t" + std::to_string(size) + " ";
        for (SIZE_T i = 0; i < size && i < 4096; ++i) {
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

// The buffer holds `text`, the cursor `caret` characters in, in Insert mode, and `select` characters
// from there are selected with Shift+Right. Pressed, as the user presses them: keys its server is
// sent count as not typed, and start Visual mode where typed ones start Select mode.
void SetCase(const std::string& text, long caret, long select) {
    Eval("DriverLoad(" + Quoted(text) + ", " + std::to_string(caret) + ")");
    if (editor.error.empty()) Type("<C-\\><C-N>:call DriverApply()<CR>");
    for (long i = 0; editor.error.empty() && i < select; ++i) KeyWith(VK_SHIFT, VK_RIGHT, KEYEVENTF_EXTENDEDKEY);
    Settle();
}

long thiefPlaced = -1;          // when it had, ms after the first run started
bool thiefAsVim = false;        // it is another gvim, whose copy carries Vim's format too
bool thiefAfterChange = false;  // it copies that long after the clipboard first changed, not after the start

// Another program's copy in the middle of a run: "NEW", copied `delay` ms after it started, with the
// clipboard opened for no window (tried for a while, as such a tool tries).
DWORD WINAPI CopyForNoWindow(void* delay) {
    // (thief=copy+MS: MS ms after the clipboard first changed once the run started, gvim's copy.)
    const DWORD sequence = GetClipboardSequenceNumber();
    while (thiefAfterChange && GetClipboardSequenceNumber() == sequence && GetTickCount() - runStart < 5000) Sleep(1);
    Sleep(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(delay)));
    for (DWORD start = GetTickCount(); !OpenClipboard(nullptr); Sleep(1))
        if (GetTickCount() - start > 2000) return 1;
    EmptyClipboard();
    SetBlock(CF_UNICODETEXT, L"NEW", sizeof L"NEW");
    if (thiefAsVim) {
        const int motion[4] = {0, 3, 3, 6};  // a copy of another gvim's: characterwise, "NEW"
        SetBlock(RegisterClipboardFormatW(L"VimClipboard2"), motion, sizeof motion);
    }
    CloseClipboard();
    thiefPlaced = static_cast<long>(GetTickCount() - runStart);
    return 0;
}

std::string StartAndWait(const std::string& commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_RESTORE;  // what a shortcut passes
    std::wstring line = FromUtf8(commandLine);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process))
        return "start-failed";
    runProcess = process.dwProcessId;
    ResumeThread(process.hThread);
    DWORD code = STILL_ACTIVE;
    if (WaitFor([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 60000))
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return std::to_string(code);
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
    BringToFront();
    const std::string clip = field("clip");
    if (clip.compare(0, 4, "vim:") == 0) {
        // The user selected that text in gvim and copied it there.
        const std::string copied = clip.substr(4);
        SetCase(copied, 0, static_cast<long>(FromUtf8(copied).size()));
        if (editor.error.empty()) KeyWith(VK_CONTROL, VK_INSERT, KEYEVENTF_EXTENDEDKEY);
        Settle();
    } else if (editor.error.empty()) {
        CopyInAnotherProgram(clip == "program");
    }
    if (editor.error.empty())
        SetCase(field("text"), atol(field("caret").c_str()), atol(field("select").c_str()));
    add("before", Eval("DriverState()"));
    add("clipbefore", ClipboardListing());
    const int runs = field("runs").empty() ? 1 : atoi(field("runs").c_str());
    std::string codes, elapsed, keys, changes;
    for (int i = 0; editor.error.empty() && !field("run").empty() && i < runs; ++i) {
        if (i == 0) {
            Take(keysSeen);
            Take(changesSeen);
            runStart = GetTickCount();
        }
        if (i > 0 && !field("reselect").empty()) {
            for (long left = atol(field("reselect").c_str()); editor.error.empty() && left > 0; --left)
                KeyWith(VK_SHIFT, VK_LEFT, KEYEVENTF_EXTENDEDKEY);
            Settle();
            Take(keysSeen);  // the user's, not the run's
        }
        // The converter's keys go to the focused window in front: gvim's, as the user left it.
        if (!HasFocus()) {
            editor.error = "gvim lost the focus before run " + std::to_string(i + 1);
            break;
        }
        const DWORD started = GetTickCount();
        thiefPlaced = -1;
        thiefAsVim = field("thiefkind") == "vim";
        thiefAfterChange = field("thief").compare(0, 5, "copy+") == 0;
        HANDLE thief = i == 0 && !field("thief").empty()
                           ? CreateThread(nullptr, 0, CopyForNoWindow,
                                          reinterpret_cast<void*>(static_cast<ULONG_PTR>(
                                              atol(field("thief").c_str() + (thiefAfterChange ? 5 : 0)))),
                                          0, nullptr)
                           : nullptr;
        codes += (i ? "," : "") + StartAndWait(field("run"));
        if (thief) {
            WaitForSingleObject(thief, 5000);
            CloseHandle(thief);
            add("thiefplaced", std::to_string(thiefPlaced));
        }
        elapsed += (i ? "," : "") + std::to_string(GetTickCount() - started);
        // The hook has seen each key the run sent before the run could go on; the listener each change
        // made before gvim had handled them all.
        keys += (i ? " | " : "") + Take(keysSeen);
        Settle();
        changes += (i ? " | " : "") + Take(changesSeen);
    }
    add("codes", codes);
    add("ms", elapsed);
    add("keys", keys);
    add("changes", changes);
    add("after", Eval("DriverState()"));
    add("clipafter", ClipboardListing());
    if (editor.error.empty()) {
        const std::string typed = field("type").empty() ? "x" : field("type");
        Key(static_cast<BYTE>(toupper(static_cast<unsigned char>(typed[0]))));
        Settle();
        const std::string state = Eval("DriverState()");
        add("typed", state.substr(state.find('\n') + 1));
    }
    add("error", editor.error);
    return record;
}

int Run() {
    InitializeCriticalSection(&seenLock);
    WNDCLASSW driver = {};
    driver.lpfnWndProc = DriverProc;
    driver.hInstance = GetModuleHandleW(nullptr);
    driver.lpszClassName = L"vimdriver";
    RegisterClassW(&driver);
    self = CreateWindowW(driver.lpszClassName, L"vimdriver", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         driver.hInstance, nullptr);
    HANDLE watching = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, Watch, watching, 0, nullptr));
    WaitForSingleObject(watching, 10000);
    CloseHandle(watching);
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
