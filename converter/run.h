// One run of the converter: copy the selection of the foreground application,
// convert it, paste the result over it; with nothing selected, the same for
// the words typed by mistake before the caret.
#pragma once

// `firstArgument` as split from the command line: "1" inverts the case, anything
// else swaps the layout, and an empty one first switches to the next window.
// Returns the process exit code.
int RunConverter(const char* firstArgument);
