// The copies the copy keys make, early, in time and late.
#include "copies.h"

#include "bounds.h"
#include "clipboard.h"

BeforeKeys NoteBeforeKeys(os::HiddenWindow& ours) {
    return {os::ClipboardSequence(), os::ClipboardChangesHeard(ours), NoteInsert(), os::Milliseconds()};
}

namespace {

// Another program's copy came before the application has taken the copy keys:
// held off, the application's copy fails, and leaves that program's in place,
// newer than anything of the run's, to be kept.
void HoldOffTheCopy(os::HiddenWindow& ours, const BeforeKeys& before) {
    const OpenedClipboard held(ours);
    if (!held) return;
    const unsigned long long heldFrom = os::Milliseconds();
    while (!CopyKeysTaken(before.insert) && os::Milliseconds() - heldFrom < CopyWaitMilliseconds)
        os::Sleep(PollMilliseconds);
}

// When the application's thread was seen to take the copy keys, where it was.
struct KeysTaken {
    bool taken;
    unsigned long long at;
};

// Waits until the clipboard's sequence number is no longer `sequence` (Seen),
// or the keys are known to have brought no copy (NotMade), or `limit` ms have
// passed since they went out (NoAnswer).
Copy WaitForAChange(os::HiddenWindow& ours, const BeforeKeys& before, const Target& target, unsigned limit,
                    unsigned sequence, KeysTaken& keys) {
    Copy copy = Copy::Seen;
    while (copy == Copy::Seen && os::ClipboardSequence() == sequence) {
        const unsigned long long now = os::Milliseconds();
        if (target.watched && !keys.taken && CopyKeysTaken(before.insert)) keys = {true, now};
        // The copy may have come since the sequence number was read above.
        if (keys.taken && now - keys.at >= target.grace) {
            if (os::ClipboardSequence() == sequence) copy = Copy::NotMade;
        } else if (now - before.sent >= limit) {
            // A control that copies in the thread that takes the keys, and answers at once now, has taken them
            // and made no copy, though its input state never showed it (Wine does not always give a new
            // thread's input state the toggle that the system has for Insert).
            const bool answered = CopiesAsItTakesKeys(target) && os::AnswersAtOnce(target.focus.window) &&
                                  os::ClipboardSequence() == sequence;
            copy = answered ? Copy::NotMade : Copy::NoAnswer;
        } else {
            // Nothing tells when the keys are taken: until they are, the input state is looked at every millisecond.
            const unsigned long long until = keys.taken ? keys.at + target.grace : before.sent + limit;
            os::Wait(ours, target.watched && !keys.taken ? PollMilliseconds : static_cast<unsigned>(until - now));
        }
    }
    return copy;
}

// Untaken keys may yet be answered; so may taken ones, by a program that
// copies in another thread, until it has shown that it answers within the
// grace. A copy where none may still come is the answer to these keys.
// (Another program's copy answers nothing: the application's may still come.)
void NoteWhatIsOwed(Copies& copies, Copy copy, const BeforeKeys& before, const Target& target,
                    const KeysTaken& keys) {
    copies.lastInTime = copy == Copy::Seen && (!keys.taken || os::Milliseconds() - keys.at <= target.grace);
    if (!copies.unanswered && copies.lastInTime) copies.answeredInTime = true;
    const bool owed = copy == Copy::NoAnswer || (copy == Copy::NotMade && target.grace > 0) ||
                      (copy == Copy::Foreign && (!keys.taken || target.grace > 0));
    if (owed) {
        const unsigned long long until = copy == Copy::NotMade && copies.answeredInTime
                                             ? os::Milliseconds() + LateCopyQuietMilliseconds
                                             : before.sent + LateCopyMilliseconds;
        if (until > copies.lateUntil) copies.lateUntil = until;
        ++copies.unanswered;
    }
}

// The application answers the copy keys on its own schedule. Waiting for the
// clipboard to change is what tells a copy from stale text: nothing selected,
// or an application too slow, leaves the sequence number as it was. Where the
// application's input state is shared, a copy that is not coming is told
// sooner: its thread has taken the keys from its queue, and the clipboard has
// not changed for the grace its kind of program needs after that.
Copy WaitForCopyOnce(os::HiddenWindow& ours, Copies& copies, const BeforeKeys& before, const Target& target,
                     unsigned limit) {
    KeysTaken keys = {false, 0};
    unsigned sequence = before.sequence;
    // A copy that keys sent before these were owed comes first: one that comes
    // while such may still come is these keys' only where none follows it.
    bool owedCame = false;
    Copy copy = WaitForAChange(ours, before, target, limit, sequence, keys);
    while (copy == Copy::Seen && copies.owedBefore > 0 && os::Milliseconds() < copies.owedUntil &&
           !PlacedByAnother(copies, ours)) {
        --copies.owedBefore;
        owedCame = true;
        sequence = os::ClipboardSequence();
        copy = WaitForAChange(ours, before, target, limit, sequence, keys);
    }
    if (owedCame && copy != Copy::Seen) copy = Copy::Seen;
    if (copy == Copy::Seen && PlacedByAnother(copies, ours)) copy = Copy::Foreign;
    // gvim copies once for the keys, leaving no owner, as another gvim does: where more changes came, the
    // last may be that one's.
    if (copy == Copy::Seen && !owedCame && target.kind == Control::Vim &&
        os::ClipboardChangesHeard(ours) - before.changes > 1)
        copy = Copy::Foreign;
    if (copy == Copy::Foreign && target.watched && !CopyKeysTaken(before.insert)) HoldOffTheCopy(ours, before);
    NoteWhatIsOwed(copies, copy, before, target, keys);
    if (copy == Copy::Seen) copies.seenSequence = os::ClipboardSequence();
    copies.seen = copies.seen || copy == Copy::Seen;
    return copy;
}

}  // namespace

// A control that copies as it takes the keys, and copied nothing although it
// has a selection, found the clipboard held by another program for a moment
// (a monitor reading the copy before; Scintilla tries for an eighth of a
// second): the copy keys go once more, once that program has let go of it.
//
// In gvim, Ctrl+Insert with nothing selected is Insert: it toggles between
// inserting and replacing (in Insert, Replace and Command-line mode), and the
// next key typed would overwrite. Where the copy keys brought no copy there,
// they go once more, which toggles it back. (In plain gvim's Normal mode the
// first press starts inserting and a second would start replacing: harm
// either way, which nothing seen from outside can tell apart.)
Copy WaitForCopy(os::HiddenWindow& ours, Copies& copies, Keyboard& keys, const BeforeKeys& before,
                 const Target& target, unsigned limit) {
    const Copy copy = WaitForCopyOnce(ours, copies, before, target, limit);
    const bool vim = target.kind == Control::Vim;
    if (copy != Copy::NotMade || (!vim && ControlSelection(target) != Selected::Yes) ||
        os::FocusedControl() != target.focus)
        return copy;
    WaitForTheClipboardToRest(ours);
    // (The user may have gone to another window meanwhile: the keys would copy there.)
    if (os::FocusedControl() != target.focus) return copy;
    // (The program that held it may have had it open to place something of its own: that is newer than
    // anything of the run's, to be kept, not copied over. In gvim the change may be its own copy, come
    // late: it is owed, and no key goes.)
    if (os::ClipboardSequence() != before.sequence) {
        if (PlacedByAnother(copies, ours)) return Copy::Foreign;
        if (vim) return copy;
    }
    // (gvim's copy of a selection may yet come of the first keys, later than its grace: it comes first.)
    if (vim) {
        ++copies.owedBefore;
        copies.owedUntil = os::Milliseconds() + LateCopyQuietMilliseconds;
    }
    copies.onceMore = true;
    const BeforeKeys again = NoteBeforeKeys(ours);
    SendCopyKeys(keys);
    return WaitForCopyOnce(ours, copies, again, target, limit);
}

// (A change within the grace is gvim's copy of a selection, which toggles nothing, or yet another program's,
// which the keys would not copy over. gvim's copy may have come before the other program's, unseen: then
// these keys copy again.)
void ToggleBackInVim(os::HiddenWindow& ours, Copies& copies, Keyboard& keys, const Target& target) {
    if (target.kind != Control::Vim || copies.onceMore) return;
    const unsigned sequence = os::ClipboardSequence();
    const unsigned long long from = os::Milliseconds();
    for (unsigned long long now = from; os::ClipboardSequence() == sequence && now - from < target.grace;
         now = os::Milliseconds())
        os::Wait(ours, static_cast<unsigned>(target.grace - (now - from)));
    if (os::ClipboardSequence() != sequence || os::FocusedControl() != target.focus) return;
    copies.onceMore = true;
    const BeforeKeys again = NoteBeforeKeys(ours);
    SendCopyKeys(keys);
    // (gvim's copy for them replaced what the other program placed: that goes back in the end in its place.)
    if (WaitForCopyOnce(ours, copies, again, target, CopyWaitMilliseconds) == Copy::Seen)
        copies.ours = os::ClipboardSequence();
}

void CopyMisfit(Copies& copies) { copies.stray = true; }

// Edit, rich edit and Scintilla controls copy from a window of their own
// process (their own, or the OLE clipboard's window there), and so do the
// other programs that copy for the keys: only gvim copies with no owner. So
// whose copy it is says whether what it holds can be the selection's: another
// program's, though it came just after the keys, is never converted or pasted.
// (A window that has gone is of no process.)
namespace {

bool PlacedByTheApplication(const Copies& copies, os::Window owner) {
    if (!owner) return copies.ownerlessFormat && os::HasClipboardFormat(copies.ownerlessFormat);
    const unsigned long process = os::WindowProcess(owner);
    return process && process == copies.application;
}

}  // namespace

bool PlacedByTheApplication(const Copies& copies) { return PlacedByTheApplication(copies, os::ClipboardOwner()); }

// (The owner asked once: each question is a call to the system.)
bool PlacedByAnother(const Copies& copies, const os::HiddenWindow& ours) {
    const os::Window owner = os::ClipboardOwner();
    return owner != ours.handle && !PlacedByTheApplication(copies, owner);
}

// (Sequence numbers only grow: the later of the two is the one the clipboard was last left at.)
unsigned LeftAt(const Copies& copies, const os::HiddenWindow& ours) {
    const bool renderedSince = ours.requests && static_cast<int>(ours.sequence - copies.ours) > 0;
    return renderedSince ? ours.sequence : copies.ours;
}

void CopyAnswered(Copies& copies) {
    copies.unanswered = 0;
    copies.lateUntil = 0;
    copies.answeredInTime = copies.answeredInTime || copies.lastInTime;
}

void LeaveClipboard(OpenedClipboard&& clipboard, Copies& copies) {
    clipboard.Close();
    copies.ours = os::ClipboardSequence();
}
