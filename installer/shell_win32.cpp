// ReadShellFolder and CreateShortcut: the registry's shell folders and the shell link object.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "system.h"

namespace {

const char ShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

const CLSID ShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID ShellLinkAInterface = {0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID PersistFileInterface = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID UnknownInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An open registry key, closed when it goes.
class RegistryKey {
public:
    RegistryKey(HKEY root, const char* path) {
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// One interface reference, released when it goes.
template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    Interface* operator->() const { return p_; }
    Interface* get() const { return p_; }
    void** out() { return reinterpret_cast<void**>(&p_); }

private:
    Interface* p_ = nullptr;
};

RaisedError Raise(const char* errorClass, const std::string& message, const void* where) {
    return {errorClass, message, reinterpret_cast<unsigned long long>(where)};
}

std::string OleErrorText(HRESULT code) {
    std::string text = sys::ErrorText(static_cast<unsigned>(code));
    if (!text.empty()) return text;
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "OLE error %.8lx", static_cast<unsigned long>(code));
    return fallback;
}

}  // namespace

namespace sys {

RaisedError ReadShellFolder(const std::string& valueName, std::string& folder) {
    folder.clear();
    RegistryKey key(HKEY_CURRENT_USER, ShellFoldersKey);
    DWORD type = 0, size = 0;
    if (!key.get() || RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Raise("ERegistryException", "Invalid data type for '" + valueName + "'", reinterpret_cast<const void*>(&ReadShellFolder));
    std::vector<char> data(size + 1, '\0');  // room for a NUL the stored text may lack
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS)
        folder = data.data();  // up to the first NUL, unexpanded
    return {};
}

RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved) {
    saved = false;
    const void* here = reinterpret_cast<const void*>(&CreateShortcut);
    ComPtr<IUnknown> object;
    HRESULT created = CoCreateInstance(ShellLinkClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                       UnknownInterface, object.out());
    if (FAILED(created)) return Raise("EOleSysError", OleErrorText(created), here);
    ComPtr<IShellLinkA> link;
    if (FAILED(object->QueryInterface(ShellLinkAInterface, link.out())))
        return Raise("EIntfCastError", "Interface not supported", here);
    link->SetPath(spec.target.c_str());
    link->SetWorkingDirectory(spec.workingFolder.c_str());
    link->SetDescription(spec.description.c_str());
    link->SetArguments(spec.arguments.c_str());
    link->SetHotkey(spec.hotkey);
    link->SetShowCmd(spec.showCommand);

    int length = MultiByteToWideChar(CP_ACP, 0, spec.linkFile.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> path(length > 0 ? length : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, spec.linkFile.c_str(), -1, path.data(), length);
    ComPtr<IPersistFile> file;
    if (FAILED(object->QueryInterface(PersistFileInterface, file.out())))
        return Raise("EIntfCastError", "Interface not supported", here);
    saved = SUCCEEDED(file->Save(path.data(), FALSE));
    return {};
}

}  // namespace sys
