// The installer's Win32 operations but the shell's: its own path, the user's
// account, files and folders with their access and download marks, error and
// ANSI texts, paths compared as Windows does, and message boxes.
#include <windows.h>
#include <sddl.h>

#include "owned.h"
#include "system.h"
#include "wide.h"

namespace {

// A kernel handle, closed when it goes.
using Handle = Owned<HANDLE, CloseHandle>;
// Memory the system allocated with LocalAlloc for us, freed when it goes.
template <typename T>
using LocalMemory = Owned<T*, LocalFree>;

// The error code is read at once, before another system call, such as a destructor's, can
// overwrite it.
unsigned Result(BOOL ok) { return ok ? 0 : GetLastError(); }

}  // namespace

namespace sys {

WideText ProgramPath() {
    WideText path;
    for (DWORD room = MAX_PATH;; room *= 2) {  // a path cut short: try a larger buffer
        auto* units = reinterpret_cast<wchar_t*>(path.Resize(room));
        if (!units) return path;
        // A path that does not fit comes back cut, with length equal to room, so only length <
        // room proves it whole. Room for 260 units takes a path of 259 and its NUL; a longer one
        // is tried again with 520.
        const DWORD length = GetModuleFileNameW(nullptr, units, room);
        if (length == 0) return WideText();  // no path at all
        if (length < room) {
            path.Truncate(length);
            return path;
        }
    }
}

unsigned CurrentUserSid(WideText& sid) {
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return GetLastError();
    DWORD size = 0;
    // Asks only for the size, so this call is expected to fail and its result is ignored. If size
    // stays 0, the second call below reports the error.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    LocalMemory<void> user;
    *user.out() = LocalAlloc(LMEM_FIXED, size ? size : 1);
    if (!user.get()) return ERROR_NOT_ENOUGH_MEMORY;
    if (!GetTokenInformation(token.get(), TokenUser, user.get(), size, &size)) return GetLastError();
    LocalMemory<wchar_t> text;
    // The SID pointer leads into the user buffer, which must outlive this conversion.
    if (!ConvertSidToStringSidW(static_cast<TOKEN_USER*>(user.get())->User.Sid, text.out())) return GetLastError();
    sid = FromWide(text.get());
    return 0;
}

unsigned CreateFolder(const WideText& path, const WideText& securityDescriptor) {
    LocalMemory<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(securityDescriptor), SDDL_REVISION_1, descriptor.out(),
                                                              nullptr))
        return GetLastError();
    // The security applies from the moment the folder exists, with no spell of inherited rights. A
    // folder already there keeps its own security, and the result is error 183.
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
    return Result(CreateDirectoryW(Wide(path), &attributes));
}

// On NTFS the copy takes the file's other streams along, a download mark included, so the mark has
// to be removed from the copy separately.
unsigned CopyNewFile(const WideText& from, const WideText& to) {
    return Result(CopyFileW(Wide(from), Wide(to), TRUE));
}

unsigned RemoveFile(const WideText& path) { return Result(DeleteFileW(Wide(path))); }
unsigned RemoveDownloadMark(const WideText& path) {
    const WideText stream = path + u":Zone.Identifier";
    return stream.failed() ? ERROR_NOT_ENOUGH_MEMORY : RemoveFile(stream);
}
unsigned RemoveFolder(const WideText& path) { return Result(RemoveDirectoryW(Wide(path))); }
bool FileExists(const WideText& path) {
    const DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

WideText ErrorText(unsigned code) {
    LocalMemory<wchar_t> text;
    // With ALLOCATE_BUFFER the call stores a pointer to its own block, hence the cast of
    // text.out(). IGNORE_INSERTS leaves marks such as %1 in place, as there are no arguments to
    // fill them.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(text.out()), 0, nullptr);
    WideText result = text.get() ? FromWide(text.get(), length) : WideText();
    while (!result.empty() && (result.back() == u'\n' || result.back() == u'\r' || result.back() == u' '))
        result.Truncate(result.size() - 1);
    return result;
}

WideText AnsiText(const char* bytes) {
    WideText text;
    // On a double-byte code page (936, 949, 950...) the bytes may form no text at all.
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, -1, nullptr, 0);  // with the NUL
    // length counts the NUL: "abcd" gives 5, so Resize(4), and the NUL lands in the unit kept for
    // the terminator. 0 means unreadable bytes and 1 an empty text; both return empty.
    auto* units = length > 1 ? reinterpret_cast<wchar_t*>(text.Resize(length - 1)) : nullptr;
    if (!units) return text;
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, -1, units, length);
    // Read as characters that do not give the same bytes back, they name no file that was written with them.
    char back[64];
    BOOL defaulted = FALSE;
    // For UTF-8 the call accepts no pointer to a defaulted flag. A text needing more than 64 bytes
    // with its NUL gives size 0, and so an empty result.
    const int size = WideCharToMultiByte(CP_ACP, 0, units, -1, back, sizeof back, nullptr,
                                         GetACP() == CP_UTF8 ? nullptr : &defaulted);
    bool same = size > 0 && !defaulted;
    for (int i = 0; same && i < size; ++i) same = back[i] == bytes[i];
    return same ? text : WideText();
}

bool SamePath(const WideText& a, const WideText& b) {
    // Compares spelling without regard to locale; nothing is looked up on disk, so a short 8.3
    // name and its long form count as different.
    return CompareStringOrdinal(Wide(a), -1, Wide(b), -1, TRUE) == CSTR_EQUAL;
}

void ShowMessage(const char16_t* caption, const char16_t* text, bool isError) {
    // No owner window: the box is centred on the screen.
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text), reinterpret_cast<const wchar_t*>(caption),
                MB_OK | MB_SETFOREGROUND | (isError ? MB_ICONERROR : 0));
}

void ShowErrorBox(const char16_t* text) {
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text), L"Application Error",
                MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace sys
