// Reads the metadata VS Code and its forks put beside a copy, raw or inside
// Chromium's web custom data, for what it says of the copy.
#include "editordata.h"

#include <cstdint>

namespace {

// Text as a run of code units: bytes (UTF-8), or little-endian 16-bit units.
// Only ASCII units matter to the JSON read, so neither form is decoded further.
struct Units {
    const unsigned char* data;
    std::size_t count;
    bool wide;
    unsigned at(std::size_t i) const { return wide ? data[2 * i] | data[2 * i + 1] << 8 : data[i]; }
};

bool IsSpace(unsigned c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipSpace(const Units& s, std::size_t i) {
    while (i < s.count && IsSpace(s.at(i))) ++i;
    return i;
}

// Past the JSON string that starts at i (on its opening quote); 0 when it never closes.
std::size_t SkipString(const Units& s, std::size_t i) {
    for (++i; i < s.count; ++i) {
        if (s.at(i) == '\\') {
            ++i;  // whatever it escapes
        } else if (s.at(i) == '"') {
            return i + 1;
        }
    }
    return 0;
}

// Past the JSON value that starts at i; 0 when it is cut short or empty. Nested
// objects and arrays are counted, not recursed into, so no input exhausts the stack.
std::size_t SkipValue(const Units& s, std::size_t i) {
    std::size_t depth = 0;
    do {
        if (i >= s.count) return 0;
        const unsigned c = s.at(i);
        if (c == '"') {
            i = SkipString(s, i);
            if (!i) return 0;
        } else if (c == '{' || c == '[') {
            ++depth, ++i;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return 0;
            --depth, ++i;
        } else if (depth == 0) {  // a number, true, false or null: up to the next delimiter
            const std::size_t start = i;
            while (i < s.count && !IsSpace(s.at(i)) && s.at(i) != ',' && s.at(i) != '}' && s.at(i) != ']') ++i;
            return i > start ? i : 0;
        } else {
            ++i;
        }
    } while (depth > 0);
    return i;
}

// Whether units `from` to `to` spell `key`, an ASCII name.
bool KeyIs(const Units& s, std::size_t from, std::size_t to, const char* key) {
    for (std::size_t i = from; i < to; ++i, ++key)
        if (!*key || s.at(i) != static_cast<unsigned char>(*key)) return false;
    return !*key;
}

bool LiteralAt(const Units& s, std::size_t i, const char* literal) {
    for (; *literal; ++i, ++literal)
        if (i >= s.count || s.at(i) != static_cast<unsigned char>(*literal)) return false;
    return i == s.count || IsSpace(s.at(i)) || s.at(i) == ',' || s.at(i) == '}';
}

// What is looked for in the metadata's top-level object.
enum class Fact {
    WholeLine,       // "isFromEmptySelection" is true
    SeveralCursors,  // "multicursorText" is a list, one text a cursor (null with one)
};

// Walks the members of the top-level object: true when the one the fact is about says it.
bool Says(const Units& s, Fact fact) {
    const char* key = fact == Fact::WholeLine ? "isFromEmptySelection" : "multicursorText";
    std::size_t i = SkipSpace(s, 0);
    if (i >= s.count || s.at(i) != '{') return false;
    i = SkipSpace(s, i + 1);
    while (i < s.count && s.at(i) == '"') {
        const std::size_t keyEnd = SkipString(s, i);
        if (!keyEnd) return false;
        const bool wanted = KeyIs(s, i + 1, keyEnd - 1, key);
        i = SkipSpace(s, keyEnd);
        if (i >= s.count || s.at(i) != ':') return false;
        i = SkipSpace(s, i + 1);
        if (wanted && fact == Fact::WholeLine) return LiteralAt(s, i, "true");
        if (wanted) return i < s.count && s.at(i) == '[' && SkipValue(s, i);
        i = SkipValue(s, i);
        if (!i) return false;
        i = SkipSpace(s, i);
        if (i >= s.count || s.at(i) != ',') return false;
        i = SkipSpace(s, i + 1);
    }
    return false;
}

std::uint32_t Read32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads one length-prefixed UTF-16 string of the pickle at `at`, within `end`.
bool ReadString16(const unsigned char* data, std::size_t& at, std::size_t end, Units& text) {
    if (end - at < 4) return false;
    const std::uint32_t length = Read32(data + at);
    at += 4;
    if (length > (end - at) / 2) return false;  // also refuses negative lengths, read as huge ones
    const std::size_t bytes = 2 * static_cast<std::size_t>(length), padded = (bytes + 3) & ~std::size_t{3};
    if (padded > end - at) return false;
    text = {data + at, length, true};
    at += padded;
    return true;
}

bool EditorData(const unsigned char* data, std::size_t size, Fact fact) {
    if (!data) return false;
    // JSON starts with an ASCII character, so a second byte of 0 can only be UTF-16LE.
    const bool wide = size >= 2 && data[1] == 0;
    return Says({data, wide ? size / 2 : size, wide}, fact);
}

bool WebCustomData(const unsigned char* data, std::size_t size, Fact fact) {
    if (!data || size < 8) return false;
    const std::uint32_t payload = Read32(data);
    if (payload > size - 4) return false;  // cut short
    const std::size_t end = 4 + static_cast<std::size_t>(payload);
    std::size_t at = 4;
    if (end - at < 4) return false;
    const std::uint32_t pairs = Read32(data + at);
    at += 4;
    if (pairs > (end - at) / 8) return false;  // more pairs than the payload can hold: each takes 8 bytes or more
    for (std::uint32_t pair = 0; pair < pairs; ++pair) {
        Units type, value;
        if (!ReadString16(data, at, end, type) || !ReadString16(data, at, end, value)) return false;
        if (KeyIs(type, 0, type.count, "vscode-editor-data")) return Says(value, fact);
    }
    return false;
}

}  // namespace

bool EditorDataSaysWholeLine(const unsigned char* data, std::size_t size) {
    return EditorData(data, size, Fact::WholeLine);
}
bool EditorDataSaysSeveralCursors(const unsigned char* data, std::size_t size) {
    return EditorData(data, size, Fact::SeveralCursors);
}
bool WebCustomDataSaysWholeLine(const unsigned char* data, std::size_t size) {
    return WebCustomData(data, size, Fact::WholeLine);
}
bool WebCustomDataSaysSeveralCursors(const unsigned char* data, std::size_t size) {
    return WebCustomData(data, size, Fact::SeveralCursors);
}
