// ReadShellFolder and CreateShortcut: the registry's shell folders and the shell link object.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include "owned.h"
#include "shortcutfields.h"
#include "system.h"
#include "wide.h"

namespace {

const wchar_t ShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// These ids are fixed by COM and the shell and must match to the last byte. Defined here, they
// need no import library.
const CLSID ShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID ShellLinkWInterface = {0x000214F9, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID PersistFileInterface = {0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID UnknownInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// An open registry key, closed when it goes.
using RegistryKey = Owned<HKEY, RegCloseKey>;

// Opens the key at `path` under `root` to read; false where it cannot be.
bool OpenToRead(HKEY root, const wchar_t* path, RegistryKey& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    *key.out() = opened;
    return true;
}

template <typename Interface>
void ReleaseInterface(Interface* reference) {
    reference->Release();
}

// One interface reference, released when it goes; filled as COM's calls fill one.
template <typename Interface>
class ComPtr : public Owned<Interface*, ReleaseInterface<Interface>> {
public:
    void** out() { return reinterpret_cast<void**>(Owned<Interface*, ReleaseInterface<Interface>>::out()); }
};

// Throws nothing: it builds the value that the caller must return, with the code address as a
// number.
RaisedError Raise(const char16_t* errorClass, const WideText& message, const void* where) {
    return {errorClass, message, reinterpret_cast<unsigned long long>(where)};
}

WideText OleErrorText(HRESULT code) {
    WideText text = sys::ErrorText(static_cast<unsigned>(code));
    if (!text.empty()) return text;
    // The cast keeps a negative HRESULT at 32 bits, so 0x8004ABCD reads "OLE error 8004abcd" and
    // is not widened to sixteen digits.
    return u"OLE error " + HexText(static_cast<unsigned long>(code), 8, false);
}

}  // namespace

namespace sys {

RaisedError ReadShellFolder(const WideText& valueName, WideText& folder) {
    folder = WideText();
    RegistryKey key;
    DWORD type = 0, size = 0;
    if (!OpenToRead(HKEY_CURRENT_USER, ShellFoldersKey, key) || RegQueryValueExW(key.get(), Wide(valueName), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return Raise(u"ERegistryException", u"Invalid data type for '" + valueName + u"'",
                     reinterpret_cast<const void*>(&ReadShellFolder));
    // Room for a NUL the stored text may lack: the text is taken up to its first NUL, unexpanded.
    WideText data;
    auto* units = reinterpret_cast<wchar_t*>(data.Resize(size / sizeof(wchar_t) + 1));
    if (!units) return {};
    for (size_t i = 0; i <= data.size(); ++i) units[i] = L'\0';
    if (RegQueryValueExW(key.get(), Wide(valueName), nullptr, &type, reinterpret_cast<BYTE*>(units), &size) ==
        ERROR_SUCCESS)
        folder = FromWide(units);
    return {};
}

WideText ShellStartMenuFolder() {
    wchar_t folder[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_STARTMENU, nullptr, SHGFP_TYPE_CURRENT, folder))) return {};
    return FromWide(folder);
}

RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved) {
    saved = false;
    const void* here = reinterpret_cast<const void*>(&CreateShortcut);
    ComPtr<IUnknown> object;
    // COM must already be running on this thread, or this fails and is raised as EOleSysError.
    HRESULT created = CoCreateInstance(ShellLinkClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                       UnknownInterface, object.out());
    if (FAILED(created)) return Raise(u"EOleSysError", OleErrorText(created), here);
    ComPtr<IShellLinkW> link;
    if (FAILED(object->QueryInterface(ShellLinkWInterface, link.out())))
        return Raise(u"EIntfCastError", u"Interface not supported", here);
    ComPtr<IPersistFile> file;
    if (FAILED(object->QueryInterface(PersistFileInterface, file.out())))
        return Raise(u"EIntfCastError", u"Interface not supported", here);
    // A refused field fails the shortcut as a refused save does.
    saved = SetShortcutFields(*link.get(), spec, Wide) && SUCCEEDED(file->Save(Wide(spec.linkFile), FALSE));
    // A refused field or a failed save raises nothing and shows only in saved, so the caller must
    // check both results.
    return {};
}

unsigned ShortcutTarget(const WideText& linkFile, WideText& target) {
    target = WideText();
    if (linkFile.failed()) return ErrorNotEnoughMemory;
    // Asked first so that a missing file gives its own error, 2 or 3; later failures are all
    // reported as ERROR_INVALID_DATA.
    if (GetFileAttributesW(Wide(linkFile)) == INVALID_FILE_ATTRIBUTES) return GetLastError();
    ComPtr<IUnknown> object;
    HRESULT result = CoCreateInstance(ShellLinkClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      UnknownInterface, object.out());
    ComPtr<IShellLinkW> link;
    ComPtr<IPersistFile> file;
    // Each step runs only if the one before succeeded, so link and file are not used while null,
    // and the first failure is kept.
    if (SUCCEEDED(result)) result = object->QueryInterface(ShellLinkWInterface, link.out());
    if (SUCCEEDED(result)) result = object->QueryInterface(PersistFileInterface, file.out());
    if (SUCCEEDED(result)) result = file->Load(Wide(linkFile), STGM_READ);
    if (FAILED(result)) return ERROR_INVALID_DATA;
    // The ID list holds the target whole; the path field may hold it only as the
    // ANSI code page spells it (Wine's does), so it is asked only where no list is.
    wchar_t path[MAX_PATH] = L"";
    PIDLIST_ABSOLUTE list = nullptr;
    // GetIDList can succeed and yield no list, hence the test of list. An item that is no file on
    // disk has no path, and target stays empty.
    if (SUCCEEDED(link->GetIDList(&list)) && list && SHGetPathFromIDListW(list, path)) target = FromWide(path);
    CoTaskMemFree(list);
    // Cleared so that nothing left by the ID list attempt can be taken for the path field.
    path[0] = L'\0';
    if (target.empty() && SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) target = FromWide(path);
    // Success means that the link was read. target may still be empty, so the caller must test it.
    return 0;
}

}  // namespace sys
