// The words before the caret, when nothing is selected: the run of them typed
// by mistake, selected with the keys a user would press, made sure of through
// copies, and converted as a selection is; or, where the last run pasted
// there a moment ago (its note), what it pasted, given back as it was.
#pragma once

#include "lastword.h"
#include "state.h"

// Selects the run before the caret, and puts its conversion on the clipboard;
// true when it is there, with exactly the run selected, to be pasted.
// Otherwise nothing is converted, and whatever the keys selected is let go
// again, back to the caret where it was.
bool SelectAndConvertTheRun(Run& run, textconv::Script& script);
