// The conversions over bytes and over spans of UTF-16 units: no allocation and
// nothing of the standard library, so the Windows programs take them as they are.
#include "textconv.h"

#include "tables.h"

namespace textconv {

using namespace tables;

namespace {

bool ConvertUtf16(const ByteTable& table, const char16_t* text, std::size_t length, char16_t* out) {
    bool changed = false;
    for (std::size_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        unsigned char b;
        // Surrogates never map, so both halves of a pair stay as they are.
        if (ToCp1251(c, b)) c = static_cast<char16_t>(ToUnicode(table.at[b]));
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

bool InvertCase(const char16_t* text, std::size_t length, char16_t* out) {
    return ConvertUtf16(CaseTable, text, length, out);
}
bool SwapLayout(const char16_t* text, std::size_t length, char16_t* out) {
    return ConvertUtf16(SwapTable, text, length, out);
}

char32_t Cp1251ToUnicode(unsigned char b) { return ToUnicode(b); }

bool UnicodeToCp1251(char32_t c, unsigned char& b) { return ToCp1251(c, b); }

}  // namespace textconv
