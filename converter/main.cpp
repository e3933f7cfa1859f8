// Tessarovin: started by a hotkey shortcut, converts the selected text of the
// foreground application in place and ends.
#include <windows.h>

#include "cmdline.h"
#include "run.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Only whether the first argument is empty, exactly "1" or anything else
    // matters, and its first two characters tell which.
    char firstArgument[3];
    textconv::CommandLineToken(GetCommandLineA(), 1, firstArgument, 2);
    return RunConverter(firstArgument);
}
