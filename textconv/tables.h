// The constant tables behind the conversions, computed by the compiler from
// the key rows and the Windows-1251 code page, and the lookup into the code
// page: shared by the conversions over spans and over standard strings.
#pragma once

#include "textconv.h"

namespace textconv {
namespace tables {

// clang-format off
// Unicode of Windows-1251 bytes 0x80-0xFF; 0xFFFF where the code page has none.
inline constexpr char16_t HighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88-8F
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0xFFFF, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98-9F
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0-A7
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8-AF
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0-B7
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8-BF
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0-C7
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8-CF
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0-D7
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8-DF
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0-E7
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8-EF
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0-F7
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8-FF
};

// Cyrillic letters outside А-я that have a case partner: upper, lower.
inline constexpr unsigned char CasePairs[][2] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},  // Ђ Ѓ Љ Њ Ќ
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},  // Ћ Џ Ў Ј Ґ
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},  // Ё Є Ї І Ѕ
};
// clang-format on

struct ByteTable {
    unsigned char at[256];
};

constexpr ByteTable BuildSwapTable() {
    ByteTable t{};
    for (int c = 0; c < 256; ++c) {
        t.at[c] = static_cast<unsigned char>(c);  // a byte on no key stays as typed
        for (std::size_t j = 0; j < KeyCount; ++j) {
            if (c == LatinKeys[j]) {
                t.at[c] = CyrillicKeys[j];
                break;
            }
            if (c == CyrillicKeys[j]) {
                t.at[c] = LatinKeys[j];
                break;
            }
        }
    }
    return t;
}

constexpr ByteTable BuildCaseTable(bool lowerOnly) {
    ByteTable t{};
    for (int c = 0; c < 256; ++c) t.at[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t.at[c] = static_cast<unsigned char>(c + 0x20);
    for (int c = 0xC0; c <= 0xDF; ++c) t.at[c] = static_cast<unsigned char>(c + 0x20);
    for (const auto& pair : CasePairs) t.at[pair[0]] = pair[1];
    if (lowerOnly) return t;
    for (int c = 'a'; c <= 'z'; ++c) t.at[c] = static_cast<unsigned char>(c - 0x20);
    for (int c = 0xE0; c <= 0xFF; ++c) t.at[c] = static_cast<unsigned char>(c - 0x20);
    for (const auto& pair : CasePairs) t.at[pair[1]] = pair[0];
    return t;
}

inline constexpr ByteTable SwapTable = BuildSwapTable();
inline constexpr ByteTable CaseTable = BuildCaseTable(false);
inline constexpr ByteTable LowerTable = BuildCaseTable(true);

constexpr char32_t ToUnicode(unsigned char b) {
    return b < 0x80 ? b : (HighHalf[b - 0x80] == 0xFFFF ? NoCharacter : HighHalf[b - 0x80]);
}

// Reverse lookups for the two Unicode blocks that hold most of the high half;
// 0 marks a character the code page lacks (NUL itself is ASCII and never looked up).
struct ReverseBlock {
    char32_t first;
    unsigned char at[256];
};

constexpr ReverseBlock BuildReverse(char32_t first) {
    ReverseBlock r{first, {}};
    for (int b = 0x80; b < 0x100; ++b) {
        char32_t c = ToUnicode(static_cast<unsigned char>(b));
        if (c >= first && c < first + 256) r.at[c - first] = static_cast<unsigned char>(b);
    }
    return r;
}

inline constexpr ReverseBlock Latin1Block = BuildReverse(0x0000);
inline constexpr ReverseBlock CyrillicBlock = BuildReverse(0x0400);

// UnicodeToCp1251, inline for the loops that call it once a character.
inline bool ToCp1251(char32_t c, unsigned char& b) {
    if (c < 0x80) {
        b = static_cast<unsigned char>(c);
        return true;
    }
    for (const ReverseBlock* block : {&Latin1Block, &CyrillicBlock}) {
        if (c >= block->first && c < block->first + 256) {
            b = block->at[c - block->first];
            return b != 0;
        }
    }
    if (c < 0x2000 || c > 0x2122) return false;
    for (int i = 0; i < 128; ++i) {  // punctuation, €, ‰, №, ™
        if (HighHalf[i] == c) {
            b = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace tables
}  // namespace textconv
