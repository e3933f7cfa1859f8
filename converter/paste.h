// The paste of the converted text: early readers let in before its keys, the
// keys noted, who read the text first, and the keys once more where the paste
// found the clipboard taken.
#pragma once

#include "control.h"
#include "keys.h"
#include "offer.h"
#include "platform.h"

// What is known of the paste's read of the converted text.
enum class PasteRead {
    Waiting,  // not yet
    Done,     // it has read it
    Unseen,   // another program read it first, and the paste's read cannot be told
};
PasteRead ReadOfThePaste(Offer& offer, os::HiddenWindow& ours, const Target& target);
// Who read the converted text first, as far as is known now.
Offer::Read FirstRead(Offer& offer, os::HiddenWindow& ours);

// Before the paste keys: a program that reads the converted text at once (a
// clipboard monitor) has its read first (once for the paste keys).
void LetEarlyReadersRead(Offer& offer);
// Notes that the paste keys go out now, to the application of `target`, whose process is `application`.
void NotePaste(Offer& offer, os::HiddenWindow& ours, const Target& target, unsigned long application);
// Notes that the paste keys went nowhere after all: nothing was pasted.
void ForgetPaste(Offer& offer, os::HiddenWindow& ours);
// Waits, a while at most, until the application whose input is shared has
// handled the paste keys (Shift is up again after their Insert); whether it has.
bool WaitForPasteKeysHandled(const Offer& offer);
// An edit, rich edit or Scintilla control whose paste found the clipboard
// taken, and still has the very selection it had, gets the paste keys once more,
// unless the program that had it placed something of its own meanwhile.
enum class PasteAgain {
    NotNeeded,  // the paste read, or cannot be told to have failed
    Sent,       // the paste keys went once more
    Taken,      // the clipboard is no longer what the run placed: nothing is pasted
};
PasteAgain PasteOnceMoreWhereUndone(Offer& offer, os::HiddenWindow& ours, Keyboard& keys, const Target& target);
