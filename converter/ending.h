// How a run ends its exchange with the clipboard: the paste's read waited
// for, the copies that come late waited for, and the user's copy put back.
#pragma once

#include "runstate.h"

// Whether the paste keys have done their work, so that the caret stands after
// what they pasted: the application has handled them (where that can be seen),
// or its read of the converted text was seen.
bool PasteDone(Run& run);

// Once the paste has read the converted text, the kept copy goes back; where
// nothing was converted, it goes back in place of the application's copies,
// once those that may come late are in (a new press meanwhile waits for them).
// Where the paste went nowhere, or its read could not be seen, the converted
// text stays. The run goes on until the application has taken the paste keys.
void FinishExchange(Run& run);
