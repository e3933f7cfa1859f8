// The word before the caret, when nothing is selected: selected with the keys a
// user would press, made sure of through copies, and converted as a selection is.
#pragma once

#include "lastword.h"
#include "state.h"

// Selects the word just typed before the caret, and puts its conversion on the
// clipboard; true when it is there, with exactly the word selected, to be
// pasted. Otherwise nothing is converted, and whatever the keys selected is
// let go again, back to the caret where it was.
bool SelectAndConvertLastWord(Run& run, bool invertCase, textconv::Script& script);
