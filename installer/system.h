// The Win32 operations the installer's run needs, each a thin wrapper.
// platform_win32.cpp and shell_win32.cpp hold the real ones; the tests link a recording fake.
#pragma once

#include <string>

// The seven fields of one shell shortcut, in the order the link object is given them.
struct ShortcutSpec {
    std::string target;
    std::string workingFolder;
    std::string linkFile;
    std::string description;
    std::string arguments;
    unsigned short hotkey;  // low byte: virtual key; high byte: modifiers; 0: none
    int showCommand;
};

// An error that ends the run with the error box: the error's class and message.
struct RaisedError {
    std::string errorClass;  // empty: nothing was raised
    std::string message;
    unsigned long long address = 0;  // where it was raised
    explicit operator bool() const { return !errorClass.empty(); }
};

namespace sys {

constexpr unsigned ErrorFileNotFound = 2;
constexpr unsigned ErrorPathNotFound = 3;
constexpr unsigned ErrorAlreadyExists = 183;
constexpr unsigned ErrorDirNotEmpty = 145;

std::string ProgramPath();  // the running program's full file name, ANSI

// Win32 error codes: 0 on success.
unsigned CurrentUserSid(std::string& sid);  // as S-1-5-...
unsigned CreateFolder(const std::string& path, const std::string& securityDescriptor);  // SDDL
unsigned CopyNewFile(const std::string& from, const std::string& to);  // never replaces
unsigned RemoveFile(const std::string& path);
unsigned RemoveFolder(const std::string& path);
std::string ErrorText(unsigned code);  // the system's text for an error code

// The per-user shell folder of that name; empty when unknown.
RaisedError ReadShellFolder(const std::string& valueName, std::string& folder);
// Writes the link file; `saved` tells whether the file was written.
RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved);

void ShowMessage(const std::string& caption, const std::string& text, bool isError);
// The error box: task-modal, stop icon, OK, captioned "Application Error".
void ShowErrorBox(const std::string& text);

}  // namespace sys
