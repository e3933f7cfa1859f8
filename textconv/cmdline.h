// The command-line split both programs use: the first token is the program's
// own path, the one after it the first argument.
#pragma once

#include <string>

namespace textconv {

// Token `index` of a command line; an empty text when there is no such token.
// Before each token, bytes 0x01-0x20 and pairs of adjacent double quotes are
// skipped; a token runs to the next byte 0x01-0x20 outside a quoted stretch.
// A double quote opens a stretch that runs to the next double quote (or the
// end) and may hold those bytes; both quotes are dropped.
std::string CommandLineToken(const char* commandLine, int index);

}  // namespace textconv
