// The word just typed, found in a copy of the text that runs up to the caret,
// how far an arrow key surely has to go over a text, and what a text is mostly
// written in: pure code for the converter's run when nothing is selected.
// Nothing is allocated.
#pragma once

#include <cstddef>

namespace textconv {

// What a copy of the text before the caret says of the last word in it.
struct LastWord {
    enum Outcome {
        Found,      // the word starts at `start`
        NeedsMore,  // the copy may start inside the word, or hold only spaces: more of the text is needed
        None,       // nothing but whitespace stands between the caret and the line's start
    } outcome;
    std::size_t start;  // in units
};

// Only whitespace (space, tab, no-break space) and line breaks end a word: typed
// on the wrong layout, punctuation is a letter of the other one («;tkfnm» is
// «желать»). The word keeps the whitespace between it and the caret.
// `wholeText` says that the copy holds the text from its very start, so that a
// word at the copy's start is whole.
LastWord FindLastWord(const char16_t* text, std::size_t length, bool wholeText);

// How many presses of Left or Right are sure to be needed to step over the
// text, in any program: programs step over a surrogate pair, a character with
// the marks that join it, an emoji sequence or CR LF in one press or in
// several, so only a character that joins nothing counts (CR LF as one).
// `next` is the character after the text, or 0 where the text ends at a caret.
std::size_t SureSteps(const char16_t* text, std::size_t length, char16_t next);

// Whether the text is what one press of Left or Right steps over in some
// program: one unit (where a program stops inside a pair), a surrogate pair,
// CR LF, or a character with the marks that join it.
bool IsOneStep(const char16_t* text, std::size_t length);

// Whether the text holds more letters of the Cyrillic script than of the Latin
// one, or the other way round; with as many of each, or none, it is neither.
enum class Script { Neither, Cyrillic, Latin };
Script MostlyWritten(const char16_t* text, std::size_t length);

}  // namespace textconv
