// One run's state in one object: its guard and its window, what its key asks
// for, the application the keys go to, the notes the keys need, the user's
// clipboard kept, the copies the keys made and the converted text offered.
// RunConverter makes it; each step is handed the parts it reads or changes, so
// a call says what it may change.
#pragma once

#include "copies.h"
#include "kept.h"
#include "keys.h"
#include "note.h"
#include "offer.h"
#include "platform.h"

struct Run {
    os::RunGuard guard;       // one run at a time
    os::HiddenWindow window;  // ours: it owns the clipboard, and renders what is offered
    Target target;
    Keyboard keys;
    KeptClipboard kept;
    Copies copies;
    bool letsNextGo;  // a new press came while it only waited, and no copy is owed to its keys any more: it goes
    // (The large parts last, which keeps the others near the start, in fewer bytes of code.)
    Conversion fix;  // what the key that started the run asks for: the case inverted, or the layout swapped
    Offer offer;
    Note note;  // the last run's, for a press that gives back what it converted
};
