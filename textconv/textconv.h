// Case inversion and keyboard-layout transliteration of text typed by mistake.
//
// The byte functions work on Windows-1251 text; the Unicode layer applies the
// same conversions to every character that Windows-1251 can represent and keeps
// every other character (accented Latin, emoji, CJK, surrogates) unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace textconv {

// Key pairs of the US QWERTY and Russian JCUKEN layouts, aligned by position.
// Where a byte stands more than once, the lowest position wins, and at one
// position the Latin column is tested before the Cyrillic one.
constexpr std::size_t KeyCount = 94;

// clang-format off
inline constexpr unsigned char LatinKeys[KeyCount] = {
    'q', 'w', 'e', 'r', 't', 'y', 'u', 'i', 'o', 'p', '[', ']',         //  1-12
    'a', 's', 'd', 'f', 'g', 'h', 'j', 'k', 'l', ';',                   // 13-22
    'z', 'x', 'c', 'v', 'b', 'n', 'm', ',', '.', '`', '\'',             // 23-33
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',                   // 34-43
    '!', '#', '$', '%', '^', '*', '(', ')', '-', '=', '_', '+',         // 44-55
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}',         // 56-67
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ':', '"',              // 68-78
    'Z', 'X', 'C', 'V', 'B', 'N', 'M', '<', '>',                        // 79-87
    ' ', '?', '\\', '.', '\r', '\n',                                    // 88-93
    '~',                                                                // 94
};

// The same keys on the Russian layout, in Windows-1251.
inline constexpr unsigned char CyrillicKeys[KeyCount] = {
    0xE9, 0xF6, 0xF3, 0xEA, 0xE5, 0xED, 0xE3, 0xF8, 0xF9, 0xE7, 0xF5, 0xFA,  // йцукенгшщзхъ
    0xF4, 0xFB, 0xE2, 0xE0, 0xEF, 0xF0, 0xEE, 0xEB, 0xE4, 0xE6,              // фывапролдж
    0xFF, 0xF7, 0xF1, 0xEC, 0xE8, 0xF2, 0xFC, 0xE1, 0xFE, 0xB8, 0xFD,        // ячсмитьбюёэ
    '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
    '!', 0xB9, ';', '%', ':', '*', '(', ')', '-', '=', '_', '+',             // № after !
    0xC9, 0xD6, 0xD3, 0xCA, 0xC5, 0xCD, 0xC3, 0xD8, 0xD9, 0xC7, 0xD5, 0xDA,  // ЙЦУКЕНГШЩЗХЪ
    0xD4, 0xDB, 0xC2, 0xC0, 0xCF, 0xD0, 0xCE, 0xCB, 0xC4, 0xC6, 0xDD,        // ФЫВАПРОЛДЖЭ
    0xDF, 0xD7, 0xD1, 0xCC, 0xC8, 0xD2, 0xDC, 0xC1, 0xDE,                    // ЯЧСМИТЬБЮ
    ' ', ',', '\\', '/', '\r', '\n',
    0xA8,                                                                    // Ё
};
// clang-format on

// One byte of Windows-1251 text, converted.
unsigned char InvertCaseByte(unsigned char b);
unsigned char SwapLayoutByte(unsigned char b);
unsigned char LowerCaseByte(unsigned char b);

// The whole 256-byte translations, for callers that stream.
const unsigned char* InvertCaseTable();
const unsigned char* SwapLayoutTable();

// Windows-1251 text. The result always has the input's length.
std::string InvertCase(const std::string& text);
std::string SwapLayout(const std::string& text);

// Windows-1251 <-> Unicode, the published mapping without best fit.
// Byte 0x98 has no character: Cp1251ToUnicode gives NoCharacter for it.
constexpr char32_t NoCharacter = 0xFFFF;
char32_t Cp1251ToUnicode(unsigned char b);
// Returns false when Windows-1251 cannot represent c.
bool UnicodeToCp1251(char32_t c, unsigned char& b);

// The Unicode layer: UTF-16 and UTF-8 text, character by character.
std::u16string InvertCase(const std::u16string& text);
std::u16string SwapLayout(const std::u16string& text);
// The same over `length` units of `text`, written to `out` (which may be `text`
// itself): nothing is allocated. Returns whether any unit changed; with `out`
// null, only tells whether one would.
bool InvertCase(const char16_t* text, std::size_t length, char16_t* out);
bool SwapLayout(const char16_t* text, std::size_t length, char16_t* out);

enum class Conversion { InvertCase, SwapLayout };

// Converts one UTF-8 buffer. Invalid bytes are copied through unchanged.
// A valid but incomplete sequence at the end is left unconsumed when
// moreInputFollows, so that a stream can hand it in again with the next block;
// the return value is the number of input bytes consumed.
std::size_t ConvertUtf8(Conversion conversion, const char* data, std::size_t size,
                        bool moreInputFollows, std::string& out);
std::string ConvertUtf8(Conversion conversion, const std::string& text);

}  // namespace textconv
