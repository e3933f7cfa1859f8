// The conversions over standard strings, and over UTF-8 for the filter: for
// the filter and the tests, never for the Windows programs, which use the spans.
#include "textconv.h"

#include "cmdline.h"
#include "tables.h"

namespace textconv {

using namespace tables;

namespace {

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

std::u16string ConvertUtf16(bool (*convert)(const char16_t*, std::size_t, char16_t*), const std::u16string& text) {
    std::u16string out(text);
    convert(text.data(), text.size(), &out[0]);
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

template <typename Char>
std::basic_string<Char> Token(const Char* commandLine, int index) {
    Char none[1];
    std::basic_string<Char> token(CommandLineToken(commandLine, index, none, 0), Char(0));
    CommandLineToken(commandLine, index, &token[0], token.size());
    return token;
}

}  // namespace

std::string CommandLineToken(const char* commandLine, int index) { return Token(commandLine, index); }
std::u16string CommandLineToken(const char16_t* commandLine, int index) { return Token(commandLine, index); }

std::string InvertCase(const std::string& text) { return ConvertBytes(CaseTable, text); }
std::string SwapLayout(const std::string& text) { return ConvertBytes(SwapTable, text); }
std::u16string InvertCase(const std::u16string& text) { return ConvertUtf16(InvertCase, text); }
std::u16string SwapLayout(const std::u16string& text) { return ConvertUtf16(SwapLayout, text); }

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
        if (ToCp1251(c, cp)) {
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
