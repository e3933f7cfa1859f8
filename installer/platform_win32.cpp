#include <windows.h>
#include <sddl.h>

#include <vector>

#include "system.h"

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

unsigned Result(BOOL ok) { return ok ? 0 : GetLastError(); }

}  // namespace

namespace sys {

std::string ProgramPath() {
    std::vector<char> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) return std::string(path.data(), length);
        path.resize(path.size() * 2);  // cut short: try a larger buffer
    }
}

unsigned CurrentUserSid(std::string& sid) {
    Handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return GetLastError();
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size ? size : 1);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return GetLastError();
    char* text = nullptr;
    if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) return GetLastError();
    sid = text;
    LocalFree(text);
    return 0;
}

unsigned CreateFolder(const std::string& path, const std::string& securityDescriptor) {
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(securityDescriptor.c_str(), SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr))
        return GetLastError();
    unsigned result = Result(CreateDirectoryA(path.c_str(), &attributes));
    LocalFree(attributes.lpSecurityDescriptor);
    return result;
}

unsigned CopyNewFile(const std::string& from, const std::string& to) {
    return Result(CopyFileA(from.c_str(), to.c_str(), TRUE));
}

unsigned RemoveFile(const std::string& path) { return Result(DeleteFileA(path.c_str())); }
unsigned RemoveFolder(const std::string& path) { return Result(RemoveDirectoryA(path.c_str())); }

std::string ErrorText(unsigned code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result(text ? text : "", length);
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' ')) result.pop_back();
    return result;
}

void ShowMessage(const std::string& caption, const std::string& text, bool isError) {
    // No owner window: the box is centred on the screen.
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_SETFOREGROUND | (isError ? MB_ICONERROR : 0));
}

void ShowErrorBox(const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "Application Error", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace sys
