// The conversions over bytes and over spans of UTF-16 units: no allocation and
// nothing of the standard library, so the Windows programs take them as they are.
#include "textconv.h"

#include "tables.h"

namespace textconv {

using namespace tables;

namespace {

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

constexpr ReverseBlock Latin1Block = BuildReverse(0x0000);
constexpr ReverseBlock CyrillicBlock = BuildReverse(0x0400);

bool ConvertUtf16(const ByteTable& table, const char16_t* text, std::size_t length, char16_t* out) {
    bool changed = false;
    for (std::size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        unsigned char b;
        // Surrogates never map, so both halves of a pair stay as they are.
        if (UnicodeToCp1251(c, b)) c = static_cast<char16_t>(ToUnicode(table.at[b]));
        changed = changed || c != text[i];
        if (out) {
            out[i] = c;
        } else if (changed) {
            break;
        }
    }
    return changed;
}
}  // namespace

unsigned char InvertCaseByte(unsigned char b) { return CaseTable.at[b]; }
unsigned char SwapLayoutByte(unsigned char b) { return SwapTable.at[b]; }
unsigned char LowerCaseByte(unsigned char b) { return LowerTable.at[b]; }
const unsigned char* InvertCaseTable() { return CaseTable.at; }
const unsigned char* SwapLayoutTable() { return SwapTable.at; }

bool InvertCase(const char16_t* text, std::size_t length, char16_t* out) { return ConvertUtf16(CaseTable, text, length, out); }
bool SwapLayout(const char16_t* text, std::size_t length, char16_t* out) { return ConvertUtf16(SwapTable, text, length, out); }

char32_t Cp1251ToUnicode(unsigned char b) { return ToUnicode(b); }

bool UnicodeToCp1251(char32_t c, unsigned char& b) {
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

}  // namespace textconv
