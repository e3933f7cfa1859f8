// Tessarovin: started by a hotkey shortcut, converts the selected text of the
// foreground application in place and ends.
//
// Its entry point is its own, without the C runtime's start-up: the program
// has no constructors, standard streams or floating point for it to set up,
// and it would be a fifth of the program's size.
#include <windows.h>

#include "cmdline.h"
#include "run.h"

extern "C" __attribute__((force_align_arg_pointer)) void Start() {
    // Only whether the first argument is empty, exactly "1" or anything else
    // matters, and its first two characters tell which.
    char firstArgument[3];
    textconv::CommandLineToken(GetCommandLineA(), 1, firstArgument, 2);
    ExitProcess(static_cast<UINT>(RunConverter(firstArgument)));
}
