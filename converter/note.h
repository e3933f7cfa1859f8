// The note a run leaves on the field it pasted into, so that a press there at
// once, with nothing typed, gives back exactly what it converted: where the
// caret stood and when, how long the pasted text was and its check value, and
// how to give it back; or, where it cannot be given back, that the press is to
// convert nothing. A few numbers on the field's window (its properties), never
// any of the text; the next press takes it off, whatever it does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control.h"
#include "conversion.h"

struct Note {
    bool valid;     // left by the last run in this field, for this key, a moment ago, the caret where it left it
    bool undoable;  // what it converted can be given back; where not (longer than the look-back), nothing is
    std::size_t length;
    std::uint32_t check;
    Conversion back;
};

// Leaves the note for what was pasted: how to give it back from its copy, where
// that can be (within the look-back), or that it cannot be. `fix` is what the
// key that started the run asks for.
void LeaveNote(const Target& target, const Conversion& fix, const Converted& converted);
// Takes the note off the focused field, and says whether it holds for this press.
Note TakeNote(const Target& target, const Conversion& fix);
