// Another program's copy in the middle of a run (a clipboard manager, a
// password manager clearing its entry): newer than anything of the run's, it
// is kept in place of the user's copy, to go back in the end, and it is never
// converted or pasted. The copy keys and the paste look for it first.
#pragma once

#include "copies.h"
#include "kept.h"
#include "offer.h"
#include "runstate.h"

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
