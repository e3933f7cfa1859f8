// What the keys have selected before the caret, when nothing was selected, as
// the copies after them show it: each copy must fit the keys it follows.
#pragma once

#include <cstddef>

#include "bounds.h"
#include "clipboard.h"
#include "copies.h"
#include "runstate.h"

// What the keys have selected before the caret, as the copies showed it: the
// selection runs from where the caret was (its anchor) back to where the keys
// took its moving end.
struct Selection {
    char16_t end[WordRoom];  // its last units, up to WordRoom of them: all of it, where it is a word
    std::size_t length;      // in units
    std::size_t sureSteps;   // Shift+Right presses sure to be needed to let it go
    bool exact;              // the last copy showed it; otherwise it is at least this, and more before it
    unsigned firstChanges;   // how much the clipboard's sequence number moved with the first copy
    // Where Shift+End took the moving end past where the caret was: what is
    // selected of the line after it, up to WordRoom units.
    char16_t after[WordRoom];
    std::size_t afterLength;
};

inline std::size_t Kept(const Selection& s) { return s.length < WordRoom ? s.length : WordRoom; }

// What the keys just sent were to do to the selection.
enum class Change {
    OneMore,  // take in one more character (or none, at the start of the text)
    More,     // take in more, or none
    Less,     // let go of some of it
    // Shift+End: the moving end to the line's end, where the caret was, or past it.
    ToLineEnd,
    // Shift+Left, past where the caret was: let go of some of what is selected after it.
    LessAfter,
};

// What a copy made after the keys showed.
enum class Shown {
    Fits,       // a copy that fits the keys: `selected` is what it shows, and the clipboard is open
    FitsLate,   // the same, answered so late that the application is too slow to go on with
    Nothing,    // no copy, or an editor's copy of the whole line: nothing is selected
    Unread,     // a copy came, but the clipboard could not be opened: `selected` is still a part of it
    Misfit,     // a copy that does not fit the keys, or none at all: what is selected cannot be told
    Elsewhere,  // the focus moved: no key more may go out
    Beyond,     // Shift+End took the moving end past where the caret was: `selected.after` is what it shows
    Foreign,    // another program placed something on the clipboard: kept, to go back in the end
};

// Waits for the copy the keys sent since `before` end with, and reads it into
// `selected` where it fits the change they were to make; where it fits (Fits,
// FitsLate) or shows what stands past the caret's place (Beyond), the
// clipboard is left open on it in `clipboard`.
Shown CopyAfterKeys(Run& run, const BeforeKeys& before, Change change, Selection& selected,
                    OpenedClipboard& clipboard);

// Whether the caret stands elsewhere now than when the run began.
bool CaretMoved(const Target& target);

// At least one press.
inline std::size_t AtLeastOne(std::size_t steps) { return steps ? steps : 1; }
