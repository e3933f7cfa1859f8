// The words before the caret, when nothing is selected: those of them typed by
// mistake (the mistyped words), selected with the keys a user would press,
// made sure of through copies, and converted as a selection is; or, where the
// last run pasted there a moment ago (its note), what it pasted, given back as
// it was.
#pragma once

#include "lastword.h"
#include "runstate.h"

// Selects the mistyped words before the caret, and puts their conversion on
// the clipboard; true when it is there, with exactly those words selected, to
// be pasted. Otherwise nothing is converted, and whatever the keys selected is
// let go again, back to the caret where it was.
bool SelectAndConvertTheWords(Run& run, textconv::Script& script);
