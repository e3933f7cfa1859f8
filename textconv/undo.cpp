// Giving a converted text back exactly: its check value, and which of two keys
// made each character that either could have.
#include "undo.h"

#include "tables.h"

namespace textconv {

using namespace tables;

namespace {

// The bytes SwapLayout makes from either of two, with the two, the lower first.
struct TwoWays {
    // With the bytes in order of value, a clear bit in LayoutChoices means `lower` and a set bit
    // `higher`; ChoicesOf and UndoSwapLayout both rely on this order.
    unsigned char made, lower, higher;
};
struct TwoWaysTable {
    TwoWays at[8];
    int count;
};

constexpr TwoWaysTable BuildTwoWays() {
    TwoWaysTable t{};
    for (int made = 0; made < 256; ++made) {
        int found = 0;
        unsigned char from[2] = {};
        // `found` goes on counting past two while only two sources are stored, so a byte with
        // three sources would fail the test below.
        for (int b = 0; b < 256; ++b)
            if (SwapTable.at[b] == made && found++ < 2) from[found - 1] = static_cast<unsigned char>(b);
        if (found == 2 && t.count < 8) t.at[t.count++] = {static_cast<unsigned char>(made), from[0], from[1]};
    }
    return t;
}

inline constexpr TwoWaysTable MadeTwoWays = BuildTwoWays();

bool MadeFromTwo(unsigned char made, unsigned char& lower, unsigned char& higher) {
    for (int i = 0; i < MadeTwoWays.count; ++i) {
        if (MadeTwoWays.at[i].made != made) continue;
        lower = MadeTwoWays.at[i].lower;
        higher = MadeTwoWays.at[i].higher;
        return true;
    }
    return false;
}

}  // namespace

std::uint32_t CheckValue(const char16_t* text, std::size_t length) {
    std::uint32_t value = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) {
        // Each unit goes in as two bytes, low byte first; the product wraps at 32 bits, and an
        // empty text gives the starting value.
        value = (value ^ (text[i] & 0xFF)) * 16777619u;
        value = (value ^ (text[i] >> 8)) * 16777619u;
    }
    return value;
}

LayoutChoices ChoicesOf(const char16_t* typed, std::size_t length) {
    LayoutChoices choices = {};
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char b, lower, higher;
        // The lookup is by what the character becomes, as that is all the undo will see.
        // Characters outside the code page take no bit.
        if (!ToCp1251(typed[i], b) || !MadeFromTwo(SwapTable.at[b], lower, higher)) continue;
        // For «?б» the first bit stays 0 and the second is set: words[0] is 2, count 2. Past
        // MaxChoices only the count grows.
        if (choices.count < MaxChoices && b == higher)
            choices.words[choices.count / 32] |= std::uint32_t{1} << choices.count % 32;
        ++choices.count;
    }
    return choices;
}

bool UndoSwapLayout(const char16_t* converted, std::size_t length, const LayoutChoices& choices, char16_t* out) {
    std::size_t choice = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char16_t c = converted[i];
        unsigned char b, lower, higher;
        // Every other character is its own conversion's conversion.
        if (ToCp1251(c, b)) {
            if (MadeFromTwo(b, lower, higher)) {
                // `out` already holds the units before this one, so on false its content is not
                // the typed text.
                if (choice >= MaxChoices) return false;
                b = (choices.words[choice / 32] >> choice % 32) & 1 ? higher : lower;
                ++choice;
            } else {
                b = SwapTable.at[b];
            }
            c = static_cast<char16_t>(ToUnicode(b));
        }
        out[i] = c;
    }
    // A differing count means the choices belong to another text, though `out` is fully written by
    // now.
    return choice == choices.count;
}

}  // namespace textconv
