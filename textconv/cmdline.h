// The command-line split both programs use: the first token is the program's
// own path, the one after it the first argument.
#pragma once

#include <string>

namespace textconv {

// Token `index` of a command line; an empty text when there is no such token.
// Before each token, characters 0x01-0x20 and pairs of adjacent double quotes
// are skipped; a token runs to the next character 0x01-0x20 outside a quoted
// stretch. A double quote opens a stretch that runs to the next double quote
// (or the end) and may hold those characters; both quotes are dropped.
// The same rules over ANSI bytes and over UTF-16 code units.
std::string CommandLineToken(const char* commandLine, int index);
std::u16string CommandLineToken(const char16_t* commandLine, int index);

}  // namespace textconv
