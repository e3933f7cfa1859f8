// The installer's run: install the converter and its hotkey shortcuts, or remove them.
#pragma once

#include <string>

#include "system.h"

// The folder of the program's own path, with its last backslash.
std::u16string InstallerFolder(const std::u16string& programPath);
// The program's file name up to its first full stop, all but the first character in lower case.
std::u16string MessageCaption(const std::u16string& programPath);
// Full control for the installing user, SYSTEM and Administrators, read and
// execute for Users, nothing inherited: nobody else can replace the program.
std::u16string InstallFolderSecurity(const std::u16string& userSid);

ShortcutSpec CaseShortcut(const std::u16string& startMenu);
ShortcutSpec LayoutShortcut(const std::u16string& startMenu);
ShortcutSpec UninstallShortcut(const std::u16string& programPath);

// No argument installs; any non-empty one uninstalls. Returns the exit code.
int RunInstaller(const std::u16string& firstArgument);
