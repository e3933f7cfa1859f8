#include "cmdline.h"

#include <type_traits>

namespace textconv {
namespace {

template <typename Char>
bool IsBlank(Char c) {
    using Unit = std::make_unsigned_t<Char>;
    const auto u = static_cast<Unit>(c);
    return u >= 0x01 && u <= 0x20;
}

template <typename Char>
const Char* SkipToToken(const Char* p) {
    for (;;) {
        if (IsBlank(*p)) {
            ++p;
        } else if (p[0] == '"' && p[1] == '"') {
            p += 2;
        } else {
            return p;
        }
    }
}

template <typename Char>
const Char* ReadToken(const Char* p, std::basic_string<Char>& token) {
    token.clear();
    while (*p && !IsBlank(*p)) {
        if (*p != '"') {
            token += *p++;
            continue;
        }
        ++p;
        while (*p && *p != '"') token += *p++;
        if (*p) ++p;
    }
    return p;
}

template <typename Char>
std::basic_string<Char> Token(const Char* commandLine, int index) {
    static const Char empty[1] = {0};
    std::basic_string<Char> token;
    const Char* p = commandLine ? commandLine : empty;
    for (int i = 0; i <= index; ++i) {
        p = SkipToToken(p);
        if (!*p) return {};
        p = ReadToken(p, token);
    }
    return token;
}

}  // namespace

std::string CommandLineToken(const char* commandLine, int index) { return Token(commandLine, index); }
std::u16string CommandLineToken(const char16_t* commandLine, int index) { return Token(commandLine, index); }

}  // namespace textconv
