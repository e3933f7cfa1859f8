// The installer's run: install the converter and its hotkey shortcuts, or remove them.
#pragma once

#include "system.h"

// The folder of the program's own path, with its last backslash.
WideText InstallerFolder(const WideText& programPath);
// The program's file name up to its first full stop, all but the first character in lower case.
WideText MessageCaption(const WideText& programPath);
// Full control for the installing user, SYSTEM and Administrators, read and
// execute for Users, nothing inherited: nobody else can replace the program.
WideText InstallFolderSecurity(const WideText& userSid);

ShortcutSpec CaseShortcut(const WideText& startMenu);
ShortcutSpec LayoutShortcut(const WideText& startMenu);
ShortcutSpec UninstallShortcut(const WideText& programPath);

// No argument (an empty one) installs; any other uninstalls. Returns the exit code.
int RunInstaller(const char16_t* firstArgument);
