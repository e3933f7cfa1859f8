#include "textconv.h"

namespace textconv {
namespace {

// clang-format off
// Unicode of Windows-1251 bytes 0x80-0xFF; 0xFFFF where the code page has none.
constexpr char16_t HighHalf[128] = {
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
constexpr unsigned char CasePairs[][2] = {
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

constexpr ByteTable SwapTable = BuildSwapTable();
constexpr ByteTable CaseTable = BuildCaseTable(false);
constexpr ByteTable LowerTable = BuildCaseTable(true);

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

constexpr ReverseBlock Latin1Block = BuildReverse(0x0000);
constexpr ReverseBlock CyrillicBlock = BuildReverse(0x0400);

// A UTF-8 encoding of the character that each result byte stands for.
struct Utf8Table {
    unsigned char length[256];
    char bytes[256][3];
};

constexpr Utf8Table BuildUtf8Table(const ByteTable& conversion) {
    Utf8Table t{};
    for (int b = 0; b < 256; ++b) {
        char32_t c = ToUnicode(conversion.at[b]);
        if (c < 0x80) {
            t.length[b] = 1;
            t.bytes[b][0] = static_cast<char>(c);
        } else if (c < 0x800) {
            t.length[b] = 2;
            t.bytes[b][0] = static_cast<char>(0xC0 | (c >> 6));
            t.bytes[b][1] = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            t.length[b] = 3;
            t.bytes[b][0] = static_cast<char>(0xE0 | (c >> 12));
            t.bytes[b][1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            t.bytes[b][2] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return t;
}

constexpr Utf8Table CaseUtf8 = BuildUtf8Table(CaseTable);
constexpr Utf8Table SwapUtf8 = BuildUtf8Table(SwapTable);

std::string ConvertBytes(const ByteTable& table, const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(table.at[static_cast<unsigned char>(c)]);
    return out;
}

std::u16string ConvertUtf16(const ByteTable& table, const std::u16string& text) {
    std::u16string out(text);
    for (char16_t& c : out) {
        unsigned char b;
        // Surrogates never map, so both halves of a pair stay as they are.
        if (UnicodeToCp1251(c, b)) c = static_cast<char16_t>(ToUnicode(table.at[b]));
    }
    return out;
}

// Length of a valid UTF-8 sequence starting at s (at most `size` bytes are
// looked at), its character in c; 0 when invalid, -1 when valid but cut short.
int DecodeUtf8(const unsigned char* s, std::size_t size, char32_t& c) {
    unsigned char lead = s[0];
    int length;
    char32_t min;
    if (lead < 0xC2) return 0;  // continuation bytes and overlong 2-byte leads
    if (lead < 0xE0) {
        length = 2, min = 0x80, c = lead & 0x1F;
    } else if (lead < 0xF0) {
        length = 3, min = 0x800, c = lead & 0x0F;
    } else if (lead < 0xF5) {
        length = 4, min = 0x10000, c = lead & 0x07;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= size) return -1;
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3F);
        // Reject overlong forms, surrogates and values past U+10FFFF as early
        // as the second byte allows, so a cut-short prefix is never invalid.
        if (i == 1) {
            if (length == 3 && ((lead == 0xE0 && s[1] < 0xA0) || (lead == 0xED && s[1] >= 0xA0)))
                return 0;
            if (length == 4 && ((lead == 0xF0 && s[1] < 0x90) || (lead == 0xF4 && s[1] >= 0x90)))
                return 0;
        }
    }
    return c >= min ? length : 0;
}

}  // namespace

unsigned char InvertCaseByte(unsigned char b) { return CaseTable.at[b]; }
unsigned char SwapLayoutByte(unsigned char b) { return SwapTable.at[b]; }
unsigned char LowerCaseByte(unsigned char b) { return LowerTable.at[b]; }
const unsigned char* InvertCaseTable() { return CaseTable.at; }
const unsigned char* SwapLayoutTable() { return SwapTable.at; }

std::string InvertCase(const std::string& text) { return ConvertBytes(CaseTable, text); }
std::string SwapLayout(const std::string& text) { return ConvertBytes(SwapTable, text); }
std::u16string InvertCase(const std::u16string& text) { return ConvertUtf16(CaseTable, text); }
std::u16string SwapLayout(const std::u16string& text) { return ConvertUtf16(SwapTable, text); }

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

std::size_t ConvertUtf8(Conversion conversion, const char* data, std::size_t size,
                        bool moreInputFollows, std::string& out) {
    const Utf8Table& encode = conversion == Conversion::InvertCase ? CaseUtf8 : SwapUtf8;
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    // No character grows by more than three bytes (# becomes №), so the
    // output is written through a pointer into room made once.
    const std::size_t start = out.size();
    out.resize(start + 3 * size);
    char* o = &out[0] + start;
    auto put = [&o](const char* bytes, std::size_t length) {
        for (std::size_t k = 0; k < length; ++k) *o++ = bytes[k];
    };
    std::size_t i = 0;
    while (i < size) {
        unsigned char b = s[i];
        if (b < 0x80) {
            put(encode.bytes[b], encode.length[b]);
            ++i;
            continue;
        }
        char32_t c = 0;
        int length = DecodeUtf8(s + i, size - i, c);
        if (length < 0 && moreInputFollows) break;  // the rest comes with the next block
        if (length <= 0) {
            *o++ = static_cast<char>(b);  // not UTF-8: keep the byte as it is
            ++i;
            continue;
        }
        unsigned char cp;
        if (UnicodeToCp1251(c, cp)) {
            put(encode.bytes[cp], encode.length[cp]);
        } else {
            put(data + i, static_cast<std::size_t>(length));
        }
        i += static_cast<std::size_t>(length);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return i;
}

std::string ConvertUtf8(Conversion conversion, const std::string& text) {
    std::string out;
    ConvertUtf8(conversion, text.data(), text.size(), false, out);
    return out;
}

}  // namespace textconv
