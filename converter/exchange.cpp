// The end of a run's exchange with the clipboard.
#include "exchange.h"

#include "clipboard.h"
#include "run.h"

namespace {

// Puts the kept copy back, where the clipboard holds only what the run made it
// hold since: what the user or another program copied meanwhile stays.
void PutBack(Run& run) {
    const Copies& copies = run.copies;
    Offer& offer = run.offer;
    if (!copies.seen && copies.ours == run.kept.sequence) return;  // the user's copy is there still
    if (!OpenClipboardPatiently(offer.owner)) return RenderRest(offer);
    // Ours, or (where it could not be read) the application's copy for our keys, as it made it: not once
    // the user has pressed a key or a button since, who may have copied something new in that application.
    const os::Window owner = os::ClipboardOwner();
    const bool pressed = !offer.offered && UserPressedSince(run.keys);
    const bool ours = offer.offered ? os::ClipboardSequence() == copies.ours && owner == offer.owner
                                    : !(copies.stray && pressed) &&
                                          (os::ClipboardSequence() == copies.ours ||
                                           (copies.seen && os::WindowProcess(owner) == copies.application && !pressed));
    if (!ours) {
        os::CloseClipboard();
        return RenderRest(offer);
    }
    RestoreKept(run.kept);
    os::CloseClipboard();
    FreeUnrendered(offer);
}

}  // namespace

void KeepWhatAnotherPlaced(Run& run) {
    KeepClipboard(run.kept, run.offer.owner);
    run.copies.ours = run.kept.sequence;
    run.copies.seen = false;  // no copy of the application's is on the clipboard now
    run.offer.delayed = run.kept.kind == KeptClipboard::Kind::Copy;
}

bool StillOurs(const Run& run) {
    return os::ClipboardSequence() == run.copies.ours && os::ClipboardOwner() == run.offer.owner;
}

void FinishExchange(Run& run) {
    Offer& offer = run.offer;
    PasteOnceMoreWhereUndone(offer, run.keys, run.target);
    const unsigned long long sent = os::Milliseconds();
    const bool kept = run.kept.kind == KeptClipboard::Kind::Copy;
    if (kept && offer.offered && offer.pasteSent) {
        // The converted text stays where the paste does not read it in time (a program that ignores
        // Shift+Insert, or a very slow one), or where another program read it first and the paste's read
        // cannot be told: a late paste must never get the old clipboard in place of it.
        while (ReadOfThePaste(offer, run.target) == PasteRead::Waiting && os::Milliseconds() - sent < PasteReadMilliseconds)
            os::Sleep(WaitStepMilliseconds);
        if (ReadOfThePaste(offer, run.target) == PasteRead::Done) {
            PutBack(run);
        } else {
            RenderRest(offer);
        }
    } else if (kept && !offer.offered) {
        // Nothing placed: the application's copies for our keys, if any, make way, a late one too.
        WaitForLateCopies(run.copies, run.keys, offer.owner);
        PutBack(run);
    } else {
        RenderRest(offer);  // the focus moved: the converted text waits, to be pasted by hand
    }
    // The run lives on until the application has taken the paste keys: once
    // the run lets go of its input, Wine gives that thread the system's key
    // state of the moment, with Shift up again, and an Insert not yet handled
    // would not paste.
    while (offer.pasteSent && run.target.watched && !PasteKeysTaken(offer.pasteKeys) &&
           os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Sleep(WaitStepMilliseconds);
    ForgetKept(run.kept);
}
