// The command-line split both programs use: the first token is the program's
// own path, the one after it the first argument.
#pragma once

#include <cstddef>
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

// The same without allocating: writes at most `capacity` units of the token and
// a NUL after them into `out` (room for capacity + 1), and returns the token's
// whole length.
std::size_t CommandLineToken(const char* commandLine, int index, char* out, std::size_t capacity);
std::size_t CommandLineToken(const char16_t* commandLine, int index, char16_t* out, std::size_t capacity);

}  // namespace textconv
