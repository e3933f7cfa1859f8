// The run of words typed by mistake before the caret, word by word: a word reads
// as typed on the wrong layout where its conversion reads far more like a word
// of the other language than the word itself reads like one of its own. How much
// a text reads like a word of a language is the cost of its letters in bits,
// from the letter statistics, common words, acronyms and capitals that
// scripts/make-word-tables makes of Debian's dictionaries and running text; a
// capital is read in its sentence, and the run keeps to one layout's script.
#include "mistyped.h"

#include "lastword.h"
#include "wordtables.h"

namespace textconv {
namespace {

using namespace wordtables;

bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool IsWordSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; }

bool IsLatin(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsCyrillic(char16_t c) { return c >= 0x0400 && c <= 0x04FF; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Letters of other scripts, and accented Latin ones: what neither language reads as its own.
bool IsOtherLetter(char16_t c) { return c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7 && !IsCyrillic(c); }

struct Language {
    int symbols;  // letters and the word's edge
    const unsigned char* bigrams;
    const unsigned* contexts;
    const unsigned short* ranks;
    const unsigned char* trigramRows;
    const unsigned short* commonWords;
    std::size_t commonWordCount;
    const unsigned char* commonWordCosts;
    const unsigned short* acronyms;
    std::size_t acronymCount;
    const unsigned char* acronymCosts;
    int otherAcronymCost;
    int abbreviationCost;
    const unsigned char* acronymLetters;
    const unsigned char* acronymLengths;
    const unsigned char* midCapitals;
    int midCapitalisedCost;
    bool english;
};

template <typename T, std::size_t N>
constexpr std::size_t Count(const T (&)[N]) {
    return N;
}

const Language Russian = {RussianSymbols,
                          RussianBigrams,
                          RussianTrigramContexts,
                          RussianTrigramRanks,
                          RussianTrigramRows,
                          RussianCommonWords,
                          Count(RussianCommonWords),
                          RussianCommonWordCosts,
                          RussianAcronyms,
                          Count(RussianAcronyms),
                          RussianAcronymCosts,
                          RussianOtherAcronymCost,
                          RussianAbbreviationCost,
                          RussianAcronymLetters,
                          RussianAcronymLengths,
                          RussianMidCapitals,
                          RussianMidCapitalisedCost,
                          false};
const Language English = {EnglishSymbols,
                          EnglishBigrams,
                          EnglishTrigramContexts,
                          EnglishTrigramRanks,
                          EnglishTrigramRows,
                          EnglishCommonWords,
                          Count(EnglishCommonWords),
                          EnglishCommonWordCosts,
                          EnglishAcronyms,
                          Count(EnglishAcronyms),
                          EnglishAcronymCosts,
                          EnglishOtherAcronymCost,
                          EnglishAbbreviationCost,
                          EnglishAcronymLetters,
                          EnglishAcronymLengths,
                          EnglishMidCapitals,
                          EnglishMidCapitalisedCost,
                          true};

// Costs in bits of what is not a letter, by where it stands in the word.
constexpr int StrayCost = 8;      // a mark that words hardly start or end with
constexpr int JoinerCost = 4;     // a hyphen inside, or an English apostrophe
constexpr int DotInsideCost = 8;  // т.е., e.g.
constexpr int InsideCost = 12;    // other punctuation between letters
constexpr int OtherLetterCost = 12;
constexpr int OddCaseCost = 8;            // capitals other than the first letter or all of them
constexpr int UnlistedShortWordCost = 4;  // over the letters' own, for a short word not among the common ones
constexpr int CapitalWordCost = 8;        // over the letters' own, for a word written in capitals

// The word reads as mistyped from this many bits in favour of its conversion,
// as right from this few; in between, it cannot tell. A word of capitals never
// reads as right, and as mistyped on less; first in its line, on less again.
// Tuned on the development text (tests/bench_mistyped.py --dev), not on the
// text the benchmark reports.
constexpr int MistypedFrom = 3;
constexpr int RightUpTo = -6;
constexpr int CapitalsMistypedFrom = 0;
constexpr int CapitalsFirstInLineFrom = -5;

constexpr std::size_t LongestWord = 64;
constexpr std::size_t AbbreviationLength = 5;  // letters in the longest word with no vowel read as one (Ctrl)

int Nibble(const unsigned char* packed, std::size_t i) { return packed[i >> 1] >> ((i & 1) * 4) & 15; }

// Where `key` stands in `count` sorted values, or where it would.
template <typename Value>
std::size_t LowerBound(const Value* sorted, std::size_t count, unsigned key) {
    std::size_t low = 0, high = count;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (sorted[mid] < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// The set bits of a word, counted in place: the compiler's builtin is a library call on 32-bit x86, and the
// only thing in the converter that would bring in the library's unwinding tables.
unsigned BitsSet(unsigned bits) {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    return (((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

int LetterStep(const Language& language, int a, int b, int c) {
    const unsigned context = static_cast<unsigned>(a * language.symbols + b);
    const unsigned bits = language.contexts[context / 32], bit = 1u << context % 32;
    if (bits & bit) {
        const std::size_t row = language.ranks[context / 32] + BitsSet(bits & (bit - 1));
        return Nibble(language.trigramRows, row * language.symbols + c);
    }
    return Nibble(language.bigrams, static_cast<std::size_t>(b * language.symbols + c));
}

int LettersCost(const Language& language, const unsigned char* letters, std::size_t count) {
    int cost = 0, a = 0, b = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        const int c = i < count ? letters[i] : 0;
        cost += LetterStep(language, a, b, c);
        a = b;
        b = c;
    }
    return cost;
}

int RunCost(const Language& language, const unsigned char* letters, std::size_t count) {
    if (count <= CommonWordLength) {
        unsigned key = 0;
        for (std::size_t i = count; i-- > 0;) key = key * static_cast<unsigned>(language.symbols) + letters[i];
        const unsigned hash = key * 2654435761u >> 12;
        for (std::size_t i = LowerBound(language.commonWords, language.commonWordCount, hash & 0xFFFF);
             i < language.commonWordCount && language.commonWords[i] == (hash & 0xFFFF); ++i) {
            if ((language.commonWordCosts[i] & 15) == hash >> 16)
                return (language.commonWordCosts[i] >> 4) + CommonWordCostBase;
        }
    }
    return LettersCost(language, letters, count) + (count <= 3 ? UnlistedShortWordCost : 0);
}

// How little the letters read like an acronym of the language's script, in bits: one of the
// commonest, or one of the rest.
int AcronymCost(const Language& language, const unsigned char* letters, std::size_t count) {
    unsigned key = 0;
    for (std::size_t i = count; i-- > 0;) key = key * static_cast<unsigned>(language.symbols) + letters[i];
    const unsigned hash = key * 2654435761u >> 16;
    const std::size_t low = LowerBound(language.acronyms, language.acronymCount, hash);
    if (low < language.acronymCount && language.acronyms[low] == hash)
        return Nibble(language.acronymCosts, low) + AcronymCostBase;
    int cost = language.otherAcronymCost + language.acronymLengths[count - 2];
    for (std::size_t i = 0; i < count; ++i) cost += Nibble(language.acronymLetters, letters[i]);
    return cost;
}

bool HasVowel(const Language& language, const unsigned char* letters, std::size_t count) {
    // a e i o u y; а е и о у ы э ю я (1 up)
    const unsigned long long vowels =
        language.english ? 1ull << 1 | 1ull << 5 | 1ull << 9 | 1ull << 15 | 1ull << 21 | 1ull << 25
                         : 1ull << 1 | 1ull << 6 | 1ull << 9 | 1ull << 15 | 1ull << 20 | 1ull << 28 | 1ull << 30 |
                               1ull << 31 | 1ull << 32;
    for (std::size_t i = 0; i < count; ++i)
        if (vowels >> letters[i] & 1) return true;
    return false;
}

// The letter of the language that `c` is (1 up), or 0.
int LetterOf(const Language& language, char16_t c, bool& upper) {
    upper = false;
    if (language.english) {
        if (c >= u'a' && c <= u'z') return c - u'a' + 1;
        upper = c >= u'A' && c <= u'Z';
        return upper ? c - u'A' + 1 : 0;
    }
    if (c == 0x0451) c = 0x0435;  // ё as е
    if (c == 0x0401) c = 0x0415;
    if (c >= 0x0430 && c <= 0x044F) return c - 0x0430 + 1;
    upper = c >= 0x0410 && c <= 0x042F;
    return upper ? c - 0x0410 + 1 : 0;
}

// Marks before a word and after it, about as rare there as they are in running text.
// clang-format off
int OpeningCost(char16_t c) {
    switch (c) {
        case u'(': case u'"': case 0xAB: case 0x201E: case 0x201C: return 5;  // « „ “
        case u'[': case u'{': case u'\'': case 0x2018: return 7;
        default: return StrayCost;
    }
}

int ClosingCost(char16_t c, bool first) {
    switch (c) {
        case u'.': case u',': return first ? 4 : 6;
        case u':': case u')': case u'"': case 0xBB: case 0x201D: return 6;  // » ”
        case u'?': case u'!': case u';': case u']': case u'}': case u'\'': case 0x2019: case 0x2026: return 7;
        default: return StrayCost;
    }
}
// clang-format on

// How little the text reads like a word of the language, in bits; `midSentence` says that a word
// that does not end a sentence stands before it.
int ReadingCost(const Language& language, const char16_t* text, std::size_t length, bool midSentence) {
    // Each character's letter of the language (0 for none), a capital's with 128 added.
    unsigned char letterAt[LongestWord];
    std::size_t first = length, last = 0, allLetters = 0, allCapitals = 0;
    bool upper;
    for (std::size_t i = 0; i < length; ++i) {
        const int letter = LetterOf(language, text[i], upper);
        letterAt[i] = static_cast<unsigned char>(letter + (upper ? 128 : 0));
        if (letter) {
            if (first == length) first = i;
            last = i;
            ++allLetters;
            allCapitals += upper;
        }
    }
    // Capitals alone, in one stretch: an acronym, or a word written in capitals.
    const bool shouted = allLetters >= 2 && allCapitals == allLetters;
    unsigned char run[LongestWord];
    std::size_t runLength = 0, letters = 0, capitals = 0;
    bool firstCapital = false;
    int cost = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        const int letter = i < length ? letterAt[i] & 127 : 0;
        if (letter) {
            run[runLength++] = static_cast<unsigned char>(letter);
            if (letterAt[i] & 128) {
                ++capitals;
                if (letters == 0) firstCapital = true;
            }
            ++letters;
            continue;
        }
        if (runLength) {
            // A capital alone inside a sentence is no word that starts one («Я», «В»).
            int letterCost = midSentence && allLetters == 1 && capitals == 1
                                 ? Nibble(language.midCapitals, run[0]) + MidCapitalCostBase
                                 : RunCost(language, run, runLength);
            // Capitals alone: an acronym, or a word written in capitals. Letters with no vowel: a
            // word, or letters of an acronym written small (gcc, Ctrl).
            if (runLength == allLetters && runLength >= 2 && runLength <= (shouted ? AcronymLength : AbbreviationLength)) {
                if (shouted) {
                    letterCost += CapitalWordCost;
                    const int acronym = AcronymCost(language, run, runLength);
                    if (acronym < letterCost) letterCost = acronym;
                } else if (!HasVowel(language, run, runLength)) {
                    const int abbreviation = AcronymCost(language, run, runLength) + language.abbreviationCost;
                    if (abbreviation < letterCost) letterCost = abbreviation;
                }
            } else if (shouted && runLength == allLetters) {
                letterCost += CapitalWordCost;
            }
            cost += letterCost;
        }
        runLength = 0;
        if (i == length) break;
        const char16_t c = text[i];
        if (IsLatin(c) || IsCyrillic(c) || IsOtherLetter(c)) {
            cost += OtherLetterCost;
        } else if (i < first) {
            cost += OpeningCost(c);
        } else if (i > last) {
            cost += ClosingCost(c, i == last + 1);
        } else {
            cost += c == u'-' || (language.english && c == u'\'') ? JoinerCost : c == u'.' ? DotInsideCost : InsideCost;
        }
    }
    if (capitals && capitals != letters && !(capitals == 1 && firstCapital)) cost += OddCaseCost;
    // Inside a sentence, a Capitalised word is a name, or a term.
    if (midSentence && capitals == 1 && firstCapital && letters >= 2) cost += language.midCapitalisedCost;
    return cost;
}

bool Contains(const char16_t* text, std::size_t length, const char16_t* what) {
    for (std::size_t i = 0; i < length; ++i) {
        std::size_t k = 0;
        while (what[k] && i + k < length && text[i + k] == what[k]) ++k;
        if (!what[k]) return true;
    }
    return false;
}

// Addresses, e-mail addresses and command-line options are typed on the layout they are in.
bool IsAddressOrOption(const char16_t* word, std::size_t length) {
    if (Contains(word, length, u"://") || (length > 4 && Contains(word, 4, u"www."))) return true;
    if (length >= 2 && word[0] == u'-' && (IsLatin(word[1]) || word[1] == u'-')) return true;
    for (std::size_t i = 1; i + 1 < length; ++i)
        if (word[i] == u'@' && (IsLatin(word[i - 1]) || IsDigit(word[i - 1])) && IsLatin(word[i + 1])) return true;
    return false;
}

bool IsNumberPunctuation(char16_t c) {
    return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'(' || c == u')' || c == u'[' || c == u']' ||
           c == u'-' || c == u'%';
}

// A number typed with the other layout's punctuation: «11/9?» is «11.9,», «8ю3» is «8.3». The
// conversion has digits and punctuation only, and what was typed reads as no number of its own:
// it has letters, or ends in a mark that the conversion makes the end of a number in a sentence.
bool IsNumberWithOtherPunctuation(const char16_t* word, const char16_t* swapped, std::size_t length) {
    bool digit = false, letter = false;
    for (std::size_t i = 0; i < length; ++i) {
        digit = digit || IsDigit(word[i]);
        letter = letter || IsCyrillic(word[i]) || IsLatin(word[i]);
        if (swapped[i] != word[i] && !IsNumberPunctuation(swapped[i])) return false;
        if (IsLatin(swapped[i]) || IsCyrillic(swapped[i])) return false;
    }
    const char16_t end = swapped[length - 1];
    return digit && (letter || (end != word[length - 1] && (end == u',' || end == u';' || end == u':' || end == u'.')));
}

// What one pass over a word tells of it.
struct Shape {
    Script script;  // of its letters; Neither where it has none, or both
    bool latin, cyrillic, digit;
    // Two capitals or more and no small letter, in the word or in its conversion («W<» is «ЦБ»).
    bool capitals;
    bool oneCapital;   // one letter, a capital: «Z», «Я,»
    bool capitalised;  // more letters, the first a capital: «Ctrl»
};

// ж э б ю х ъ ё, small or capital: the Russian letters on the US layout's punctuation keys.
bool IsOnPunctuationKey(char16_t c) {
    if (c == 0x0401 || c == 0x0451) return true;
    const unsigned offset = (c - 0x0410u) & 31;  // the same for a capital and its small letter
    return c >= 0x0410 && c <= 0x044F && ((1u << offset) & (1u << 1 | 1u << 6 | 1u << 21 | 1u << 26 | 1u << 29 | 1u << 30));
}


Shape ShapeOf(const char16_t* word, std::size_t length) {
    Shape shape{};
    std::size_t letters = 0, capitals = 0, swappedCapitals = 0;
    bool small = false, swappedSmall = false, firstCapital = false;
    // On the other layout's keys, letters stay letters of their case, but for the seven Russian ones
    // on the US layout's punctuation keys (ж э б ю х ъ ё), whose marks become those letters.
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = word[i];
        if (IsCyrillic(c)) {
            shape.cyrillic = true;
            ++letters;
            const bool capital = c <= 0x042F;
            firstCapital = firstCapital || (capital && letters == 1);
            capitals += capital;
            small = small || !capital;
            if (!IsOnPunctuationKey(c)) {
                swappedCapitals += capital;
                swappedSmall = swappedSmall || !capital;
            }
            continue;
        }
        switch (c) {
            case u';': case u'\'': case u',': case u'.': case u'[': case u']': case u'`':
                swappedSmall = true;
                continue;
            case u':': case u'"': case u'<': case u'>': case u'{': case u'}': case u'~':
                ++swappedCapitals;
                continue;
            default:
                break;
        }
        if (c >= u'a' && c <= u'z') {
            shape.latin = true;
            ++letters;
            small = swappedSmall = true;
        } else if (c >= u'A' && c <= u'Z') {
            shape.latin = true;
            firstCapital = firstCapital || letters == 0;
            ++letters;
            ++capitals;
            ++swappedCapitals;
        } else {
            shape.digit = shape.digit || IsDigit(c);
        }
    }
    shape.script = shape.latin == shape.cyrillic ? Script::Neither : shape.latin ? Script::Latin : Script::Cyrillic;
    shape.capitals = (!small && capitals >= 2) || (!swappedSmall && swappedCapitals >= 2);
    shape.oneCapital = letters == 1 && capitals == 1;
    shape.capitalised = letters >= 2 && capitals == 1 && firstCapital;
    return shape;
}

// An acronym of one script reads as letters of the other that may well be one too: a word of
// capitals tells only that it was mistyped, and on less than another word.
Typed ReadLayout(const char16_t* word, std::size_t length, const Shape& shape, bool midSentence, int& favour) {
    favour = 0;
    if (shape.latin && shape.cyrillic) return Typed::Right;
    if (length > LongestWord) return Typed::Right;
    char16_t swapped[LongestWord];
    if (!SwapLayout(word, length, swapped)) return Typed::Unsure;  // nothing on either layout's keys
    if (shape.digit && IsNumberWithOtherPunctuation(word, swapped, length)) return Typed::Mistyped;
    if (!shape.latin && !shape.cyrillic) return Typed::Unsure;
    if (shape.latin && IsAddressOrOption(word, length)) return Typed::Right;
    const Language& own = shape.latin ? English : Russian;
    const Language& other = shape.latin ? Russian : English;
    favour = ReadingCost(own, word, length, midSentence) - ReadingCost(other, swapped, length, midSentence);
    if (favour <= RightUpTo && !shape.capitals) return Typed::Right;
    if (favour < (shape.capitals ? CapitalsMistypedFrom : MistypedFrom) || shape.digit) return Typed::Unsure;
    return Typed::Mistyped;
}

// Caps Lock makes «hello» «HELLO» and «Hello» «hELLO»: only the second shape tells.
Typed ReadCase(const char16_t* word, std::size_t length) {
    std::size_t letters = 0, capitals = 0;
    bool firstSmall = false;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char b;
        if (!UnicodeToCp1251(word[i], b) || InvertCaseByte(b) == b) continue;  // no letter with a case
        const bool capital = LowerCaseByte(b) != b;
        if (letters == 0) firstSmall = !capital;
        capitals += capital;
        ++letters;
    }
    if (letters < 2 || capitals == letters) return Typed::Unsure;
    return firstSmall && capitals == letters - 1 ? Typed::Mistyped : Typed::Right;
}

// Whether the word ends a sentence: with a full stop, a question or an exclamation
// mark as typed, or as the other layout makes them in a word of the run's script (typed on the US
// layout, Russian «.» is «/» and «?» is «&»; on the Russian one, English «.» is «ю»); a dash alone
// starts what is said.
bool EndsSentence(const char16_t* word, std::size_t length, Script runScript) {
    std::size_t last = length;
    while (last > 1 && (word[last - 1] == u'"' || word[last - 1] == u')' || word[last - 1] == 0xBB)) --last;
    const char16_t c = word[last - 1];
    if (c == u'.' || c == u'!' || c == u'?' || c == 0x2026) return true;
    if (length == 1 && (c == u'-' || c == 0x2013 || c == 0x2014)) return true;
    if (runScript == Script::Neither || ShapeOf(word, length).script != runScript) return false;
    return runScript == Script::Latin ? c == u'/' || c == u'&' : c == 0x044E || c == u',';
}

}  // namespace

Typed ReadWord(const char16_t* word, std::size_t length, Conversion conversion) {
    if (length == 0) return Typed::Unsure;
    int favour;
    return conversion == Conversion::SwapLayout ? ReadLayout(word, length, ShapeOf(word, length), false, favour)
                                                : ReadCase(word, length);
}

MistypedRun FindMistypedRun(const char16_t* text, std::size_t length, bool wholeText, bool cutAtLookBack,
                            Conversion conversion) {
    std::size_t lineStart = length;
    while (lineStart > 0 && !IsLineBreak(text[lineStart - 1])) --lineStart;
    // Nothing stands before the line: a line break, the text's start.
    const bool lineWhole = lineStart > 0 || wholeText;
    const char16_t* line = text + lineStart;
    const std::size_t lineLength = length - lineStart;
    const LastWord last = FindLastWord(line, lineLength, lineWhole || cutAtLookBack);
    if (last.outcome == LastWord::None) return {MistypedRun::None, 0};
    if (last.outcome == LastWord::NeedsMore) return {MistypedRun::NeedsMore, 0};
    std::size_t runStart = last.start;
    // The run is typed on one layout: its letters are of one script, the first found from the caret.
    Script runScript = ShapeOf(line + last.start, lineLength - last.start).script;
    for (std::size_t at = runStart;;) {
        std::size_t end = at;
        while (end > 0 && IsWordSpace(line[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && !IsWordSpace(line[start - 1])) --start;
        // Before the copy there may be more of this word, or more words.
        if (start == 0 && !lineWhole) {
            if (cutAtLookBack) break;
            return {MistypedRun::NeedsMore, 0};
        }
        if (end == 0) break;
        const char16_t* word = line + start;
        const std::size_t wordLength = end - start;
        if (conversion == Conversion::InvertCase) {
            const Typed typed = ReadCase(word, wordLength);
            if (typed == Typed::Right) break;
            if (typed == Typed::Mistyped) runStart = start;  // with the words that could not tell after it
            at = start;
            continue;
        }
        const Shape shape = ShapeOf(word, wordLength);
        if (shape.script != Script::Neither && runScript != Script::Neither && shape.script != runScript) break;
        // What stands before the word, where it matters: the line's start, a word that ends a
        // sentence, or another.
        std::size_t before = start;
        while (before > 0 && IsWordSpace(line[before - 1])) --before;
        const bool sentenceTells = shape.oneCapital || shape.capitalised;
        std::size_t previous = before;  // the start of the word before, where it tells
        while (sentenceTells && previous > 0 && !IsWordSpace(line[previous - 1])) --previous;
        if (!lineWhole && !cutAtLookBack && ((before == 0 && shape.capitals) || (sentenceTells && previous == 0)))
            return {MistypedRun::NeedsMore, 0};
        const bool midSentence = sentenceTells && before > 0 && !EndsSentence(line + previous, before - previous, runScript);
        int favour;
        Typed typed = ReadLayout(word, wordLength, shape, midSentence, favour);
        // A word of capitals first in the line reads as mistyped on less: typed right there, the rest
        // of the line would have been typed on its layout by mistake from the word on.
        if (typed == Typed::Unsure && before == 0 && lineWhole && shape.capitals && favour >= CapitalsFirstInLineFrom)
            typed = Typed::Mistyped;
        if (typed == Typed::Right) break;
        if (runScript == Script::Neither) runScript = shape.script;
        if (typed == Typed::Mistyped) runStart = start;  // with the words that could not tell after it
        at = start;
    }
    return {MistypedRun::Found, lineStart + runStart};
}

std::size_t WordTableBytes() { return TableBytes; }

}  // namespace textconv
