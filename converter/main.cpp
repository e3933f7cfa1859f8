// Tessarovin: started by a hotkey shortcut, converts the selected text of the
// foreground application in place and ends.
#include <windows.h>

#include "cmdline.h"
#include "run.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return RunConverter(textconv::CommandLineToken(GetCommandLineA(), 1));
}
