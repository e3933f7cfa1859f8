// The copies the copy keys make: waiting for the application's copy, telling
// it from stale text, and counting the keys whose copy may still come late.
#pragma once

#include "clipboard.h"
#include "control.h"
#include "keys.h"
#include "platform.h"

// What the run knows of the application's copies for its keys.
struct Copies {
    // How the application's copies show: a window of its process owns the clipboard while the copy there
    // is still its. gvim's leave no owner, and carry its own format (VimClipboard2), whose number is
    // `ownerlessFormat` (0 for any other application).
    unsigned long application;
    unsigned ownerlessFormat;
    // The clipboard's sequence number as the run last left it, holding what the
    // run made it hold: the application's copies for our keys, or what was there.
    unsigned ours;
    bool seen;  // the application copied for our keys
    unsigned seenSequence;  // the clipboard's sequence number when its last copy was seen
    // Copy keys whose copy may still come, and until when: the application had
    // not taken them (three seconds from the keys), or copies in another thread
    // and had not yet (as long, where it never answered within its grace; half
    // a second more where it did). Its copies come in order.
    int unanswered;
    unsigned long long lateUntil;
    bool answeredInTime, lastInTime;
    bool stray;  // a copy came that did not fit the keys it followed: maybe the user's
    // Copies still owed to copy keys that went once more (gvim's): they come before the later keys'.
    int owedBefore;
    unsigned long long owedUntil;
    bool onceMore;  // gvim's copy keys went once more
};

// What the clipboard and the application's key state were before keys went out.
struct BeforeKeys {
    unsigned sequence;
    unsigned changes;  // the changes our window had been told of
    InsertState insert;
    unsigned long long sent;
};
BeforeKeys NoteBeforeKeys(os::HiddenWindow& ours);

// What came of the copy keys.
enum class Copy {
    Seen,      // the clipboard changed, and what it holds was placed by the application
    NotMade,   // the application took the keys and left the clipboard as it was: nothing is selected
    NoAnswer,  // neither, within `limit` ms of the keys
    Foreign,   // another program placed something on it meanwhile (a clipboard manager, a password manager)
};
// A control that copies as it takes the keys, and copied nothing although it
// has a selection, gets the keys once more.
Copy WaitForCopy(os::HiddenWindow& ours, Copies& copies, Keyboard& keys, const BeforeKeys& before,
                 const Target& target, unsigned limit);
// In gvim, copy keys that brought no copy toggle between inserting and
// replacing: where another program's copy came in their place (already kept),
// and none of gvim's follows within its grace, they go once more.
void ToggleBackInVim(os::HiddenWindow& ours, Copies& copies, Keyboard& keys, const Target& target);
// The copy the run has just read fits the keys it answers: no copy for keys
// before them is still to come.
void CopyAnswered(Copies& copies);
// ... or it does not: a copy of something else, the user's perhaps.
void CopyMisfit(Copies& copies);
// Whether what the clipboard holds now was placed by the application, as its
// copies show; and by another program than the application and us. A copy
// that leaves no owner (a program that copied and ended, or copied with the
// clipboard opened for no window) is another program's, but in gvim.
bool PlacedByTheApplication(const Copies& copies);
bool PlacedByAnother(const Copies& copies, const os::HiddenWindow& ours);
// The clipboard's sequence number as the run or our window last left it: a
// render for a program that asks changes it, and leaves the clipboard ours.
unsigned LeftAt(const Copies& copies, const os::HiddenWindow& ours);
// Closes the clipboard, noting what it holds as the run leaves it.
void LeaveClipboard(OpenedClipboard&& clipboard, Copies& copies);
