// The run guard of the Win32 layer: one run at a time in the session, and a
// newer press telling a run that only waits that it waits.
#include <windows.h>
#include <tlhelp32.h>

#include "bounds.h"
#include "platform_win32.h"

namespace os {
namespace {

// What every run of the session shares, in a block that each maps: it lives as
// long as a run has it open, one waiting included. Times are FILETIMEs.
struct RunBlock {
    ULONGLONG ended;    // when the last run ended: runs started before then convert nothing
    ULONGLONG askedBy;  // when the newest run that asks for the guard was started
};

volatile RunBlock* Shared(const RunGuard& guard) { return static_cast<volatile RunBlock*>(guard.shared); }

ULONGLONG FileTimeValue(const FILETIME& time) { return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

ULONGLONG ProcessStarted(HANDLE process) {
    FILETIME created, exited, kernel, user;
    return GetProcessTimes(process, &created, &exited, &kernel, &user) ? FileTimeValue(created) : 0;
}

}  // namespace

bool TakeRunGuard(RunGuard& guard) {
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
    // A newer run's request that came before this run held the guard is none to it.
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

void ReleaseRunGuard(RunGuard& guard, bool lettingGo) {
    volatile RunBlock* shared = Shared(guard);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG ended = FileTimeValue(now);
    // Runs started before the one it lets go (a held hotkey's repeats) still convert nothing.
    if (shared && lettingGo) ended = shared->askedBy - 1;
    if (shared) shared->ended = ended;
    if (guard.mutex) ReleaseMutex(guard.mutex);
    // The block lives only while a run has it open, and a run started before
    // then may not have reached it yet (starting a process takes a while): it
    // is kept open until every such run has seen it and gone.
    if (shared) WaitForEarlierRuns(ended);
}

bool AskedByANewerRun(const RunGuard& guard) { return Shared(guard)->askedBy > guard.started; }

}  // namespace os
