// The word just typed, found in a copy of the text that runs up to the caret,
// and what a text is mostly written in: pure code for the converter's run when
// nothing is selected. Nothing is allocated.
#pragma once

#include <cstddef>

namespace textconv {

// What a copy of the text before the caret says of the last word in it.
struct LastWord {
    enum Outcome {
        Found,      // the word starts at `start`, `stepsBefore` caret steps into the copy
        NeedsMore,  // the copy may start inside the word: more of the text is needed
        None,       // nothing but whitespace stands between the caret and the line's start
        Uncertain,  // before the word stands a character a caret may step over differently in different programs
    } outcome;
    std::size_t start;        // in units
    std::size_t stepsBefore;  // Shift+Right presses from the copy's start to the word
};

// Only whitespace (space, tab, no-break space) and line breaks end a word: typed
// on the wrong layout, punctuation is a letter of the other one («;tkfnm» is
// «желать»). The word keeps the spaces and tabs between it and the caret.
// `wholeText` says that the copy holds the text from its very start, so that a
// word at the copy's start is whole.
LastWord FindLastWord(const char16_t* text, std::size_t length, bool wholeText);

// How many steps a caret takes over the text: a surrogate pair, and a line break
// of CR LF, are one each.
std::size_t CaretSteps(const char16_t* text, std::size_t length);

// Whether the text holds more letters of the Cyrillic script than of the Latin
// one, or the other way round; with as many of each, or none, it is neither.
enum class Script { Neither, Cyrillic, Latin };
Script MostlyWritten(const char16_t* text, std::size_t length);

}  // namespace textconv
