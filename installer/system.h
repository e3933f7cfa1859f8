// The Win32 operations the installer's run needs, each a thin wrapper over the
// wide (UTF-16) calls, so that every name, path and text keeps each character.
// platform_win32.cpp and shell_win32.cpp hold the real ones; the tests link a recording fake.
#pragma once

#include <string>

// The seven fields of one shell shortcut, in the order the link object is given them.
struct ShortcutSpec {
    std::u16string target;
    std::u16string workingFolder;
    std::u16string linkFile;
    std::u16string description;
    std::u16string arguments;
    unsigned short hotkey;  // low byte: virtual key; high byte: modifiers; 0: none
    int showCommand;
};

// An error that ends the run with the error box: the error's class and message.
struct RaisedError {
    std::u16string errorClass;  // empty: nothing was raised
    std::u16string message;
    unsigned long long address = 0;  // where it was raised
    explicit operator bool() const { return !errorClass.empty(); }
};

namespace sys {

constexpr unsigned ErrorFileNotFound = 2;
constexpr unsigned ErrorPathNotFound = 3;
constexpr unsigned ErrorAlreadyExists = 183;
constexpr unsigned ErrorDirNotEmpty = 145;

std::u16string ProgramPath();  // the running program's full file name

// Win32 error codes: 0 on success.
unsigned CurrentUserSid(std::u16string& sid);  // as S-1-5-...
unsigned CreateFolder(const std::u16string& path, const std::u16string& securityDescriptor);  // SDDL
unsigned CopyNewFile(const std::u16string& from, const std::u16string& to);  // never replaces
unsigned RemoveFile(const std::u16string& path);
// Removes the mark of a download (the Zone.Identifier stream) from the file.
unsigned RemoveDownloadMark(const std::u16string& path);
unsigned RemoveFolder(const std::u16string& path);
std::u16string ErrorText(unsigned code);  // the system's text for an error code
// Bytes in the machine's ANSI code page, as that code page reads them.
std::u16string AnsiText(const std::string& bytes);

// The per-user shell folder of that name as the registry stores it; empty when unknown.
RaisedError ReadShellFolder(const std::u16string& valueName, std::u16string& folder);
// The user's Start Menu folder as the shell knows it; empty when it knows none.
std::u16string ShellStartMenuFolder();
// Writes the link file; `saved` tells whether the file was written.
RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved);

void ShowMessage(const std::u16string& caption, const std::u16string& text, bool isError);
// The error box: task-modal, stop icon, OK, captioned "Application Error".
void ShowErrorBox(const std::u16string& text);

}  // namespace sys
