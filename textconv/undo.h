// What a second press needs to give a converted text back exactly as it was
// typed, without keeping any of it: a check value to recognise the text that
// was pasted, and, for the few characters that SwapLayout makes from either of
// two keys, which of the two each was. Pure code; nothing is allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textconv {

// A check value of a text: FNV-1a over its UTF-16 units.
std::uint32_t CheckValue(const char16_t* text, std::size_t length);

// SwapLayout makes , . ; : each from one of two characters (? or б, / or ю,
// $ or ж, ^ or Ж): a bit for each such character of a text says which, in
// order, for at most MaxChoices of them, as many as a text as long as the
// words' look-back (MistypedRunLookBack) can have. `count` says how many the
// text has.
constexpr std::size_t MaxChoices = 1024;
struct LayoutChoices {
    std::uint32_t words[MaxChoices / 32];  // the first choice in the lowest bit of the first word
    std::size_t count;
};
LayoutChoices ChoicesOf(const char16_t* typed, std::size_t length);

// The text that SwapLayout made `converted` from, where `choices` are that
// text's; written to `out` (which may be `converted` itself). Where a text has
// more than MaxChoices such characters, the rest cannot be told: false.
bool UndoSwapLayout(const char16_t* converted, std::size_t length, const LayoutChoices& choices, char16_t* out);

}  // namespace textconv
