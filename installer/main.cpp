// quarvelimon: installs the converter and its hotkey shortcuts; with any argument, removes them.
#include <windows.h>
#include <objbase.h>

#include "cmdline.h"
#include "install.h"

namespace {

// COM for this thread, as a single-threaded apartment, for as long as it lives.
class ComApartment {
public:
    ComApartment() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialized_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialized_;
};

// Users start the installer where the browser saved it, beside whatever else was
// downloaded. Libraries loaded later (the shell link object pulls in a chain of
// them) are looked for in the system folder only, so a planted DLL of the same
// name beside the installer is not loaded. Without SetDefaultDllDirectories,
// SetDllDirectoryW(L"") takes only the current folder out of the search; the
// program's own folder is still searched there. The converter needs none of
// this: it runs from the protected install folder, where nobody else can put a file.
void RestrictLibrarySearch() {
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    // Missing before Windows 7 with KB2533623: go on without it rather than not start.
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");  // and never the current folder
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictLibrarySearch();
    ComApartment com;
    // Only whether there is a first argument matters, and its first character tells.
    char16_t firstArgument[2];
    textconv::CommandLineToken(reinterpret_cast<const char16_t*>(GetCommandLineW()), 1, firstArgument, 1);
    return RunInstaller(firstArgument);
}
