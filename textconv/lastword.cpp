// The word just typed, found in the copy of the text up to the caret.
#include "lastword.h"

namespace textconv {
namespace {

bool IsLineBreak(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// What the caret passes before it reaches the word: spaces and tabs typed after it.
bool IsWordSpace(char32_t c) { return c == u' ' || c == u'\t' || c == 0xA0; }

bool EndsWord(char32_t c) { return IsWordSpace(c) || IsLineBreak(c); }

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

// Characters that every program steps over alone, one press each, when nothing
// that joins them follows: line breaks, ASCII, Latin, Greek, Cyrillic, Armenian
// and Georgian letters (a soft hyphen aside, which some programs do not stop
// at), punctuation, CJK ideographs, kana, Hangul syllables, and pictographs (not
// skin tones or flag letters, which join others). Scripts written right to
// left are not among them: there some programs step the way the text runs.
bool StepsAlone(char32_t c) {
    return c == u'\t' || c == u'\r' || c == u'\n' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0x2FF && c != 0xAD) ||
           (c >= 0x370 && c <= 0x3FF) || (c >= 0x400 && c <= 0x482) || (c >= 0x48A && c <= 0x52F) ||
           (c >= 0x531 && c <= 0x556) || (c >= 0x561 && c <= 0x587) || (c >= 0x10D0 && c <= 0x10FA) ||
           (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || (c >= 0x3001 && c <= 0x3029) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1F300 && c <= 0x1F3FA) ||
           (c >= 0x1F400 && c <= 0x1FAFF);
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Whether what starts with the unit `u` begins a step of its own: a character
// that steps alone, or the first half of a pair of pictographs only
// (U+1F400 to U+1FBFF, where nothing joins the character before it).
bool StartsAStep(char16_t u) { return u == 0 || (!IsHigh(u) && StepsAlone(u)) || u == 0xD83D || u == 0xD83E; }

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
    while (end > 0 && IsWordSpace(text[end - 1])) --end;
    if (end > 0 && IsLineBreak(text[end - 1])) return {LastWord::None, 0};
    if (end == 0) return {wholeText ? LastWord::None : LastWord::NeedsMore, 0};
    std::size_t start = end;
    std::size_t units;
    while (start > 0 && !EndsWord(At(text, length, Before(text, start), units))) start = Before(text, start);
    if (start == 0) return {wholeText ? LastWord::Found : LastWord::NeedsMore, 0};
    return {LastWord::Found, start};
}

std::size_t SureSteps(const char16_t* text, std::size_t length, char16_t next) {
    std::size_t steps = 0, units;
    for (std::size_t i = 0; i < length; i += units) {
        const char32_t c = At(text, length, i, units);
        const char16_t following = i + units < length ? text[i + units] : next;
        if (!StepsAlone(c) || (c == u'\r' && following == u'\n')) continue;  // CR LF: its LF counts
        if (StartsAStep(following)) ++steps;
    }
    return steps;
}

bool IsOneStep(const char16_t* text, std::size_t length) {
    if (length == 1 || (length == 2 && text[0] == u'\r' && text[1] == u'\n')) return true;
    if (length == 0) return false;
    std::size_t units;
    At(text, length, 0, units);
    for (std::size_t i = units; i < length; i += units)
        if (!JoinsOthers(At(text, length, i, units))) return false;
    return true;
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
