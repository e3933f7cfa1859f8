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

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ComApartment com;
    return RunInstaller(textconv::CommandLineToken(reinterpret_cast<const char16_t*>(GetCommandLineW()), 1));
}
