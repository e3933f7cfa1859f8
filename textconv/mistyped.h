// The run of words typed by mistake before the caret: on the wrong keyboard
// layout, or with Caps Lock on. Pure code for the converter's run when nothing
// is selected, over a copy of the text that ends at the caret. Nothing is
// allocated; the letter statistics are constant tables made at build time.
#pragma once

#include <cstddef>

#include "textconv.h"

namespace textconv {

// How far before the caret a run is looked for, in UTF-16 units.
constexpr std::size_t MistypedRunLookBack = 1024;

// What a copy of the text before the caret says of the run in it.
struct MistypedRun {
    enum Outcome {
        Found,      // the run starts at `start`, a word's start: what stands before it stays
        NeedsMore,  // every word in the copy may belong to the run: more of the text is needed
        None,       // nothing but whitespace stands between the caret and the line's start
    } outcome;
    std::size_t start;  // in units
};

// Words are what FindLastWord takes them for: what stands between whitespace,
// punctuation included. Only the text after the copy's last line break counts.
// The run always holds the last word and the whitespace after it; before it, it
// takes in the words that read as typed by mistake for `conversion` (SwapLayout:
// typed on the other layout; InvertCase: typed with Caps Lock on), back to the
// first word that reads as typed right or the line's start. Words that cannot
// tell (numbers, lone punctuation, words too short) join it only where mistyped
// words stand on both sides of them, the last word counting as one; a number
// typed with the other layout's punctuation («11/9?» for «11.9,») reads as
// mistyped. For SwapLayout, the run is typed on one layout: a word of the other
// script's letters ends it («если руку gjlyznm»: «руку» stays). A word of
// capitals (an acronym) never reads as right on its own, as one of either script
// may read as the other's letters: it joins the run between mistyped words, and
// first in the line where its conversion reads nearly as well or better, and
// stays before it («открой PDF d ,hfeptht»). A capital
// alone or a Capitalised word is read by what stands before it: inside a sentence
// «Я» and «Секд» are rare, «Z» and «Ctrl» less so.
// `wholeText` says that the copy starts at the very start of the text;
// `cutAtLookBack` that it starts MistypedRunLookBack units before the caret,
// where a word that may go on before the copy is left out of the run. Otherwise a
// word at the copy's start counts as whole only after whitespace in the copy:
// where the run reaches it, or the copy's start, more of the text is needed.
MistypedRun FindMistypedRun(const char16_t* text, std::size_t length, bool wholeText, bool cutAtLookBack,
                            Conversion conversion);

// How one word reads for a conversion.
enum class Typed { Right, Unsure, Mistyped };
Typed ReadWord(const char16_t* word, std::size_t length, Conversion conversion);

// The bytes of the letter statistics in the program.
std::size_t WordTableBytes();

}  // namespace textconv
