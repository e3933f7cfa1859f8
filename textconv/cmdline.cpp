// The command line split into tokens as the C runtime would split it.
#include "cmdline.h"

#include <type_traits>

namespace textconv {
namespace {

template <typename Char>
bool IsBlank(Char c) {
    using Unit = std::make_unsigned_t<Char>;
    const auto u = static_cast<Unit>(c);
    // NUL doesn't count as blank, so skipping stops at the end of the line.
    return u >= 0x01 && u <= 0x20;
}

template <typename Char>
const Char* SkipToToken(const Char* p) {
    for (;;) {
        if (IsBlank(*p)) {
            ++p;
        } else if (p[0] == '"' && p[1] == '"') {
            // An empty quoted argument is therefore no token: in a "" b, index 1 is b.
            p += 2;
        } else {
            return p;
        }
    }
}

// Reads the token at p: its units go to `out` while there is room; returns the
// position after it, and its whole length in `length`.
template <typename Char>
const Char* ReadToken(const Char* p, Char* out, std::size_t capacity, std::size_t& length) {
    length = 0;
    auto put = [&](Char c) {
        if (length < capacity) out[length] = c;
        ++length;
    };
    // For example, ab"c d"e is read as the single token abc de.
    while (*p && !IsBlank(*p)) {
        if (*p != '"') {
            put(*p++);
            continue;
        }
        ++p;
        while (*p && *p != '"') put(*p++);
        if (*p) ++p;
    }
    return p;
}

template <typename Char>
std::size_t Token(const Char* commandLine, int index, Char* out, std::size_t capacity) {
    static const Char empty[1] = {0};
    const Char* p = commandLine ? commandLine : empty;
    std::size_t length = 0;
    for (int i = 0; i <= index; ++i) {
        p = SkipToToken(p);
        length = 0;
        if (!*p) break;
        p = ReadToken(p, out, i == index ? capacity : 0, length);
    }
    // With capacity 3, abcde leaves abc, a NUL in out[3], and returns 5.
    out[length < capacity ? length : capacity] = 0;
    return length;
}

}  // namespace

std::size_t CommandLineToken(const char* commandLine, int index, char* out, std::size_t capacity) {
    return Token(commandLine, index, out, capacity);
}
std::size_t CommandLineToken(const char16_t* commandLine, int index, char16_t* out, std::size_t capacity) {
    return Token(commandLine, index, out, capacity);
}

}  // namespace textconv
