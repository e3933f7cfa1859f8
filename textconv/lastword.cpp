#include "lastword.h"

namespace textconv {
namespace {

bool IsLineBreak(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool EndsWord(char32_t c) { return c == u' ' || c == u'\t' || c == 0xA0 || IsLineBreak(c); }

// Characters that join the one before them, or each other, into what a reader
// sees as one: some programs step the caret over them, others stop in between.
bool JoinsOthers(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||  // combining marks, Cyrillic ones too
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200C || c == 0x200D ||      // joiners
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||  // variation selectors
           (c >= 0x1F3FB && c <= 0x1F3FF) ||                                  // skin tones
           (c >= 0x1F1E6 && c <= 0x1F1FF) ||                                  // flags, two letters each
           (c >= 0xE0020 && c <= 0xE007F);                                    // emoji tags
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character that starts at `i`, and how many units it takes. A lone surrogate stands for itself.
char32_t At(const char16_t* text, std::size_t length, std::size_t i, std::size_t& units) {
    units = 1;
    if (IsHigh(text[i]) && i + 1 < length && IsLow(text[i + 1])) {
        units = 2;
        return 0x10000 + ((text[i] - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return text[i];
}

// The unit where the character that ends just before `end` starts.
std::size_t Before(const char16_t* text, std::size_t end) {
    return end >= 2 && IsLow(text[end - 1]) && IsHigh(text[end - 2]) ? end - 2 : end - 1;
}

}  // namespace

LastWord FindLastWord(const char16_t* text, std::size_t length, bool wholeText) {
    std::size_t end = length;
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    std::size_t start = end;
    std::size_t units;
    while (start > 0 && !EndsWord(At(text, length, Before(text, start), units))) start = Before(text, start);
    if (start == end) return {LastWord::None, 0, 0};
    if (start == 0) return {wholeText ? LastWord::Found : LastWord::NeedsMore, 0, 0};
    for (std::size_t i = 0; i < start; i += units)
        if (JoinsOthers(At(text, length, i, units)) || IsHigh(text[i]) != (units == 2) || IsLow(text[i]))
            return {LastWord::Uncertain, start, 0};
    return {LastWord::Found, start, CaretSteps(text, start)};
}

std::size_t CaretSteps(const char16_t* text, std::size_t length) {
    std::size_t steps = 0;
    for (std::size_t i = 0, units; i < length; i += units, ++steps) {
        At(text, length, i, units);
        if (text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n') units = 2;
    }
    return steps;
}

Script MostlyWritten(const char16_t* text, std::size_t length) {
    long balance = 0;  // Cyrillic letters less Latin ones
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if ((c >= 0x0400 && c <= 0x0481) || (c >= 0x048A && c <= 0x052F)) ++balance;
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7))
            --balance;
    }
    return balance > 0 ? Script::Cyrillic : balance < 0 ? Script::Latin : Script::Neither;
}

}  // namespace textconv
