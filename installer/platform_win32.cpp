#include <windows.h>
#include <sddl.h>

#include <climits>
#include <vector>

#include "system.h"
#include "wide.h"

namespace {

// A kernel handle, closed when it goes.
class Handle {
public:
    Handle() = default;
    ~Handle() {
        if (h_) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE* out() { return &h_; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_ = nullptr;
};

// Memory the system allocated with LocalAlloc for us, freed when it goes.
template <typename T>
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (p_) LocalFree(p_);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    T* get() const { return p_; }
    T** out() { return &p_; }

private:
    T* p_ = nullptr;
};

unsigned Result(BOOL ok) { return ok ? 0 : GetLastError(); }

}  // namespace

namespace sys {

std::u16string ProgramPath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) return FromWide(path.data(), length);
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}

unsigned CurrentUserSid(std::u16string& sid) {
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return GetLastError();
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size ? size : 1);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return GetLastError();
    LocalMemory<wchar_t> text;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, text.out())) return GetLastError();
    sid = FromWide(text.get());
    return 0;
}

unsigned CreateFolder(const std::u16string& path, const std::u16string& securityDescriptor) {
    LocalMemory<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(securityDescriptor), SDDL_REVISION_1, descriptor.out(),
                                                              nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.get(), FALSE};
    return Result(CreateDirectoryW(Wide(path), &attributes));
}

unsigned CopyNewFile(const std::u16string& from, const std::u16string& to) {
    return Result(CopyFileW(Wide(from), Wide(to), TRUE));
}

unsigned RemoveFile(const std::u16string& path) { return Result(DeleteFileW(Wide(path))); }
unsigned RemoveDownloadMark(const std::u16string& path) { return RemoveFile(path + u":Zone.Identifier"); }
unsigned RemoveFolder(const std::u16string& path) { return Result(RemoveDirectoryW(Wide(path))); }

std::u16string ErrorText(unsigned code) {
    LocalMemory<wchar_t> text;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(text.out()), 0, nullptr);
    std::u16string result = text.get() ? FromWide(text.get(), length) : std::u16string();
    while (!result.empty() && (result.back() == u'\n' || result.back() == u'\r' || result.back() == u' ')) result.pop_back();
    return result;
}

std::u16string AnsiText(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::vector<wchar_t> text(length > 0 ? length : 1);
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
    return FromWide(text.data(), length > 0 ? length : 0);
}

void ShowMessage(const std::u16string& caption, const std::u16string& text, bool isError) {
    // No owner window: the box is centred on the screen.
    MessageBoxW(nullptr, Wide(text), Wide(caption), MB_OK | MB_SETFOREGROUND | (isError ? MB_ICONERROR : 0));
}

void ShowErrorBox(const std::u16string& text) {
    MessageBoxW(nullptr, Wide(text), L"Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace sys
