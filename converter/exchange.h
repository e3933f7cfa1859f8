// How a run exchanges the clipboard with others around the application's
// copies, and how it ends the exchange: the paste's read waited for, late
// copies waited for, and the user's copy put back.
#pragma once

#include "copies.h"
#include "state.h"

// The copy keys. What another program placed on the clipboard since the run
// last left it (a clipboard manager that got in just after the user's copy was
// kept, or as the run let go) is kept first, before the application's copy
// replaces it.
BeforeKeys CopyKeys(Run& run);

// Another program placed something on the clipboard in the middle of the run
// (a clipboard manager, a password manager clearing what it had copied): it is
// newer than anything of ours, and it is what goes back in the end, in place
// of what the user had copied before the run.
void KeepWhatAnotherPlaced(Run& run);

// How the converted text is to be placed: only offered where the user's copy
// is kept, to go back once the paste has read it.
Offer::Placing PlacingFor(const KeptClipboard& kept);

// Whether the clipboard still holds what the run placed there, as it left it.
bool StillOurs(const Run& run);

// Whether the paste keys have done their work, so that the caret stands after
// what they pasted: the application has handled them (where that can be seen),
// or its read of the converted text was seen.
bool PasteDone(Run& run);

// Once the paste has read the converted text, the kept copy goes back; where
// nothing was converted, it goes back in place of the application's copies.
// Where the paste went nowhere, or its read could not be seen, the converted
// text stays. The run goes on until the application has taken the paste keys.
void FinishExchange(Run& run);
