// The tests' own Windows program, run under Wine beside the programs under test.
//
//   winhelper target in=FILE out=PREFIX select=all|none [clip=FILE] [hold=MS] [cwd=DIR]
//                    [runs=N gap=MS] [behind=FILE] [keys=1] run=COMMANDLINE
//     An editor window holding the UTF-8 text of FILE, all of it selected or none,
//     with the focus; with behind=FILE a second editor, selected the same way,
//     stands behind it. Optionally puts the text of clip=FILE on the clipboard first
//     and has another process hold the clipboard open for MS milliseconds. Starts
//     COMMANDLINE (N times, MS apart), waits for it, lets the editor handle what it
//     was sent, then writes PREFIX.edit (the editor's text, UTF-8), PREFIX.sel (its
//     selection, "start end"), PREFIX.behind.edit and .sel for the second editor,
//     PREFIX.unicode (CF_UNICODETEXT, UTF-8), PREFIX.ansi (CF_TEXT bytes),
//     PREFIX.owner ("editor" when the front editor's copy is on the clipboard),
//     PREFIX.keys with keys=1 (every key event the system saw, "down|up VK" a line),
//     PREFIX.error (why a start failed) and PREFIX.status ("exit CODE[,CODE...] ms N",
//     "start-failed" for a run that could not be started). title=TEXT names the
//     front editor's window, after=TEXT renames it once the run is over. With
//     shots=1 the editor waits for pictures of it: it writes PREFIX.ready once
//     it is shown and waits for PREFIX.go before it starts COMMANDLINE, then
//     waits for PREFIX.shot after writing PREFIX.status; its caret does not blink.
//     type=FILE (after PREFIX.go, with shots=1) types the UTF-8 text of FILE into
//     the front editor, a key press a character, typegap=MS apart (100); with
//     shots=1 the editor then writes its text and selection to PREFIX.typed.edit
//     and .sel, then PREFIX.typed, and waits for PREFIX.typed.go before the first
//     run. So too, with shots=1 and gap=after, once the Nth run has ended, before
//     the next: PREFIX.ran.N.edit and .sel, PREFIX.ran.N, then PREFIX.ran.N.go.
//     runtitles=TEXT|TEXT... names the front editor's window anew as each run is
//     started, the first TEXT for the first run.
//     copy=msdev|vs|vscode|vscode-direct makes the front editor copy as such an
//     editor does: with nothing selected, the whole line the caret is on with
//     its line break and the editor's mark (Scintilla's and Visual Studio's
//     marks without data, VS Code's metadata as Chromium's web custom data or
//     in a format of its own); with a selection, the selection, and from VS
//     Code its metadata saying so. With switch=1 the editor behind comes to the
//     front once the copy is made and another program has the clipboard open.
//     With switch=early the editor behind comes to the front as soon as the
//     copy keys arrive, before the copy is made; late=MS keeps the front editor
//     busy for MS milliseconds before it answers the copy keys.
//     PREFIX.formats lists the clipboard's formats in the order it gives them.
//     async=MS: the front editor takes the copy keys and puts its selection on
//     the clipboard MS milliseconds later, as a browser copies in another
//     process. copykeys=ctrl-c makes it a browser page that copies only with
//     Ctrl+C: Ctrl+Insert does nothing. asyncseq=MS,MS,... gives the first
//     async copies delays of their own.
//     gap=after starts each of the runs once the one before has ended.
//     limit=MS ends any run still going MS ms after the first was started
//     (its exit code 258) and lets go of the modifier keys it held down.
//     busy=MS makes it a page that is busy: it takes the keys at once, but its
//     copies come out in order, from another thread, none earlier than MS
//     milliseconds after the first copy keys; pagecopy=MS makes it a page
//     that copies in another thread, each copy MS milliseconds after the keys
//     it answers, in order. lagsel=MS has it take MS
//     milliseconds to copy a selection, taking no key meanwhile. control=rich
//     makes the editor Wine's rich edit control, control=winforms an edit
//     control by the class name Windows Forms gives a text box. textlimit=N
//     limits what can be typed or pasted into it to N characters (textlimit=
//     default leaves the limit the control is made with; without, it is raised
//     as far as it goes); its text is set past it. readonly=1 makes it
//     read-only, password=1 a single-line password field (password=char: by
//     the password character a program sets once it is made, not its style). With async,
//     busy, pagecopy, pastelate or copykeys=ctrl-c its control has a browser's window
//     class (a real edit control copies with Ctrl+Insert, and copies and
//     pastes as it takes the keys), and Right ends a selection at its end.
//     holdkey=VK holds that key down (repeating, as a keyboard does) from before
//     the first run is started until the last one has been (holdrepeat=0: with
//     no repeats, so that it is pressed once). nudge=MS moves the
//     mouse a pixel and back MS milliseconds after the first run started.
//     sel=START,END selects that much of the front editor's text.
//     caret=start puts the caret at the start of the text, nocaret=1
//     gives the focus to a button, which shows no caret. PREFIX.language lists
//     the input layouts the front editor was asked to switch to, PREFIX.selected
//     how many milliseconds a selection stood in it.
//     With large=FILE the copy keys put the UTF-8 text of FILE on the clipboard
//     and the paste keys are not acted on: an application with a very large
//     selection, for measuring the converter without an editor's own cost.
//     userclip=empty empties the clipboard first; userclip=rich|picture|password
//     puts what a user copied on the clipboard
//     first: "the link" as Unicode text with HTML, two files cut in Explorer
//     (CF_HDROP with "Preferred DropEffect") and a program's own format; a
//     picture alone (CF_DIB); or text a password manager marked.
//     userclip=cells|bitmap|metafile|private|delayed has another
//     process put it there and own it until the end: a spreadsheet's cells
//     alone (the format "winhelper cells"), a CF_BITMAP alone, a
//     CF_ENHMETAFILE alone, a handle only that process can use alone
//     (CF_PRIVATEFIRST), or Unicode text and
//     cells offered to be rendered on request, render=MS after it is asked
//     (PREFIX.renders: "MS render FORMAT" or "MS destroy" a line, what that
//     owner was asked, ms after the first run started; its offers are not
//     asked for afterwards). PREFIX.owner says "user" where that process
//     owns the clipboard afterwards. PREFIX.clip lists every format on the
//     clipboard afterwards, in order, "name hexbytes" a line: a bitmap as
//     its size and 32-bit pixels, a metafile as its records, a handle of the
//     private or GDI ranges with no bytes.
//     pastelate=MS has the editor read each paste that long after it took
//     its paste keys (its text noted once every such read is done). monitor=honour|ignore runs a clipboard monitor in another
//     process, which reads the text of every change as it comes, honouring
//     the mark that asks monitors to leave it alone or not, monitordelay=MS
//     milliseconds after the change, holding it open monitorhold=MS as it reads; PREFIX.monitor has what it read, a text a
//     line, and PREFIX.monitor.times when it had the clipboard open for each
//     ("OPENED CLOSED", GetTickCount). (Honouring it, the monitor looks for the mark as it is told of the
//     change, without opening the clipboard, and then opens it, trying until
//     it gets it, and reads, unless the mark was there when it looked.)
//     timing=1 writes PREFIX.putback: how many ms after the editor took the
//     paste keys the clipboard last changed (the copy that comes back), or -1,
//     to a hundredth of a millisecond (the performance counter).
//     PREFIX.ended says, for each run ended at the limit, what could be seen of it
//     from outside just before ("window=there|gone guard=held|free threads=N").
//     PREFIX.handled has, for each Insert the front editor handled, when it was
//     sent (from the Ctrl or Shift sent with it) and when the editor was done
//     with it (its copy or paste made) and which it was ("MS MS copy|paste"), and
//     PREFIX.thief (thief=) also when the copy was made, from the clipboard
//     opened to it closed again, all as GetTickCount gives them.
//     With keys=1, PREFIX.keytimes has the key events with when they came,
//     "MS down|up VK", ms after the first run started, to a hundredth (the performance counter).
//     thief=MS has another process, with a window of its own, copy "NEW"
//     (thieftext=TEXT) MS ms after the first run started (PREFIX.thief:
//     "placed MS"); thiefkind=exits has it end as soon as it has copied,
//     thiefkind=nowindow copy with the clipboard opened for no window, each
//     leaving the clipboard with no owner. probe=1 has another process open the clipboard, and close
//     it at once, every few ms from the first run's start until the runs have
//     ended (PREFIX.probe: "longest MS from MS ...", the longest stretch it
//     was refused and when it began). paster=nowindow makes the editor paste
//     as programs do that open the clipboard for no window (OpenClipboard(NULL),
//     then EM_REPLACESEL); PREFIX.pastes has "read UNITS" or "refused" for
//     each. selectat=MS:START,END has the editor select that much MS ms after
//     the first run started. between=FILE (with gap=after):
//     before each run after the first, the editor's text becomes the UTF-8
//     text of FILE, the caret at its end. wrap=1 has the editors wrap long
//     lines at the window's edge, as Notepad does with Word Wrap on.
//   winhelper monitor out=FILE mark=honour|ignore [delay=MS] [hold=MS]   that monitor
//   winhelper owner kind=KIND log=FILE [render=MS]   that owner of the user's clipboard
//   winhelper thief delay=MS text=TEXT out=FILE [kind=window|exits|nowindow]   that other program's copy
//   winhelper probe out=FILE                         that prober of the clipboard
//   winhelper answer out=PREFIX [cwd=DIR] run=COMMANDLINE
//     Starts COMMANDLINE and answers every message box it shows by pressing OK,
//     writing each box to PREFIX.boxes (caption, text, icon shown, buttons) and
//     the exit code to PREFIX.status.
//   winhelper security path=DIR out=FILE   the folder's DACL as SDDL
//   winhelper link path=FILE target=PATH [args=TEXT]
//     Writes a shell link to PATH with those arguments, as another program's
//     installer (or an earlier one of ours) would.
//   winhelper noop                          one hidden window, nothing else
//   winhelper serverprice out=FILE          what a call to the Wine server takes now, in us (the
//     median of 1000 waits on an event that is not set, each such a call), for the benchmark
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "wintest.h"

#include "webdata.h"

namespace {

using wintest::FromUtf8;
using wintest::Option;
using wintest::ReadFile;
using wintest::ToUtf8;
using wintest::WriteFile;

void PumpFor(DWORD milliseconds) {
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < milliseconds) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Pumps messages until the file exists, or 30 s have passed.
void PumpUntilFile(const std::wstring& path) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000;) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        PumpFor(20);
    }
}

// Pumps messages until the queue has been quiet for `quiet` ms, or `limit` ms have passed.
void PumpUntilQuiet(DWORD quiet, DWORD limit) {
    DWORD start = GetTickCount(), lastMessage = start;
    MSG msg;
    while (GetTickCount() - lastMessage < quiet && GetTickCount() - start < limit) {
        while (GetTickCount() - start < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            lastMessage = GetTickCount();
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Why the last start failed, for PREFIX.error: the error code and what was started.
std::string startFailure;

// Starts a command line in a folder (empty: this one), with the show command a shortcut passes.
bool StartProcess(const std::wstring& commandLine, const std::wstring& folder, PROCESS_INFORMATION& process) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_RESTORE;
    std::wstring line = commandLine;  // CreateProcessW may write into it
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.empty() ? nullptr : folder.c_str(),
                       &startup, &process))
        return true;
    const DWORD error = GetLastError();
    startFailure += "CreateProcessW failed with error " + std::to_string(error) + " starting " + ToUtf8(commandLine) +
                    (folder.empty() ? "" : " in " + ToUtf8(folder)) + "\n";
    return false;
}

// Waits for a process to end, handling this thread's messages meanwhile; with
// a `deadline` (GetTickCount), no longer than until then.
void WaitPumping(HANDLE process, DWORD deadline = 0) {
    MSG msg;
    auto left = [deadline] {
        const LONG rest = static_cast<LONG>(deadline - GetTickCount());
        return deadline == 0 ? 30000 : rest > 0 ? (rest < 30000 ? rest : 30000) : 0;
    };
    // (Where messages keep coming, the wait returns for them however little time is left; and a
    // backlog of keys that the editor is slow to handle may outlast the process that sent them.)
    while (process && (deadline == 0 || left() > 0) &&
           MsgWaitForMultipleObjects(1, &process, FALSE, left(), QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        while ((deadline == 0 || left() > 0) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// When the first run was started (GetTickCount), and the event that tells the
// helper's other processes so (sidekicks, which act from that moment on).
DWORD runStartedAt = 0;
HANDLE runGo = nullptr;

// The performance counter in milliseconds, for the times the benchmark reads: under Wine, GetTickCount
// is the Wine server's clock as of the last call any program made to it, in whole milliseconds, and
// the difference of two such readings is a millisecond off either way.
double PreciseMilliseconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
double runStartedPrecisely = 0;

std::string Milliseconds(double ms) {
    char text[32];
    snprintf(text, sizeof text, "%.2f", ms);
    return text;
}

// selectat=MS:START,END: the page selects that much MS ms after the first run started.
struct SelectLater {
    HWND edit = nullptr;
    DWORD after = 0;
    DWORD start = 0, end = 0;
} selectLater;

constexpr UINT_PTR SelectTimer = 4;

// between=FILE: before each run after the first (gap=after), the editor's text
// becomes the UTF-8 text of FILE, the caret at its end, as though the user had
// erased what was there and typed that.
struct TypedBetween {
    HWND edit = nullptr;
    std::wstring text;
} typedBetween;

// With shots=1 and gap=after, the editor stops for a picture once each run but
// the last has ended (see StopForPicture); runtitles=A|B|... titles its window A
// as the first run is started, B as the second, and so on.
struct RunStages {
    HWND window = nullptr;
    std::wstring prefix;  // empty: no stops
    std::vector<std::wstring> titles;
} runStages;

void Retitle(HWND window, const std::wstring& title) {
    SetWindowTextW(window, title.c_str());
    // The window paints its new text over its whole face: the editor in it paints itself again.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void StopForPicture(const std::wstring& stage);

// Starts a command line `runs` times, `gap` ms apart (or, with `serial`, each
// once the one before has ended and the editor has handled what it sent),
// handling this thread's messages throughout, and waits for all of them. The
// exit codes, comma-separated, or "start-failed" for a run that could not be started.
// What can be seen from outside of a run that is still going at its limit: whether its window is
// there still (it is gone once the run proper is done), whether it holds the run guard, and how
// many threads it has (a second one while it keeps the user's clipboard).
std::string runsEnded;

std::string WhereTheRunIs(DWORD processId) {
    std::string seen = "window=";
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"Tessarovin", nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId) break;
    }
    seen += window ? "there" : "gone";
    HANDLE guard = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, L"Local\\Tessarovin.run");
    const DWORD taken = guard ? WaitForSingleObject(guard, 0) : WAIT_FAILED;
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) ReleaseMutex(guard);
    seen += taken == WAIT_TIMEOUT ? " guard=held" : guard ? " guard=free" : " guard=none";
    if (guard) CloseHandle(guard);
    int threads = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); snapshot != INVALID_HANDLE_VALUE && more;
         more = Thread32Next(snapshot, &entry))
        threads += entry.th32OwnerProcessID == processId;
    if (snapshot != INVALID_HANDLE_VALUE) CloseHandle(snapshot);
    return seen + " threads=" + std::to_string(threads);
}

std::string RunAndPump(const std::wstring& commandLine, const std::wstring& folder, int runs, DWORD gap, bool serial,
                       BYTE heldKey, DWORD& elapsed) {
    std::vector<HANDLE> processes;
    std::string codes;
    DWORD start = GetTickCount();
    const BYTE heldScan = static_cast<BYTE>(MapVirtualKeyW(heldKey, MAPVK_VK_TO_VSC));
    if (heldKey) keybd_event(heldKey, heldScan, 0, 0);
    runStartedAt = start;
    runStartedPrecisely = PreciseMilliseconds();
    if (runGo) SetEvent(runGo);
    if (selectLater.edit) SetTimer(selectLater.edit, SelectTimer, selectLater.after, nullptr);
    for (int i = 0; i < runs; ++i) {
        if (i && serial) {
            WaitPumping(processes.back());
            PumpUntilQuiet(200, 5000);
            if (typedBetween.edit) {
                SetWindowTextW(typedBetween.edit, typedBetween.text.c_str());
                const LPARAM end = static_cast<LPARAM>(typedBetween.text.size());
                SendMessageW(typedBetween.edit, EM_SETSEL, end, end);
                PumpUntilQuiet(200, 5000);
            }
            if (!runStages.prefix.empty()) StopForPicture(runStages.prefix + L".ran." + std::to_wstring(i));
        } else if (i && heldKey) {
            // A key held down repeats about thirty times a second (unless holdrepeat=0).
            for (DWORD from = GetTickCount(); GetTickCount() - from < gap;) {
                PumpFor(gap < 30 ? gap : 30);
                if (Option(L"holdrepeat") != L"0") keybd_event(heldKey, heldScan, 0, 0);
            }
        } else if (i) {
            PumpFor(gap);
        }
        if (static_cast<size_t>(i) < runStages.titles.size()) Retitle(runStages.window, runStages.titles[i]);
        PROCESS_INFORMATION process = {};
        if (StartProcess(commandLine, folder, process)) {
            CloseHandle(process.hThread);
            processes.push_back(process.hProcess);
        } else {
            processes.push_back(nullptr);
        }
    }
    if (heldKey) keybd_event(heldKey, heldScan, KEYEVENTF_KEYUP, 0);
    // limit=MS: a run still going that long after the first started is ended (exit code 258, WAIT_TIMEOUT),
    // and any key it was holding down is let go, so that what comes after starts from keys up.
    const DWORD limit = _wtoi(Option(L"limit").c_str());
    for (HANDLE process : processes) WaitPumping(process, limit ? start + limit : 0);
    bool ended = false;
    for (HANDLE process : processes) {
        if (!limit || !process || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) continue;
        runsEnded += WhereTheRunIs(GetProcessId(process)) + "\n";
        TerminateProcess(process, WAIT_TIMEOUT);
        WaitForSingleObject(process, 5000);
        ended = true;
    }
    for (BYTE key : {VK_SHIFT, VK_CONTROL, VK_MENU})
        if (ended && GetAsyncKeyState(key) < 0)
            keybd_event(key, static_cast<BYTE>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)), KEYEVENTF_KEYUP, 0);
    elapsed = GetTickCount() - start;
    for (HANDLE process : processes) {
        DWORD code = STILL_ACTIVE;
        if (process) GetExitCodeProcess(process, &code);
        codes += (codes.empty() ? "" : ",") + (process ? std::to_string(code) : std::string("start-failed"));
        if (process) CloseHandle(process);
    }
    return codes;
}

// Every key event that reaches the system, injected or typed, as "down|up VK";
// and the same with when it came, "MS down|up VK", in ms after the first run started (to a hundredth).
std::string keysSeen, keyTimes;
// Each Insert the front editor handled: when it was sent, and when handled (GetTickCount).
std::string keysHandled;

LRESULT CALLBACK RecordKey(int code, WPARAM message, LPARAM param) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(param);
        char line[32];
        snprintf(line, sizeof line, "%s %02X\n", (key->flags & LLKHF_UP) ? "up" : "down", static_cast<unsigned>(key->vkCode));
        keysSeen += line;
        keyTimes += Milliseconds(runStartedAt ? PreciseMilliseconds() - runStartedPrecisely : 0) + " " + line;
    }
    return CallNextHookEx(nullptr, code, message, param);
}

// The hook runs on a thread of its own that does nothing else: every key event
// waits for the thread that holds the hook, and the editor's thread may be
// made to sleep (late=, lagsel=), which would hold back the keys sent to it.
DWORD WINAPI RecordKeys(LPVOID ready) {
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, RecordKey, GetModuleHandleW(nullptr), 0);
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
    SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
}

bool OpenClipboardSoon(HWND owner = nullptr) {
    for (int i = 0; i < 500; ++i) {
        if (OpenClipboard(owner)) return true;
        Sleep(10);
    }
    return false;
}

void PutOnClipboard(const std::wstring& text) {
    if (!OpenClipboardSoon()) return;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

void SetBlock(UINT format, const void* data, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    SetClipboardData(format, block);
}

// Two files in a DROPFILES block, wide names each ending in NUL, and a NUL after the last.
std::string DroppedFiles() {
    std::string block(20, '\0');
    block[0] = 20;  // pFiles: the names follow the header
    block[16] = 1;  // fWide
    for (const wchar_t* name : {L"C:\\users\\a.txt", L"C:\\users\\b.txt"})
        block.append(reinterpret_cast<const char*>(name), (wcslen(name) + 1) * sizeof(wchar_t));
    return block + std::string(2, '\0');
}

void PutUserClipboard(const std::wstring& kind) {
    if (!OpenClipboardSoon()) return;
    EmptyClipboard();
    if (kind == L"empty") return (void)CloseClipboard();
    const std::wstring text = L"the link";
    if (kind != L"picture") SetBlock(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    if (kind == L"rich") {
        const std::string html = "Version:0.9\r\nStartHTML:0\r\n<a href=\"https://example.org\">the link</a>";
        SetBlock(RegisterClipboardFormatW(L"HTML Format"), html.c_str(), html.size() + 1);
        const std::string files = DroppedFiles();
        SetBlock(CF_HDROP, files.data(), files.size());
        const DWORD cut = DROPEFFECT_MOVE;
        SetBlock(RegisterClipboardFormatW(L"Preferred DropEffect"), &cut, sizeof cut);
        SetBlock(RegisterClipboardFormatW(L"winhelper private"), "\x01\x02\x03", 3);
    }
    if (kind == L"picture") {
        BITMAPINFOHEADER header = {sizeof header, 2, 2, 1, 24, BI_RGB, 16, 0, 0, 0, 0};
        std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
        dib += std::string("\x10\x20\x30\x40\x50\x60\0\0\x70\x80\x90\xA0\xB0\xC0\0\0", 16);
        SetBlock(CF_DIB, dib.data(), dib.size());
    }
    if (kind == L"password") {
        const DWORD zero = 0;
        SetBlock(RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing"), &zero, sizeof zero);
    }
    CloseClipboard();
}

std::string Hex(const void* bytes, size_t size) {
    std::string hex;
    const auto* data = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", data[i]);
        hex += pair;
    }
    return hex;
}

// A bitmap as its width, height and pixels, 32 bits each, rows top down.
std::string BitmapBits(HBITMAP bitmap) {
    BITMAP shape = {};
    if (!GetObjectW(bitmap, sizeof shape, &shape)) return "";
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, shape.bmWidth, -shape.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::string bits(static_cast<size_t>(shape.bmWidth) * shape.bmHeight * 4, '\0');
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, shape.bmHeight, &bits[0], &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const LONG size[2] = {shape.bmWidth, shape.bmHeight};
    return Hex(size, sizeof size) + (rows == shape.bmHeight ? Hex(bits.data(), bits.size()) : "");
}

// The bytes a format's data stands for: a block's own, a bitmap's pixels, a
// metafile's records; for a handle only its owner can use, none (it is there).
std::string FormatData(UINT format) {
    const bool handleOnly = (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) ||
                            (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST);
    if (handleOnly) return "";
    HANDLE data = GetClipboardData(format);
    if (!data) return "";
    if (format == CF_BITMAP || format == CF_DSPBITMAP) return BitmapBits(static_cast<HBITMAP>(data));
    if (format == CF_ENHMETAFILE || format == CF_DSPENHMETAFILE) {
        std::string bits(GetEnhMetaFileBits(static_cast<HENHMETAFILE>(data), 0, nullptr), '\0');
        if (!bits.empty())
            GetEnhMetaFileBits(static_cast<HENHMETAFILE>(data), static_cast<UINT>(bits.size()),
                               reinterpret_cast<BYTE*>(&bits[0]));
        return Hex(bits.data(), bits.size());
    }
    if (format == CF_PALETTE) {
        PALETTEENTRY entries[256];
        const UINT count = GetPaletteEntries(static_cast<HPALETTE>(data), 0, 256, entries);
        return Hex(entries, count * sizeof entries[0]);
    }
    const void* bytes = GlobalLock(data);
    if (!bytes) return "";
    std::string hex;
    if (format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) {
        // Its mapping mode and extents, and the records of the metafile its handle names.
        const auto* picture = static_cast<const METAFILEPICT*>(bytes);
        const LONG shape[3] = {picture->mm, picture->xExt, picture->yExt};
        std::string bits(GetMetaFileBitsEx(picture->hMF, 0, nullptr), '\0');
        if (!bits.empty()) GetMetaFileBitsEx(picture->hMF, static_cast<UINT>(bits.size()), &bits[0]);
        hex = Hex(shape, sizeof shape) + Hex(bits.data(), bits.size());
    } else {
        hex = Hex(bytes, GlobalSize(data));
    }
    GlobalUnlock(data);
    return hex;
}

// Every format on the open clipboard and its bytes, "name hexbytes" a line,
// in the order it gives them; without `withData`, the names alone (a format
// offered to be rendered on request is not asked for).
std::string ClipboardListing(bool withData = true) {
    std::string listing;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        wchar_t name[128];
        std::string line = GetClipboardFormatNameW(format, name, 128) ? ToUtf8(name) : std::to_string(format);
        listing += line + " " + (withData ? FormatData(format) : std::string()) + "\n";
    }
    return listing;
}

std::string ClipboardBytes(UINT format) {
    HANDLE block = GetClipboardData(format);
    const char* data = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
    if (!data) return "<none>";
    std::string out;
    if (format == CF_UNICODETEXT) {
        out = ToUtf8(std::wstring(reinterpret_cast<const wchar_t*>(data)));
    } else {
        out = data;
    }
    GlobalUnlock(block);
    return out;
}

int HoldClipboard(DWORD milliseconds) {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"winhelper-clipboard-held");
    if (!OpenClipboardSoon()) return 1;
    if (ready) SetEvent(ready);
    Sleep(milliseconds);
    CloseClipboard();
    return 0;
}

// An editor: a window with an edit control holding `text`, all of it selected or none.
struct Editor {
    HWND window, edit;
};

// The front editor's copy as a programmer's editor makes it (copy=KIND), and the
// switch to the editor behind once the copy is being read (switch=1).
struct EditorCopy {
    std::wstring kind;
    bool windowsCopy = false;  // wincopy=1: its copy fails where the clipboard is held, as on Windows
    int holderCopy = 0;        // holdercopy=N: its Nth copy keys find the clipboard held by the holder
    int copyKeysSeen = 0;
    HANDLE holderNow = nullptr, holderHeld = nullptr;
    std::string holderStory;   // when the editor was told the holder had the clipboard, and who had it then
    bool large = false;
    std::wstring largeText;
    bool switchAfterCopy = false;
    bool switchBeforeCopy = false;
    DWORD late = 0;   // ms the editor is busy before it answers the copy keys
    DWORD async = 0;  // ms after it takes the copy keys until its copy lands, as a browser's does
    DWORD lagSelection = 0;  // ms it takes to copy a selection, busy meanwhile
    DWORD pasteLate = 0;     // ms after it takes the paste keys until it reads the paste
    int pastesSent = 0, pastesPending = 0;  // late pastes asked for, and not yet read
    double pasteKeysAt = 0, clipboardChangedAt = 0;  // PreciseMilliseconds, for timing=1
    bool ctrlCOnly = false;  // Ctrl+Insert does nothing
    bool pasteWithoutWindow = false;  // pastes with the clipboard opened for no window
    bool browserPage = false;  // Right ends a selection at its end, as in a browser
    std::wstring asyncLater;   // async=MS for each copy in turn, as far as it goes: MS,MS,...
    std::wstring asyncText;
    Editor behind = {};
    WNDPROC editProc = nullptr;
    std::string noWindowPastes;  // each such paste: "read UNITS" or "refused" (the clipboard would not open)
    // What reached the editor: input language requests, and how long a selection stood.
    std::string languageRequests;
    DWORD selectedSince = 0, selectedFor = 0;
    bool selected = false;
} editorCopy;

constexpr UINT_PTR AsyncCopyTimer = 2;
// pastelate: each paste keys' read has a timer of its own, from these eight.
constexpr UINT_PTR LatePasteTimers = 16;

// A busy page's copies: made in order, by a thread of their own, none before
// `notBefore` (GetTickCount); a slow page's (pagecopy=), each `delay` after
// the keys it answers.
struct BusyCopies {
    DWORD delay = 0;
    bool each = false;
    DWORD notBefore = 0;
    bool started = false;
    std::vector<std::pair<std::wstring, DWORD>> pending;  // what to copy, and not before when
    HWND owner = nullptr;  // a window of the page's process owns its copies, as a browser's does
    volatile LONG toMake = 0;  // copies asked for and not made yet: the page lives on until they are
    CRITICAL_SECTION lock;
    HANDLE wake = nullptr;
} busyCopies;

DWORD WINAPI MakeBusyCopies(LPVOID) {
    for (;;) {
        WaitForSingleObject(busyCopies.wake, INFINITE);
        for (;;) {
            EnterCriticalSection(&busyCopies.lock);
            const bool any = !busyCopies.pending.empty();
            std::wstring text = any ? busyCopies.pending.front().first : std::wstring();
            const DWORD notBefore = any ? busyCopies.pending.front().second : 0;
            if (any) busyCopies.pending.erase(busyCopies.pending.begin());
            LeaveCriticalSection(&busyCopies.lock);
            if (!any) break;
            const DWORD now = GetTickCount();
            if (static_cast<LONG>(notBefore - now) > 0) Sleep(notBefore - now);
            if (OpenClipboardSoon(busyCopies.owner)) {
                EmptyClipboard();
                SetBlock(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
                CloseClipboard();
            }
            InterlockedDecrement(&busyCopies.toMake);
        }
    }
}

// The user's hand moves the mouse a little while the run goes, and presses nothing.
DWORD nudgeAfter = 0;
DWORD WINAPI NudgeMouse(LPVOID) {
    Sleep(nudgeAfter);
    mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
    mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
    return 0;
}

// Notes when the editor's selection comes and goes, after each message it handles. The control's own
// procedure is asked: sent to the window, the question would come back through EditorCopyProc, which
// notes the selection after it again, each time one level deeper, until Wine stops the recursion at its
// limit of 64 levels (each level asked for a key's state, a call to the Wine server: every message the
// editor handled took some 2.5 ms so, and each question of the converter's waited that long).
void NoteSelection(HWND edit) {
    DWORD start = 0, end = 0;
    CallWindowProcW(editorCopy.editProc, edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool selected = start != end;
    if (selected && !editorCopy.selected) editorCopy.selectedSince = GetTickCount();
    if (!selected && editorCopy.selected) editorCopy.selectedFor += GetTickCount() - editorCopy.selectedSince;
    editorCopy.selected = selected;
}

constexpr UINT_PTR SwitchTimer = 1;


// Copies as the editor of editorCopy.kind: the selection, or with none the caret's whole line.
void CopyAsEditor(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    std::wstring all(GetWindowTextLengthW(edit) + 1, L'\0');
    all.resize(GetWindowTextW(edit, &all[0], static_cast<int>(all.size())));
    const bool wholeLine = start == end;
    std::wstring text;
    if (wholeLine) {
        const LRESULT line = SendMessageW(edit, EM_LINEFROMCHAR, start, 0);
        const LRESULT first = SendMessageW(edit, EM_LINEINDEX, line, 0);
        text = all.substr(first, SendMessageW(edit, EM_LINELENGTH, first, 0)) + L"\r\n";
    } else {
        text = all.substr(start, end - start);
    }
    if (!OpenClipboard(edit)) return;
    EmptyClipboard();
    SetBlock(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    const std::wstring& kind = editorCopy.kind;
    // Scintilla and Visual Studio offer their marks without data, never rendered.
    if (wholeLine && kind == L"msdev") SetClipboardData(RegisterClipboardFormatW(L"MSDEVLineSelect"), nullptr);
    if (wholeLine && kind == L"vs")
        SetClipboardData(RegisterClipboardFormatW(L"VisualStudioEditorOperationsLineCutCopyClipboardTag"), nullptr);
    const std::string metadata = webdata::EditorData(wholeLine);
    if (kind == L"vscode") {
        const std::string pickle = webdata::Pickle({{"text/plain", ToUtf8(text)}, {"vscode-editor-data", metadata}});
        SetBlock(RegisterClipboardFormatW(L"Chromium Web Custom MIME Data Format"), pickle.data(), pickle.size());
    }
    if (kind == L"vscode-direct")
        SetBlock(RegisterClipboardFormatW(L"vscode-editor-data"), metadata.c_str(), metadata.size() + 1);
    CloseClipboard();
}

LRESULT EditorCopyMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

// When each Insert that copies or pastes was sent, from the Ctrl or Shift sent with it, and when the editor
// was done with it: another program that copies in between has its copy copied over, or pasted, whatever the
// sender does (it looks at the clipboard before its keys, and they are on their way once the first is).
LONG modifierSent = 0;
double insertTakenAt = 0;  // when the editor took the Insert it handles (PreciseMilliseconds), for timing=1
LRESULT CALLBACK EditorCopyProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool insert = message == WM_KEYDOWN && wParam == VK_INSERT;
    if (insert) insertTakenAt = PreciseMilliseconds();
    const bool modifier = message == WM_KEYDOWN && (wParam == VK_CONTROL || wParam == VK_SHIFT) && !(lParam & (1 << 30));
    if (modifier) modifierSent = GetMessageTime();
    const LONG sent = insert ? (modifierSent ? modifierSent : GetMessageTime()) : 0;
    if (insert) modifierSent = 0;
    // (Only for an Insert: each GetKeyState is a call to the Wine server, which the editor would make
    // for every message it handles, the converter's questions included.)
    const char* kind = insert && GetKeyState(VK_CONTROL) < 0 ? " copy\n" : " paste\n";
    const LRESULT result = EditorCopyMessage(edit, message, wParam, lParam);
    if (insert) keysHandled += std::to_string(sent) + " " + std::to_string(GetTickCount()) + kind;
    return result;
}

LRESULT EditorCopyMessage(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUTLANGCHANGEREQUEST) {
        char line[32];
        snprintf(line, sizeof line, "%08llX\n", static_cast<unsigned long long>(lParam));
        editorCopy.languageRequests += line;
    }
    if (message == WM_TIMER && wParam == AsyncCopyTimer) {
        KillTimer(edit, AsyncCopyTimer);
        if (OpenClipboard(edit)) {
            EmptyClipboard();
            SetBlock(CF_UNICODETEXT, editorCopy.asyncText.c_str(), (editorCopy.asyncText.size() + 1) * sizeof(wchar_t));
            CloseClipboard();
        }
        return 0;
    }
    if (message == WM_CLIPBOARDUPDATE) editorCopy.clipboardChangedAt = PreciseMilliseconds();
    if (message == WM_TIMER && wParam == SelectTimer) {
        KillTimer(edit, SelectTimer);
        SendMessageW(edit, EM_SETSEL, selectLater.start, selectLater.end);
        NoteSelection(edit);
        return 0;
    }
    if (message == WM_TIMER && wParam >= LatePasteTimers && wParam < LatePasteTimers + 8) {
        KillTimer(edit, wParam);
        --editorCopy.pastesPending;
        CallWindowProcW(editorCopy.editProc, edit, WM_PASTE, 0, 0);
        NoteSelection(edit);
        return 0;
    }
    if (message == WM_TIMER && wParam == SwitchTimer) {
        // The converter opens the clipboard (with its window, titled Tessarovin)
        // once it has taken note of where the copy came from; Wine's own
        // clipboard manager may open it too, and does not count.
        wchar_t title[32] = L"";
        HWND open = GetOpenClipboardWindow();
        if (open && GetWindowTextW(open, title, 32) && lstrcmpW(title, L"Tessarovin") == 0) {
            KillTimer(edit, SwitchTimer);
            SetForegroundWindow(editorCopy.behind.window);
            SetFocus(editorCopy.behind.edit);
        }
        return 0;
    }
    const bool insert = message == WM_KEYDOWN && wParam == VK_INSERT;
    // (Each GetKeyState is a call to the Wine server: asked once, the editor's paste is not held up.)
    const bool control = insert && GetKeyState(VK_CONTROL) < 0, shift = insert && GetKeyState(VK_SHIFT) < 0;
    const bool copyKeys = control && !shift;
    if (insert && !copyKeys && editorCopy.large) return 0;  // the paste, not acted on
    if (insert && !copyKeys && !editorCopy.pasteKeysAt) editorCopy.pasteKeysAt = insertTakenAt;
    if (!copyKeys && shift && editorCopy.pasteLate) {
        // Paste keys that come meanwhile are read in their turn too.
        const UINT_PTR timer = LatePasteTimers + (editorCopy.pastesSent++ % 8);
        ++editorCopy.pastesPending;
        SetTimer(edit, timer, editorCopy.pasteLate, nullptr);
        return 0;
    }
    if (copyKeys && editorCopy.ctrlCOnly) return 0;
    const bool pasteKeys = shift && !control;
    if (editorCopy.pasteWithoutWindow && (message == WM_PASTE || pasteKeys)) {
        // As a program does that reads the clipboard for no window of its own.
        std::wstring text;
        const bool opened = OpenClipboard(nullptr);
        if (opened) {
            HANDLE block = GetClipboardData(CF_UNICODETEXT);
            const auto* data = block ? static_cast<const wchar_t*>(GlobalLock(block)) : nullptr;
            if (data) text = data;
            if (data) GlobalUnlock(block);
            CloseClipboard();
        }
        editorCopy.noWindowPastes += opened ? "read " + std::to_string(text.size()) + "\n" : std::string("refused\n");
        if (!text.empty()) SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
        NoteSelection(edit);
        return 0;
    }
    if (editorCopy.browserPage && message == WM_KEYDOWN && wParam == VK_RIGHT && GetKeyState(VK_SHIFT) >= 0) {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start != end) {
            SendMessageW(edit, EM_SETSEL, end, end);
            NoteSelection(edit);
            return 0;
        }
    }
    if (!copyKeys) {
        const LRESULT result = CallWindowProcW(editorCopy.editProc, edit, message, wParam, lParam);
        NoteSelection(edit);
        return result;
    }
    if (editorCopy.holderCopy && ++editorCopy.copyKeysSeen == editorCopy.holderCopy) {
        // Another program opens the clipboard just before this copy, to place something of its own.
        SetEvent(editorCopy.holderNow);
        // (Answering what is sent meanwhile: under Wine, opening a clipboard that this window owns sends to it.)
        DWORD waited = WAIT_TIMEOUT;
        const DWORD askedAt = GetTickCount();
        while (GetTickCount() - askedAt < 5000 &&
               (waited = MsgWaitForMultipleObjects(1, &editorCopy.holderHeld, FALSE, 5000, QS_SENDMESSAGE)) != WAIT_OBJECT_0) {
            MSG sent;
            PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        HWND opener = GetOpenClipboardWindow();
        DWORD openerProcess = 0;
        if (opener) GetWindowThreadProcessId(opener, &openerProcess);
        editorCopy.holderStory += "told " + std::to_string(GetTickCount()) + " wait=" + std::to_string(waited) +
                                  " opener=" + std::to_string(openerProcess) +
                                  " self=" + std::to_string(GetCurrentProcessId()) + "\n";
    }
    if (editorCopy.windowsCopy) {
        // As Windows' edit control copies: where the clipboard is held elsewhere, nothing is copied.
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end) return 0;
        std::wstring all(GetWindowTextLengthW(edit) + 1, L'\0');
        all.resize(GetWindowTextW(edit, &all[0], static_cast<int>(all.size())));
        const std::wstring text = all.substr(start, end - start);
        if (!OpenClipboard(edit)) return 0;
        EmptyClipboard();
        SetBlock(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        CloseClipboard();
        return 0;
    }
    if (busyCopies.delay) {
        // The selection as it is now, to be copied in its turn.
        std::wstring all(GetWindowTextLengthW(edit) + 1, L'\0');
        all.resize(GetWindowTextW(edit, &all[0], static_cast<int>(all.size())));
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end) return 0;
        EnterCriticalSection(&busyCopies.lock);
        if (!busyCopies.started || busyCopies.each) busyCopies.notBefore = GetTickCount() + busyCopies.delay;
        busyCopies.started = true;
        busyCopies.pending.push_back({all.substr(start, end - start), busyCopies.notBefore});
        busyCopies.owner = edit;
        InterlockedIncrement(&busyCopies.toMake);
        LeaveCriticalSection(&busyCopies.lock);
        SetEvent(busyCopies.wake);
        return 0;
    }
    if (editorCopy.lagSelection) {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start != end) Sleep(editorCopy.lagSelection);
    }
    if (editorCopy.async) {
        // The selection as it is now, on the clipboard a while later.
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        std::wstring all(GetWindowTextLengthW(edit) + 1, L'\0');
        all.resize(GetWindowTextW(edit, &all[0], static_cast<int>(all.size())));
        if (start != end) {
            editorCopy.asyncText = all.substr(start, end - start);
            DWORD delay = editorCopy.async;
            if (!editorCopy.asyncLater.empty()) {
                delay = _wtoi(editorCopy.asyncLater.c_str());
                const size_t comma = editorCopy.asyncLater.find(L',');
                editorCopy.asyncLater = comma == std::wstring::npos ? L"" : editorCopy.asyncLater.substr(comma + 1);
            }
            SetTimer(edit, AsyncCopyTimer, delay, nullptr);
        }
        return 0;
    }
    if (editorCopy.switchBeforeCopy) {
        // The user clicks into the editor behind while this one is still busy.
        SetForegroundWindow(editorCopy.behind.window);
        SetFocus(editorCopy.behind.edit);
    }
    if (editorCopy.late) Sleep(editorCopy.late);
    if (editorCopy.large) {
        if (OpenClipboard(edit)) {
            EmptyClipboard();
            SetBlock(CF_UNICODETEXT, editorCopy.largeText.c_str(), (editorCopy.largeText.size() + 1) * sizeof(wchar_t));
            CloseClipboard();
        }
    } else if (editorCopy.kind.empty()) {
        CallWindowProcW(editorCopy.editProc, edit, message, wParam, lParam);
    } else {
        CopyAsEditor(edit);
    }
    if (editorCopy.switchAfterCopy) SetTimer(edit, SwitchTimer, 5, nullptr);
    return 0;
}

// The class of the editor's control: an edit control's, or a browser's (an edit control by another name).
const wchar_t* editClass = L"EDIT";

// An edit control by another name, as a class library makes its own of it.
void RegisterEditSuperclass(const wchar_t* name) {
    WNDCLASSEXW superclass = {};
    superclass.cbSize = sizeof superclass;
    GetClassInfoExW(nullptr, L"EDIT", &superclass);
    superclass.hInstance = GetModuleHandleW(nullptr);
    superclass.lpszClassName = name;
    RegisterClassExW(&superclass);
    editClass = superclass.lpszClassName;
}

void RegisterBrowserClass() { RegisterEditSuperclass(L"Chrome_RenderWidgetHostHWND"); }

// How the front editor's control is made (textlimit=, readonly=, password=).
struct EditorField {
    bool password = false;  // a single-line password field
    bool passwordLater = false;  // ... made one by its password character, set once it is made
    bool readOnly = false;
    std::wstring limit;     // its text limit: empty raises it as far as it goes, "default" leaves it as it is made
};

Editor OpenEditor(const std::wstring& title, const std::string& text, bool selectAll, HFONT font, int x, int y,
                  const EditorField& field = EditorField()) {
    Editor editor;
    editor.window = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 640, 400, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    // The window's own text stays visible above the editor, where a screenshot shows it.
    const DWORD lines = field.passwordLater ? ES_AUTOHSCROLL
                        : field.password ? ES_PASSWORD | ES_AUTOHSCROLL
                                       : ES_MULTILINE | ES_AUTOVSCROLL | (Option(L"wrap") == L"1" ? 0 : ES_AUTOHSCROLL);
    editor.edit = CreateWindowExW(WS_EX_CLIENTEDGE, editClass, L"", WS_CHILD | WS_VISIBLE | lines |
                                      (field.readOnly ? ES_READONLY : 0),
                                  8, 40, 608, field.password || field.passwordLater ? 40 : 310,
                                  editor.window, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (field.passwordLater) SendMessageW(editor.edit, EM_SETPASSWORDCHAR, L'*', 0);
    SendMessageW(editor.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(editor.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The text is set as a program sets it, which no limit holds back: only what is typed or pasted is held.
    if (field.limit != L"default") SendMessageW(editor.edit, EM_SETLIMITTEXT, _wtoi(field.limit.c_str()), 0);
    SetWindowTextW(editor.edit, FromUtf8(text).c_str());
    int length = GetWindowTextLengthW(editor.edit);
    SendMessageW(editor.edit, EM_SETSEL, selectAll ? 0 : length, selectAll ? -1 : length);
    SetForegroundWindow(editor.window);
    SetFocus(editor.edit);
    return editor;
}

// The editor's text, UTF-8, and its selection as "start end".
void SaveEditor(const Editor& editor, const std::wstring& prefix) {
    std::wstring edited(GetWindowTextLengthW(editor.edit) + 1, L'\0');
    edited.resize(GetWindowTextW(editor.edit, &edited[0], static_cast<int>(edited.size())));
    WriteFile(prefix + L".edit", ToUtf8(edited));
    DWORD start = 0, end = 0;
    SendMessageW(editor.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    WriteFile(prefix + L".sel", std::to_string(start) + " " + std::to_string(end));
}

// The front editor, for the pictures taken of it (shots=1).
Editor shown = {};

// Notes the front editor's text and selection (STAGE.edit, STAGE.sel), says that it
// is ready for its picture (STAGE) and waits for it to have been taken (STAGE.go).
void StopForPicture(const std::wstring& stage) {
    SaveEditor(shown, stage);
    WriteFile(stage, "");
    PumpUntilFile(stage + L".go");
}

// type=FILE: the text typed into the window with the focus as a user types it, a
// key press for each character (with Shift where the layout needs it), `gap` ms
// apart, each handled before the next.
void TypeText(const std::wstring& text, DWORD gap) {
    const BYTE shiftScan = static_cast<BYTE>(MapVirtualKeyW(VK_SHIFT, MAPVK_VK_TO_VSC));
    for (wchar_t character : text) {
        const SHORT key = VkKeyScanW(character);
        if (key == -1) continue;  // on no key of the layout
        const BYTE code = LOBYTE(key), scan = static_cast<BYTE>(MapVirtualKeyW(code, MAPVK_VK_TO_VSC));
        const bool shift = HIBYTE(key) & 1;
        if (shift) keybd_event(VK_SHIFT, shiftScan, 0, 0);
        keybd_event(code, scan, 0, 0);
        keybd_event(code, scan, KEYEVENTF_KEYUP, 0);
        if (shift) keybd_event(VK_SHIFT, shiftScan, KEYEVENTF_KEYUP, 0);
        PumpFor(gap);
    }
}

// Another process of the helper's (see Owner, Thief, Probe), started with
// VERB and OPTIONS; once it is ready, or 10 s have passed.
struct Sidekick {
    PROCESS_INFORMATION process;
    HANDLE end;
};

Sidekick StartSidekick(const std::wstring& verb, const std::wstring& options) {
    Sidekick sidekick = {};
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, (L"winhelper-" + verb + L"-ready").c_str());
    sidekick.end = CreateEventW(nullptr, TRUE, FALSE, (L"winhelper-" + verb + L"-end").c_str());
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (StartProcess(L"\"" + std::wstring(self) + L"\" " + verb + L" " + options, L"", sidekick.process)) {
        HANDLE waits[2] = {ready, sidekick.process.hProcess};
        WaitForMultipleObjects(2, waits, FALSE, 10000);
    }
    CloseHandle(ready);
    return sidekick;
}

// Tells it to end, and ends it where it has not within `wait` ms (an owner hung in rendering).
void EndSidekick(Sidekick& sidekick, DWORD wait) {
    if (!sidekick.process.hProcess) return;
    SetEvent(sidekick.end);
    if (WaitForSingleObject(sidekick.process.hProcess, wait) == WAIT_TIMEOUT) {
        TerminateProcess(sidekick.process.hProcess, 1);
        WaitForSingleObject(sidekick.process.hProcess, 5000);
    }
    CloseHandle(sidekick.process.hProcess);
    CloseHandle(sidekick.process.hThread);
    CloseHandle(sidekick.end);
    sidekick = {};
}

bool ClipboardOwnedBy(const Sidekick& sidekick) {
    DWORD process = 0;
    HWND owner = GetClipboardOwner();
    if (owner) GetWindowThreadProcessId(owner, &process);
    return owner && sidekick.process.hProcess && process == sidekick.process.dwProcessId;
}

int Target() {
    const std::wstring prefix = Option(L"out");
    runGo = CreateEventW(nullptr, TRUE, FALSE, L"winhelper-go");
    if (!Option(L"clip").empty()) PutOnClipboard(FromUtf8(ReadFile(Option(L"clip"))));
    // The user's clipboard as another program has put it there, and owns it still.
    const std::wstring userKind = Option(L"userclip");
    const bool ownedElsewhere = userKind == L"cells" || userKind == L"bitmap" || userKind == L"metafile" ||
                                userKind == L"private" || userKind == L"delayed";
    Sidekick userOwner = {};
    if (ownedElsewhere) {
        userOwner = StartSidekick(L"owner", L"kind=" + userKind + L" log=\"" + prefix + L".renders\" render=" +
                                                std::to_wstring(_wtoi(Option(L"render").c_str())));
    } else if (!userKind.empty()) {
        PutUserClipboard(userKind);
    }

    const bool shots = Option(L"shots") == L"1";
    HFONT font = CreateFontW(-28, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    const bool selectAll = Option(L"select") == L"all";
    // A second editor, opened first so that it stands behind the one with the focus.
    Editor behind = {};
    if (!Option(L"behind").empty()) behind = OpenEditor(L"winhelper behind", ReadFile(Option(L"behind")), selectAll, font, 40, 40);
    const std::wstring title = Option(L"title").empty() ? L"winhelper target" : Option(L"title");
    busyCopies.delay = _wtoi(Option(L"busy").c_str());
    if (!Option(L"pagecopy").empty()) {
        busyCopies.delay = _wtoi(Option(L"pagecopy").c_str());
        busyCopies.each = true;
    }
    if (busyCopies.delay) {
        InitializeCriticalSection(&busyCopies.lock);
        busyCopies.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        CloseHandle(CreateThread(nullptr, 0, MakeBusyCopies, nullptr, 0, nullptr));
    }
    // A browser's page, as the modes that act one out have it.
    // (An edit control pastes as it takes the keys: one that reads its paste late is another program.)
    editorCopy.browserPage = busyCopies.delay || !Option(L"async").empty() || Option(L"copykeys") == L"ctrl-c" ||
                             !Option(L"pastelate").empty();
    if (editorCopy.browserPage) RegisterBrowserClass();
    // Wine's rich edit control, which ignores Ctrl+Insert: as an edit control whose copy does not come.
    if (Option(L"control") == L"rich" && LoadLibraryW(L"msftedit.dll")) editClass = L"RICHEDIT50W";
    // A .NET program's text box: an edit control under the class name Windows Forms gives it.
    if (Option(L"control") == L"winforms") RegisterEditSuperclass(L"WindowsForms10.EDIT.app.0.141b42a_r6_ad1");
    EditorField field;
    field.password = Option(L"password") == L"1";
    field.passwordLater = Option(L"password") == L"char";
    field.readOnly = Option(L"readonly") == L"1";
    field.limit = Option(L"textlimit");
    Editor front = OpenEditor(title, ReadFile(Option(L"in")), selectAll, font, 0, 0, field);
    editorCopy.kind = Option(L"copy");
    editorCopy.switchAfterCopy = Option(L"switch") == L"1" && behind.window;
    editorCopy.switchBeforeCopy = Option(L"switch") == L"early" && behind.window;
    editorCopy.late = _wtoi(Option(L"late").c_str());
    editorCopy.async = _wtoi(Option(L"async").c_str());
    editorCopy.asyncLater = Option(L"asyncseq");
    editorCopy.lagSelection = _wtoi(Option(L"lagsel").c_str());
    editorCopy.pasteLate = _wtoi(Option(L"pastelate").c_str());
    editorCopy.ctrlCOnly = Option(L"copykeys") == L"ctrl-c";
    editorCopy.pasteWithoutWindow = Option(L"paster") == L"nowindow";
    editorCopy.windowsCopy = Option(L"wincopy") == L"1";
    editorCopy.holderCopy = _wtoi(Option(L"holdercopy").c_str());
    editorCopy.behind = behind;
    editorCopy.large = !Option(L"large").empty();
    if (editorCopy.large) editorCopy.largeText = FromUtf8(ReadFile(Option(L"large")));
    editorCopy.editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(front.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorCopyProc)));
    if (Option(L"caret") == L"start") SendMessageW(front.edit, EM_SETSEL, 0, 0);
    if (Option(L"timing") == L"1") AddClipboardFormatListener(front.edit);
    if (!Option(L"sel").empty()) {
        const std::wstring range = Option(L"sel");
        SendMessageW(front.edit, EM_SETSEL, _wtoi(range.c_str()), _wtoi(range.c_str() + range.find(L',') + 1));
    }
    // A control that shows no caret has the focus: a button beside the editor.
    HWND button = nullptr;
    if (Option(L"nocaret") == L"1") {
        button = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 8, 4, 80, 30, front.window,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        SetFocus(button);
    }
    // Only when asked: with the hook in place every key event waits for its thread to run it.
    HANDLE keyHook = nullptr;
    DWORD keyHookThread = 0;
    if (!Option(L"keys").empty()) {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        keyHook = CreateThread(nullptr, 0, RecordKeys, ready, 0, &keyHookThread);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }
    PumpFor(200);
    // The editor in front, as the user's window is when they press: without a window manager, Wine may
    // still be handing the foreground on from a window of the program before (a run that then started
    // found no window in front, and took its copy keys for unanswered).
    // So too the focus and the caret, as the converter asks this thread for them: the editor's control has
    // the focus, and shows its caret where the text puts it (a button has none).
    const HWND focused = button ? button : front.edit;
    for (int i = 0; i < 250; ++i) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        const bool ready = GetForegroundWindow() == front.window && GetGUIThreadInfo(GetCurrentThreadId(), &info) &&
                           info.hwndFocus == focused && (button || info.hwndCaret == focused);
        if (ready) break;
        if (GetForegroundWindow() != front.window) SetForegroundWindow(front.window);
        if (GetFocus() != focused) SetFocus(focused);
        PumpFor(20);
    }
    UpdateWindow(front.window);
    // A new title paints the window's face but not the editor in it: a picture taken in between would show
    // the editor blank for a moment.
    if (shots) SetWindowLongPtrW(front.window, GWL_STYLE, GetWindowLongPtrW(front.window, GWL_STYLE) | WS_CLIPCHILDREN);
    // The same picture at any moment: the caret does not blink. (Wine sets the blink time anew from the
    // user's settings as a caret is made, so this waits for the editor's.)
    if (shots) SetCaretBlinkTime(INFINITE);
    shown = front;
    if (shots) {
        WriteFile(prefix + L".ready", "");
        PumpUntilFile(prefix + L".go");
    }
    if (!Option(L"type").empty()) {
        TypeText(FromUtf8(ReadFile(Option(L"type"))),
                 Option(L"typegap").empty() ? 100 : static_cast<DWORD>(_wtoi(Option(L"typegap").c_str())));
        PumpUntilQuiet(200, 5000);
        if (shots) StopForPicture(prefix + L".typed");
    }
    runStages.window = front.window;
    if (shots) runStages.prefix = prefix;
    for (std::wstring titles = Option(L"runtitles"); !titles.empty();) {
        const size_t bar = titles.find(L'|');
        runStages.titles.push_back(titles.substr(0, bar));
        titles = bar == std::wstring::npos ? std::wstring() : titles.substr(bar + 1);
    }

    PROCESS_INFORMATION holder = {};
    if (!Option(L"hold").empty()) {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"winhelper-clipboard-held");
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        StartProcess(L"\"" + std::wstring(self) + L"\" hold " + Option(L"hold"), L"", holder);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }

    PROCESS_INFORMATION monitor = {};
    HANDLE stopMonitor = nullptr;
    if (!Option(L"monitor").empty()) {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"winhelper-monitor-ready");
        stopMonitor = CreateEventW(nullptr, TRUE, FALSE, L"winhelper-monitor-stop");
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        StartProcess(L"\"" + std::wstring(self) + L"\" monitor out=\"" + prefix + L".monitor\" mark=" + Option(L"monitor") +
                         L" delay=" + std::to_wstring(_wtoi(Option(L"monitordelay").c_str())) +
                         L" hold=" + std::to_wstring(_wtoi(Option(L"monitorhold").c_str())),
                     L"", monitor);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }

    Sidekick thief = {}, probe = {}, copyHolder = {};
    if (editorCopy.holderCopy) {
        editorCopy.holderNow = CreateEventW(nullptr, FALSE, FALSE, L"winhelper-holder-now");
        editorCopy.holderHeld = CreateEventW(nullptr, FALSE, FALSE, L"winhelper-holder-held");
        const std::wstring place = Option(L"holderplace").empty() ? std::wstring(L"1") : Option(L"holderplace");
        copyHolder = StartSidekick(L"holder", L"hold=" + Option(L"holderms") + L" place=" + place + L" out=\"" +
                                                  prefix + L".holderside\"");
    }
    if (!Option(L"thief").empty())
        thief = StartSidekick(L"thief", L"delay=" + Option(L"thief") + L" text=" +
                                            (Option(L"thieftext").empty() ? L"NEW" : Option(L"thieftext")) +
                                            L" kind=" + (Option(L"thiefkind").empty() ? L"window" : Option(L"thiefkind")) +
                                            L" out=\"" + prefix + L".thief\"");
    if (Option(L"probe") == L"1") probe = StartSidekick(L"probe", L"out=\"" + prefix + L".probe\"");
    if (!Option(L"selectat").empty()) {
        const std::wstring at = Option(L"selectat");
        const size_t colon = at.find(L':'), comma = at.find(L',');
        selectLater = {front.edit, static_cast<DWORD>(_wtoi(at.c_str())),
                       static_cast<DWORD>(_wtoi(at.c_str() + colon + 1)),
                       static_cast<DWORD>(_wtoi(at.c_str() + comma + 1))};
    }

    if (!Option(L"between").empty()) typedBetween = {front.edit, FromUtf8(ReadFile(Option(L"between")))};
    nudgeAfter = _wtoi(Option(L"nudge").c_str());
    if (nudgeAfter) CloseHandle(CreateThread(nullptr, 0, NudgeMouse, nullptr, 0, nullptr));

    DWORD elapsed = 0;
    const int runs = Option(L"runs").empty() ? 1 : _wtoi(Option(L"runs").c_str());
    const bool serial = Option(L"gap") == L"after";
    const std::string codes =
        RunAndPump(Option(L"run"), Option(L"cwd"), runs, _wtoi(Option(L"gap").c_str()), serial,
                   static_cast<BYTE>(wcstoul(Option(L"holdkey").c_str(), nullptr, 0)), elapsed);
    EndSidekick(probe, 5000);
    PumpUntilQuiet(400, 15000);
    EndSidekick(thief, 5000);
    EndSidekick(copyHolder, 5000);
    if (editorCopy.holderCopy) WriteFile(prefix + L".holder", editorCopy.holderStory);
    for (int i = 0; i < 100 && busyCopies.toMake > 0; ++i) PumpFor(50);
    // Late pastes still to be read are read before the editor's text is noted.
    for (int i = 0; i < 200 && editorCopy.pastesPending > 0; ++i) PumpFor(50);
    PumpUntilQuiet(400, 15000);
    if (keyHook) {
        PostThreadMessageW(keyHookThread, WM_QUIT, 0, 0);
        WaitForSingleObject(keyHook, 10000);
        CloseHandle(keyHook);
    }
    if (monitor.hProcess) {
        SetEvent(stopMonitor);
        WaitForSingleObject(monitor.hProcess, 30000);
        CloseHandle(monitor.hProcess);
        CloseHandle(monitor.hThread);
        CloseHandle(stopMonitor);
    }
    if (holder.hProcess) {
        WaitForSingleObject(holder.hProcess, 30000);
        CloseHandle(holder.hProcess);
        CloseHandle(holder.hThread);
    }

    SaveEditor(front, prefix);
    if (behind.window) SaveEditor(behind, prefix + L".behind");
    if (OpenClipboardSoon()) {
        // What is only offered is not asked for: its owner may take seconds to render it, or never.
        const bool offeredOnly = userKind == L"delayed";
        if (!offeredOnly) {
            WriteFile(prefix + L".unicode", ClipboardBytes(CF_UNICODETEXT));
            WriteFile(prefix + L".ansi", ClipboardBytes(CF_TEXT));
        }
        // Whose copy it is: the front editor's own, the program's that put the user's there, or somebody else's.
        WriteFile(prefix + L".owner", GetClipboardOwner() == front.edit ? "editor"
                                      : ClipboardOwnedBy(userOwner)     ? "user"
                                                                        : "other");
        std::string formats;
        for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
            formats += std::to_string(format) + "\n";
        WriteFile(prefix + L".formats", formats);
        WriteFile(prefix + L".clip", ClipboardListing(!offeredOnly));
        CloseClipboard();
    }
    EndSidekick(userOwner, 1000);
    if (keyHook) WriteFile(prefix + L".keys", keysSeen);
    if (keyHook) WriteFile(prefix + L".keytimes", keyTimes);
    WriteFile(prefix + L".handled", keysHandled);
    if (editorCopy.pasteWithoutWindow) WriteFile(prefix + L".pastes", editorCopy.noWindowPastes);
    if (!runsEnded.empty()) WriteFile(prefix + L".ended", runsEnded);
    WriteFile(prefix + L".language", editorCopy.languageRequests);
    if (editorCopy.selected) editorCopy.selectedFor += GetTickCount() - editorCopy.selectedSince;
    WriteFile(prefix + L".selected", std::to_string(editorCopy.selectedFor));
    const bool changedAfter = editorCopy.pasteKeysAt && editorCopy.clipboardChangedAt >= editorCopy.pasteKeysAt;
    WriteFile(prefix + L".putback",
              changedAfter ? Milliseconds(editorCopy.clipboardChangedAt - editorCopy.pasteKeysAt) : std::string("-1"));
    if (!Option(L"after").empty()) {
        Retitle(front.window, Option(L"after"));
        PumpUntilQuiet(100, 2000);
    }
    WriteFile(prefix + L".error", startFailure);
    WriteFile(prefix + L".status", "exit " + codes + " ms " + std::to_string(elapsed) + "\n");
    if (shots) PumpUntilFile(prefix + L".shot");
    DestroyWindow(front.window);
    if (behind.window) DestroyWindow(behind.window);
    DeleteObject(font);
    return 0;
}

struct BoxSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindBox(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<BoxSearch*>(param);
    DWORD owner = 0;
    wchar_t className[32];
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && GetClassNameW(window, className, 32) &&
        lstrcmpW(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct BoxControls {
    bool icon = false;
    std::wstring buttons;
};

BOOL CALLBACK ReadControl(HWND control, LPARAM param) {
    auto* controls = reinterpret_cast<BoxControls*>(param);
    wchar_t className[32], text[256];
    GetClassNameW(control, className, 32);
    if (!IsWindowVisible(control)) return TRUE;
    if (lstrcmpiW(className, L"Static") == 0 && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
        SendMessageW(control, STM_GETICON, 0, 0))
        controls->icon = true;
    if (lstrcmpiW(className, L"Button") == 0) {
        GetWindowTextW(control, text, 256);
        if (!controls->buttons.empty()) controls->buttons += L",";
        controls->buttons += text;
    }
    return TRUE;
}

std::wstring WindowText(HWND window) {
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, &text[0], static_cast<int>(text.size())));
    return text;
}

int Answer() {
    const std::wstring prefix = Option(L"out");
    PROCESS_INFORMATION process = {};
    if (!StartProcess(Option(L"run"), Option(L"cwd"), process)) {
        WriteFile(prefix + L".error", startFailure);
        WriteFile(prefix + L".status", "exit start-failed\n");
        return 1;
    }
    std::string boxes;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > 60000) {
            TerminateProcess(process.hProcess, 259);
            break;
        }
        BoxSearch search = {process.dwProcessId, nullptr};
        EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
        if (!search.found) continue;
        Sleep(100);  // let the box finish laying itself out
        BoxControls controls;
        EnumChildWindows(search.found, ReadControl, reinterpret_cast<LPARAM>(&controls));
        wchar_t text[4096] = L"";
        GetDlgItemTextW(search.found, 0xFFFF, text, 4096);
        boxes += ToUtf8(WindowText(search.found)) + "\x1f" + ToUtf8(text) + "\x1f" + (controls.icon ? "icon" : "noicon") +
                 "\x1f" + ToUtf8(controls.buttons) + "\x1e";
        PostMessageW(search.found, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 100 && IsWindow(search.found) && IsWindowVisible(search.found); ++i) Sleep(20);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    WriteFile(prefix + L".boxes", boxes);
    WriteFile(prefix + L".status", "exit " + std::to_string(code) + "\n");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int Security() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD size = 0;
    std::wstring path = Option(L"path");
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::string result = "<none>";
    if (size) {
        descriptor = LocalAlloc(LPTR, size);
        wchar_t* text = nullptr;
        if (GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size) &&
            ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                 &text, nullptr)) {
            result = ToUtf8(text);
            LocalFree(text);
        }
        LocalFree(descriptor);
    }
    WriteFile(Option(L"out"), result);
    return 0;
}

int Link() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
    if (SUCCEEDED(result)) result = link->SetPath(Option(L"target").c_str());
    if (SUCCEEDED(result)) result = link->SetArguments(Option(L"args").c_str());
    if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result)) result = file->Save(Option(L"path").c_str(), TRUE);
    if (file) file->Release();
    if (link) link->Release();
    CoUninitialize();
    return SUCCEEDED(result) ? 0 : 1;
}

// A clipboard monitor: reads the text of every change as it comes, with its
// own window, as such programs do; with mark=honour it leaves alone what is
// marked for monitors to leave alone.
int Monitor() {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"winhelper-monitor-ready");
    HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, L"winhelper-monitor-stop");
    HWND window = CreateWindowExW(0, L"STATIC", L"winhelper monitor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    AddClipboardFormatListener(window);
    if (ready) SetEvent(ready);
    const bool honour = Option(L"mark") == L"honour";
    const UINT mark = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
    std::string read, times;  // what it read, and when it had the clipboard open for it ("OPENED CLOSED")
    while (stop && MsgWaitForMultipleObjects(1, &stop, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CLIPBOARDUPDATE && !(honour && IsClipboardFormatAvailable(mark))) {
                Sleep(_wtoi(Option(L"delay").c_str()));
                // Until it gets it (within reason: 10 s).
                bool open = false;
                for (int i = 0; i < 2000 && !(open = OpenClipboard(window)); ++i) Sleep(5);
                const DWORD opened = GetTickCount();
                read += (open ? ClipboardBytes(CF_UNICODETEXT) : std::string("<not opened>")) + "\n";
                // A monitor that reads every format, or a picture, has it open a while.
                if (open) Sleep(_wtoi(Option(L"hold").c_str()));
                if (open) CloseClipboard();
                times += std::to_string(opened) + " " + std::to_string(GetTickCount()) + "\n";
            }
            DispatchMessageW(&msg);
        }
    }
    WriteFile(Option(L"out"), read);
    WriteFile(Option(L"out") + L".times", times);
    DestroyWindow(window);
    return 0;
}

// The helper's other processes, each started with a verb of its own before the
// runs: each says "winhelper-VERB-ready" once it is set up, acts from the
// moment the first run starts ("winhelper-go"), and ends at "winhelper-VERB-end".
HANDLE OpenNamedEvent(const std::wstring& name) {
    return OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
}

void SayReady(const wchar_t* verb) {
    HANDLE ready = OpenNamedEvent(std::wstring(L"winhelper-") + verb + L"-ready");
    if (ready) SetEvent(ready);
    if (ready) CloseHandle(ready);
}

// Handles this thread's messages until the event is set, or 60 s have passed.
void PumpUntilSet(HANDLE event) {
    DWORD start = GetTickCount();
    MSG msg;
    while (event && GetTickCount() - start < 60000 &&
           MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

DWORD SinceGo(DWORD goAt) { return GetTickCount() - goAt; }

// The owner of the user's clipboard, another program than the editor: what it
// offers only, to be rendered on request, render=MS late; and a log of what
// it was asked, "MS render FORMAT" or "MS destroy" a line, from the first run's start.
struct ClipboardOwner {
    std::wstring log;
    DWORD renderAfter = 0;
    DWORD goAt = 0;
    UINT cells = 0;
} clipboardOwner;

void LogOwner(const std::string& line) {
    std::string log = ReadFile(clipboardOwner.log);
    WriteFile(clipboardOwner.log,
              log + std::to_string(clipboardOwner.goAt ? SinceGo(clipboardOwner.goAt) : 0) + " " + line + "\n");
}

// What a spreadsheet puts on the clipboard for its own kind of program: cells.
const char OwnCells[] = "\x10\x20\x30\x40 cells B2:C3";

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RENDERFORMAT) {
        LogOwner("render " + std::to_string(wParam));
        Sleep(clipboardOwner.renderAfter);  // busy, or hung, meanwhile
        const std::wstring text = L"the owner's text";
        if (wParam == CF_UNICODETEXT) SetBlock(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        if (wParam == clipboardOwner.cells) SetBlock(clipboardOwner.cells, OwnCells, sizeof OwnCells);
        return 0;
    }
    if (message == WM_DESTROYCLIPBOARD) LogOwner("destroy");
    return DefWindowProcW(window, message, wParam, lParam);
}

// A small picture, as a program's own drawing: a rectangle and an ellipse.
HENHMETAFILE Drawing() {
    const RECT frame = {0, 0, 200, 100};  // .01 mm
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, L"winhelper\0drawing\0");
    Rectangle(dc, 1, 1, 30, 20);
    Ellipse(dc, 5, 5, 25, 15);
    return CloseEnhMetaFile(dc);
}

// winhelper owner kind=KIND log=FILE [render=MS]: puts the user's clipboard on
// it, as another program, and owns it until told to end.
int Owner() {
    WNDCLASSW owner = {};
    owner.lpfnWndProc = OwnerProc;
    owner.hInstance = GetModuleHandleW(nullptr);
    owner.lpszClassName = L"winhelper owner";
    RegisterClassW(&owner);
    HWND window = CreateWindowExW(0, owner.lpszClassName, L"winhelper owner", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  owner.hInstance, nullptr);
    clipboardOwner.log = Option(L"log");
    clipboardOwner.renderAfter = _wtoi(Option(L"render").c_str());
    clipboardOwner.cells = RegisterClipboardFormatW(L"winhelper cells");
    WriteFile(clipboardOwner.log, "");
    const std::wstring kind = Option(L"kind");
    if (!OpenClipboardSoon(window)) return 1;
    EmptyClipboard();
    if (kind == L"cells") SetBlock(clipboardOwner.cells, OwnCells, sizeof OwnCells);
    if (kind == L"delayed") {
        SetClipboardData(CF_UNICODETEXT, nullptr);
        SetClipboardData(clipboardOwner.cells, nullptr);
    }
    if (kind == L"bitmap") {
        const DWORD pixels[8] = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0,
                                 0x00C0B0A0, 0x00908070, 0x00605040, 0x00302010};
        SetClipboardData(CF_BITMAP, CreateBitmap(4, 2, 1, 32, pixels));
    }
    if (kind == L"metafile") SetClipboardData(CF_ENHMETAFILE, Drawing());
    // A handle that means something only in this process. (Wine takes none of the GDI objects' range.)
    if (kind == L"private") SetClipboardData(CF_PRIVATEFIRST, GlobalAlloc(GMEM_MOVEABLE, 64));
    CloseClipboard();
    HANDLE go = OpenNamedEvent(L"winhelper-go");
    HANDLE end = OpenNamedEvent(L"winhelper-owner-end");
    SayReady(L"owner");
    PumpUntilSet(go);
    clipboardOwner.goAt = GetTickCount();
    PumpUntilSet(end);
    return 0;
}

// winhelper holder hold=MS: once told (winhelper-holder-now), opens the clipboard with a window of
// its own, says so (winhelper-holder-held), holds it MS ms and places "NEW" as it lets go
// (place=0: places nothing). OUT says when it woke, opened and was done.
int Holder() {
    HWND window = CreateWindowExW(0, L"STATIC", L"winhelper holder", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HANDLE now = OpenNamedEvent(L"winhelper-holder-now");
    HANDLE held = OpenNamedEvent(L"winhelper-holder-held");
    HANDLE end = OpenNamedEvent(L"winhelper-holder-end");
    SayReady(L"holder");
    HANDLE waits[2] = {now, end};
    std::string story;
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
    story += "woke " + std::to_string(woke) + " at " + std::to_string(GetTickCount()) + "\n";
    if (woke == WAIT_OBJECT_0 && OpenClipboardSoon(window)) {
        story += "opened at " + std::to_string(GetTickCount()) + "\n";
        SetEvent(held);
        Sleep(_wtoi(Option(L"hold").c_str()));
        if (Option(L"place") != L"0") {
            EmptyClipboard();
            SetBlock(CF_UNICODETEXT, L"NEW", 4 * sizeof(wchar_t));
        }
        CloseClipboard();
    }
    story += "done at " + std::to_string(GetTickCount()) + "\n";
    WriteFile(Option(L"out"), story);
    PumpUntilSet(end);
    DestroyWindow(window);
    return 0;
}

// winhelper thief delay=MS text=TEXT out=FILE [kind=window|exits|nowindow]:
// another program that copies TEXT MS ms after the first run started: with a
// window of its own that lives on (kind=window); as a clipboard tool that
// copies and ends at once, its window gone with it (kind=exits); or with the
// clipboard opened for no window (kind=nowindow). The last two leave the
// clipboard with no owner. FILE says when it had, "placed MS CLOSED OPENED":
// ms after the start, and the ticks at which it closed the clipboard again and
// had opened it.
int Thief() {
    HWND window = CreateWindowExW(0, L"STATIC", L"winhelper thief", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    const std::wstring kind = Option(L"kind").empty() ? std::wstring(L"window") : Option(L"kind");
    HANDLE go = OpenNamedEvent(L"winhelper-go");
    HANDLE end = OpenNamedEvent(L"winhelper-thief-end");
    SayReady(L"thief");
    WaitForSingleObject(go, 60000);
    const DWORD goAt = GetTickCount();
    Sleep(_wtoi(Option(L"delay").c_str()));
    const std::wstring text = Option(L"text");
    std::string placed = "none";
    if (OpenClipboardSoon(kind == L"nowindow" ? nullptr : window)) {
        const DWORD opened = GetTickCount();
        EmptyClipboard();
        SetBlock(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        CloseClipboard();
        const DWORD closed = GetTickCount();
        // A tool that has copied ends: its window goes first, and the clipboard keeps the copy without an owner.
        if (kind == L"exits") DestroyWindow(window);
        placed = std::to_string(SinceGo(goAt)) + " " + std::to_string(closed) + " " + std::to_string(opened);
    }
    WriteFile(Option(L"out"), "placed " + placed + "\n");
    if (kind == L"exits") return 0;
    PumpUntilSet(end);
    DestroyWindow(window);
    return 0;
}

// winhelper probe out=FILE: from the first run's start until told to end, opens
// the clipboard (and closes it at once) every few ms, as any program may; FILE
// has the longest stretch it was refused, "longest MS from MS" (ms after the start).
int Probe() {
    HANDLE go = OpenNamedEvent(L"winhelper-go");
    HANDLE end = OpenNamedEvent(L"winhelper-probe-end");
    SayReady(L"probe");
    WaitForSingleObject(go, 60000);
    const DWORD goAt = GetTickCount();
    DWORD refusedSince = 0, longest = 0, longestFrom = 0, tries = 0, refusals = 0;
    bool refused = false;
    for (;;) {
        const bool ending = WaitForSingleObject(end, 0) == WAIT_OBJECT_0;
        const DWORD now = GetTickCount();
        const bool open = !ending && OpenClipboard(nullptr);
        if (open) CloseClipboard();
        if (!ending) ++tries;
        if (!ending && !open) ++refusals;
        if (!ending && !open && !refused) {
            refused = true;
            refusedSince = now;
        }
        if ((open || ending) && refused) {
            refused = false;
            if (now - refusedSince > longest) {
                longest = now - refusedSince;
                longestFrom = refusedSince - goAt;
            }
        }
        if (ending) break;
        Sleep(3);
    }
    WriteFile(Option(L"out"), "longest " + std::to_string(longest) + " from " + std::to_string(longestFrom) +
                                  " tries " + std::to_string(tries) + " refused " + std::to_string(refusals) + "\n");
    return 0;
}

int ServerPrice() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> took;
    for (int i = 0; i < 1000; ++i) {
        LARGE_INTEGER before, after;
        QueryPerformanceCounter(&before);
        WaitForSingleObject(event, 0);
        QueryPerformanceCounter(&after);
        took.push_back(static_cast<double>(after.QuadPart - before.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart));
    }
    std::sort(took.begin(), took.end());
    char text[32];
    snprintf(text, sizeof text, "%.1f\n", took[took.size() / 2]);
    WriteFile(Option(L"out"), text);
    CloseHandle(event);
    return 0;
}

int Noop() {
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "noop", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(window);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring verb = count > 1 ? args[1] : L"";
    wintest::ReadOptions(args, count, 2);
    int code = 2;
    if (verb == L"target") code = Target();
    if (verb == L"hold") code = HoldClipboard(count > 2 ? _wtoi(args[2]) : 1000);
    if (verb == L"answer") code = Answer();
    if (verb == L"security") code = Security();
    if (verb == L"noop") code = Noop();
    if (verb == L"serverprice") code = ServerPrice();
    if (verb == L"monitor") code = Monitor();
    if (verb == L"link") code = Link();
    if (verb == L"owner") code = Owner();
    if (verb == L"thief") code = Thief();
    if (verb == L"holder") code = Holder();
    if (verb == L"probe") code = Probe();
    LocalFree(args);
    return code;
}
