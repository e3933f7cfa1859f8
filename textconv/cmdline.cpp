#include "cmdline.h"

namespace textconv {
namespace {

bool IsBlank(char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 0x01 && b <= 0x20;
}

const char* SkipToToken(const char* p) {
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

const char* ReadToken(const char* p, std::string& token) {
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

}  // namespace

std::string CommandLineToken(const char* commandLine, int index) {
    std::string token;
    const char* p = commandLine ? commandLine : "";
    for (int i = 0; i <= index; ++i) {
        p = SkipToToken(p);
        if (!*p) return std::string();
        p = ReadToken(p, token);
    }
    return token;
}

}  // namespace textconv
