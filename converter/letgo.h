// Letting go of a selection of ours, the caret back where it stood: keys as far
// as is sure to be needed, then a copy to see what is still selected, until
// none comes; a long one at the line's end.
#pragma once

#include "runstate.h"
#include "selection.h"

// Lets go of what the keys selected, back to the caret where it was. Where
// what is selected can no longer be told, Right lets it go.
void PutCaretBack(Run& run, Selection& selected);
