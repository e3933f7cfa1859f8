// The Win32 operations the installer's run needs, each a thin wrapper over the
// wide (UTF-16) calls, so that every name, path and text keeps each character.
// platform_win32.cpp and shell_win32.cpp hold the real ones; the tests link a recording fake.
#pragma once

#include "widetext.h"

// The seven fields of one shell shortcut, in the order the link object is given them.
struct ShortcutSpec {
    WideText target;
    WideText workingFolder;
    WideText linkFile;
    WideText description;
    WideText arguments;
    unsigned short hotkey;  // low byte: virtual key; high byte: modifiers; 0: none
    int showCommand;
};

// An error that ends the run with the error box: the error's class and message.
struct RaisedError {
    WideText errorClass;  // empty: nothing was raised
    WideText message;
    unsigned long long address = 0;  // where it was raised
    explicit operator bool() const { return !errorClass.empty(); }
};

namespace sys {

constexpr unsigned ErrorFileNotFound = 2;
constexpr unsigned ErrorPathNotFound = 3;
constexpr unsigned ErrorAlreadyExists = 183;
constexpr unsigned ErrorDirNotEmpty = 145;
constexpr unsigned ErrorNotEnoughMemory = 8;

WideText ProgramPath();  // the running program's full file name

// Win32 error codes: 0 on success.
unsigned CurrentUserSid(WideText& sid);  // as S-1-5-...
unsigned CreateFolder(const WideText& path, const WideText& securityDescriptor);  // SDDL
unsigned CopyNewFile(const WideText& from, const WideText& to);  // never replaces
unsigned RemoveFile(const WideText& path);
// Removes the mark of a download (the Zone.Identifier stream) from the file.
unsigned RemoveDownloadMark(const WideText& path);
unsigned RemoveFolder(const WideText& path);
// Whether a file (not a folder) of that path is there.
bool FileExists(const WideText& path);
WideText ErrorText(unsigned code);  // the system's text for an error code
// NUL-terminated bytes in the machine's ANSI code page, as that code page reads
// them; empty when it cannot read them exactly (bytes that form no character,
// or text that does not give the same bytes back).
WideText AnsiText(const char* bytes);
// Whether two paths name the same file, case aside.
bool SamePath(const WideText& a, const WideText& b);

// The per-user shell folder of that name as the registry stores it; empty when unknown.
RaisedError ReadShellFolder(const WideText& valueName, WideText& folder);
// The user's Start Menu folder as the shell knows it; empty when it knows none.
WideText ShellStartMenuFolder();
// Writes the link file; `saved` tells whether the file was written. A field
// the link object refuses, or one that lost its text for want of memory,
// leaves the file unwritten.
RaisedError CreateShortcut(const ShortcutSpec& spec, bool& saved);
// Where the link file points, read with the shell link object. 0 when it was
// read; ErrorFileNotFound or ErrorPathNotFound when there is no such file; another
// error when the file is not a link that can be read.
unsigned ShortcutTarget(const WideText& linkFile, WideText& target);

void ShowMessage(const char16_t* caption, const char16_t* text, bool isError);
// The error box: task-modal, stop icon, OK, captioned "Application Error".
void ShowErrorBox(const char16_t* text);

}  // namespace sys
