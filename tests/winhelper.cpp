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
//     busy=MS makes it a page that is busy: it takes the keys at once, but its
//     copies come out in order, from another thread, none earlier than MS
//     milliseconds after the first copy keys. lagsel=MS has it take MS
//     milliseconds to copy a selection, taking no key meanwhile. control=rich
//     makes the editor Wine's rich edit control. With async,
//     busy, pastelate or copykeys=ctrl-c its control has a browser's window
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
//     picture alone (CF_DIB); or text a password manager marked. PREFIX.clip
//     lists every format on the clipboard afterwards, "name hexbytes" a line.
//     pastelate=MS has the editor read the paste that long after it took the
//     paste keys. monitor=honour|ignore runs a clipboard monitor in another
//     process, which reads the text of every change as it comes, honouring
//     the mark that asks monitors to leave it alone or not, monitordelay=MS
//     milliseconds after the change; PREFIX.monitor has what it read, a text a
//     line.
//     timing=1 writes PREFIX.putback: how many ms after the editor took the
//     paste keys the clipboard last changed (the copy that comes back), or -1.
//   winhelper monitor out=FILE mark=honour|ignore [delay=MS]   that monitor
//   winhelper answer out=PREFIX [cwd=DIR] run=COMMANDLINE
//     Starts COMMANDLINE and answers every message box it shows by pressing OK,
//     writing each box to PREFIX.boxes (caption, text, icon shown, buttons) and
//     the exit code to PREFIX.status.
//   winhelper security path=DIR out=FILE   the folder's DACL as SDDL
//   winhelper link path=FILE target=PATH [args=TEXT]
//     Writes a shell link to PATH with those arguments, as another program's
//     installer (or an earlier one of ours) would.
//   winhelper noop                          one hidden window, nothing else
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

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
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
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

// Waits for a process to end, handling this thread's messages meanwhile.
void WaitPumping(HANDLE process) {
    MSG msg;
    while (process && MsgWaitForMultipleObjects(1, &process, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Starts a command line `runs` times, `gap` ms apart (or, with `serial`, each
// once the one before has ended and the editor has handled what it sent),
// handling this thread's messages throughout, and waits for all of them. The
// exit codes, comma-separated, or "start-failed" for a run that could not be started.
std::string RunAndPump(const std::wstring& commandLine, const std::wstring& folder, int runs, DWORD gap, bool serial,
                       BYTE heldKey, DWORD& elapsed) {
    std::vector<HANDLE> processes;
    std::string codes;
    DWORD start = GetTickCount();
    const BYTE heldScan = static_cast<BYTE>(MapVirtualKeyW(heldKey, MAPVK_VK_TO_VSC));
    if (heldKey) keybd_event(heldKey, heldScan, 0, 0);
    for (int i = 0; i < runs; ++i) {
        if (i && serial) {
            WaitPumping(processes.back());
            PumpUntilQuiet(200, 5000);
        } else if (i && heldKey) {
            // A key held down repeats about thirty times a second (unless holdrepeat=0).
            for (DWORD from = GetTickCount(); GetTickCount() - from < gap;) {
                PumpFor(gap < 30 ? gap : 30);
                if (Option(L"holdrepeat") != L"0") keybd_event(heldKey, heldScan, 0, 0);
            }
        } else if (i) {
            PumpFor(gap);
        }
        PROCESS_INFORMATION process = {};
        if (StartProcess(commandLine, folder, process)) {
            CloseHandle(process.hThread);
            processes.push_back(process.hProcess);
        } else {
            processes.push_back(nullptr);
        }
    }
    if (heldKey) keybd_event(heldKey, heldScan, KEYEVENTF_KEYUP, 0);
    for (HANDLE process : processes) WaitPumping(process);
    elapsed = GetTickCount() - start;
    for (HANDLE process : processes) {
        DWORD code = STILL_ACTIVE;
        if (process) GetExitCodeProcess(process, &code);
        codes += (codes.empty() ? "" : ",") + (process ? std::to_string(code) : std::string("start-failed"));
        if (process) CloseHandle(process);
    }
    return codes;
}

// Every key event that reaches the system, injected or typed, as "down|up VK".
std::string keysSeen;

LRESULT CALLBACK RecordKey(int code, WPARAM message, LPARAM param) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(param);
        char line[32];
        snprintf(line, sizeof line, "%s %02X\n", (key->flags & LLKHF_UP) ? "up" : "down", static_cast<unsigned>(key->vkCode));
        keysSeen += line;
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

// Every format on the open clipboard and its bytes, "name hexbytes" a line.
std::string ClipboardListing() {
    std::string listing;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        wchar_t name[128];
        std::string line = GetClipboardFormatNameW(format, name, 128) ? ToUtf8(name) : std::to_string(format);
        line += " ";
        HANDLE block = GetClipboardData(format);
        const unsigned char* data = block ? static_cast<const unsigned char*>(GlobalLock(block)) : nullptr;
        for (SIZE_T i = 0; data && i < GlobalSize(block); ++i) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02x", data[i]);
            line += hex;
        }
        if (data) GlobalUnlock(block);
        listing += line + "\n";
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
    bool large = false;
    std::wstring largeText;
    bool switchAfterCopy = false;
    bool switchBeforeCopy = false;
    DWORD late = 0;   // ms the editor is busy before it answers the copy keys
    DWORD async = 0;  // ms after it takes the copy keys until its copy lands, as a browser's does
    DWORD lagSelection = 0;  // ms it takes to copy a selection, busy meanwhile
    DWORD pasteLate = 0;     // ms after it takes the paste keys until it reads the paste
    DWORD pasteKeysAt = 0, clipboardChangedAt = 0;  // ticks, for timing=1
    bool ctrlCOnly = false;  // Ctrl+Insert does nothing
    bool browserPage = false;  // Right ends a selection at its end, as in a browser
    std::wstring asyncLater;   // async=MS for each copy in turn, as far as it goes: MS,MS,...
    std::wstring asyncText;
    Editor behind = {};
    WNDPROC editProc = nullptr;
    // What reached the editor: input language requests, and how long a selection stood.
    std::string languageRequests;
    DWORD selectedSince = 0, selectedFor = 0;
    bool selected = false;
} editorCopy;

constexpr UINT_PTR AsyncCopyTimer = 2, PasteTimer = 3;

// A busy page's copies: made in order, by a thread of their own, none before
// `notBefore` (GetTickCount).
struct BusyCopies {
    DWORD delay = 0;
    DWORD notBefore = 0;
    bool started = false;
    std::vector<std::wstring> pending;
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
            std::wstring text = any ? busyCopies.pending.front() : std::wstring();
            if (any) busyCopies.pending.erase(busyCopies.pending.begin());
            const DWORD notBefore = busyCopies.notBefore;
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

// Notes when the editor's selection comes and goes, after each message it handles.
void NoteSelection(HWND edit) {
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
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

LRESULT CALLBACK EditorCopyProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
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
    if (message == WM_CLIPBOARDUPDATE) editorCopy.clipboardChangedAt = GetTickCount();
    if (message == WM_TIMER && wParam == PasteTimer) {
        KillTimer(edit, PasteTimer);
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
    const bool copyKeys = insert && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_SHIFT) >= 0;
    if (insert && !copyKeys && editorCopy.large) return 0;  // the paste, not acted on
    if (insert && !copyKeys && !editorCopy.pasteKeysAt) editorCopy.pasteKeysAt = GetTickCount();
    if (insert && !copyKeys && GetKeyState(VK_SHIFT) < 0 && editorCopy.pasteLate) {
        SetTimer(edit, PasteTimer, editorCopy.pasteLate, nullptr);
        return 0;
    }
    if (copyKeys && editorCopy.ctrlCOnly) return 0;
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
    if (busyCopies.delay) {
        // The selection as it is now, to be copied in its turn.
        std::wstring all(GetWindowTextLengthW(edit) + 1, L'\0');
        all.resize(GetWindowTextW(edit, &all[0], static_cast<int>(all.size())));
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (start == end) return 0;
        EnterCriticalSection(&busyCopies.lock);
        if (!busyCopies.started) busyCopies.notBefore = GetTickCount() + busyCopies.delay;
        busyCopies.started = true;
        busyCopies.pending.push_back(all.substr(start, end - start));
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

void RegisterBrowserClass() {
    WNDCLASSEXW browser = {};
    browser.cbSize = sizeof browser;
    GetClassInfoExW(nullptr, L"EDIT", &browser);
    browser.hInstance = GetModuleHandleW(nullptr);
    browser.lpszClassName = L"Chrome_RenderWidgetHostHWND";
    RegisterClassExW(&browser);
    editClass = browser.lpszClassName;
}

Editor OpenEditor(const std::wstring& title, const std::string& text, bool selectAll, HFONT font, int x, int y) {
    Editor editor;
    editor.window = CreateWindowExW(0, L"STATIC", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 640, 400, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    // The window's own text stays visible above the editor, where a screenshot shows it.
    editor.edit = CreateWindowExW(WS_EX_CLIENTEDGE, editClass, L"",
                                  WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL, 8, 40, 608, 310,
                                  editor.window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(editor.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(editor.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(editor.edit, EM_SETLIMITTEXT, 0, 0);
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

int Target() {
    const std::wstring prefix = Option(L"out");
    if (!Option(L"clip").empty()) PutOnClipboard(FromUtf8(ReadFile(Option(L"clip"))));
    if (!Option(L"userclip").empty()) PutUserClipboard(Option(L"userclip"));

    const bool shots = Option(L"shots") == L"1";
    if (shots) SetCaretBlinkTime(INFINITE);  // the same picture at any moment
    HFONT font = CreateFontW(-28, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    const bool selectAll = Option(L"select") == L"all";
    // A second editor, opened first so that it stands behind the one with the focus.
    Editor behind = {};
    if (!Option(L"behind").empty()) behind = OpenEditor(L"winhelper behind", ReadFile(Option(L"behind")), selectAll, font, 40, 40);
    const std::wstring title = Option(L"title").empty() ? L"winhelper target" : Option(L"title");
    busyCopies.delay = _wtoi(Option(L"busy").c_str());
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
    Editor front = OpenEditor(title, ReadFile(Option(L"in")), selectAll, font, 0, 0);
    editorCopy.kind = Option(L"copy");
    editorCopy.switchAfterCopy = Option(L"switch") == L"1" && behind.window;
    editorCopy.switchBeforeCopy = Option(L"switch") == L"early" && behind.window;
    editorCopy.late = _wtoi(Option(L"late").c_str());
    editorCopy.async = _wtoi(Option(L"async").c_str());
    editorCopy.asyncLater = Option(L"asyncseq");
    editorCopy.lagSelection = _wtoi(Option(L"lagsel").c_str());
    editorCopy.pasteLate = _wtoi(Option(L"pastelate").c_str());
    editorCopy.ctrlCOnly = Option(L"copykeys") == L"ctrl-c";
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
    if (shots) {
        WriteFile(prefix + L".ready", "");
        PumpUntilFile(prefix + L".go");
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
                         L" delay=" + std::to_wstring(_wtoi(Option(L"monitordelay").c_str())),
                     L"", monitor);
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }

    nudgeAfter = _wtoi(Option(L"nudge").c_str());
    if (nudgeAfter) CloseHandle(CreateThread(nullptr, 0, NudgeMouse, nullptr, 0, nullptr));

    DWORD elapsed = 0;
    const int runs = Option(L"runs").empty() ? 1 : _wtoi(Option(L"runs").c_str());
    const bool serial = Option(L"gap") == L"after";
    const std::string codes =
        RunAndPump(Option(L"run"), Option(L"cwd"), runs, _wtoi(Option(L"gap").c_str()), serial,
                   static_cast<BYTE>(wcstoul(Option(L"holdkey").c_str(), nullptr, 0)), elapsed);
    PumpUntilQuiet(400, 15000);
    for (int i = 0; i < 100 && busyCopies.toMake > 0; ++i) PumpFor(50);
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
        WriteFile(prefix + L".unicode", ClipboardBytes(CF_UNICODETEXT));
        WriteFile(prefix + L".ansi", ClipboardBytes(CF_TEXT));
        // Whose copy it is: the front editor's own, or somebody else's.
        WriteFile(prefix + L".owner", GetClipboardOwner() == front.edit ? "editor" : "other");
        std::string formats;
        for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
            formats += std::to_string(format) + "\n";
        WriteFile(prefix + L".formats", formats);
        WriteFile(prefix + L".clip", ClipboardListing());
        CloseClipboard();
    }
    if (keyHook) WriteFile(prefix + L".keys", keysSeen);
    WriteFile(prefix + L".language", editorCopy.languageRequests);
    if (editorCopy.selected) editorCopy.selectedFor += GetTickCount() - editorCopy.selectedSince;
    WriteFile(prefix + L".selected", std::to_string(editorCopy.selectedFor));
    const bool changedAfter = editorCopy.pasteKeysAt && editorCopy.clipboardChangedAt >= editorCopy.pasteKeysAt;
    WriteFile(prefix + L".putback",
              changedAfter ? std::to_string(editorCopy.clipboardChangedAt - editorCopy.pasteKeysAt) : std::string("-1"));
    if (!Option(L"after").empty()) {
        SetWindowTextW(front.window, Option(L"after").c_str());
        // The window paints its new text over its whole face: the editor in it paints itself again.
        RedrawWindow(front.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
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
    std::string read;
    while (stop && MsgWaitForMultipleObjects(1, &stop, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CLIPBOARDUPDATE && !(honour && IsClipboardFormatAvailable(mark))) {
                Sleep(_wtoi(Option(L"delay").c_str()));
                for (int i = 0; i < 100 && !OpenClipboard(window); ++i) Sleep(5);
                read += ClipboardBytes(CF_UNICODETEXT) + "\n";
                CloseClipboard();
            }
            DispatchMessageW(&msg);
        }
    }
    WriteFile(Option(L"out"), read);
    DestroyWindow(window);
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
    if (verb == L"monitor") code = Monitor();
    if (verb == L"link") code = Link();
    LocalFree(args);
    return code;
}
