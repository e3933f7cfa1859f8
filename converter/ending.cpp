// The end of a run's exchange with the clipboard.
#include "ending.h"

#include "bounds.h"
#include "clipboard.h"
#include "foreign.h"
#include "paste.h"

namespace {

// Waits as os::Wait does, and notes a new press: another run that asks for the
// guard while no key that was down when this run began has stayed down since
// (the repeats of a hotkey held down are no new press). Until such keys are let
// go, they are looked at every millisecond.
void WaitNotingANewPress(Run& run, unsigned milliseconds) {
    const bool held = KeysHeldSinceStart(run.keys);
    const os::Woken woken = os::Wait(run.window, held ? PollMilliseconds : milliseconds, &run.guard);
    run.letsNextGo = run.letsNextGo || (woken == os::Woken::NextRun && !KeysHeldSinceStart(run.keys));
}

// Copy keys that the application had not answered when the run last looked
// may still be: it copies once it gets to them, or in another thread. The run
// waits for those copies, within a bound, and takes them for its own, to make
// way for the kept copy too, and so that no later run takes one for its own.
// Copies that come together show as one change: once one has come, the rest
// are given half a second more. A copy from another program, or once the user
// has pressed a key or a button, is left alone, and so is whatever comes after
// it: the user may be copying. A new press waits until the copies are in, or
// their time is up: the user's copy is this run's alone to put back, and a
// late copy that came once the run had gone would take its place.
void WaitForLateCopies(Run& run) {
    Copies& copies = run.copies;
    while (copies.unanswered > 0 && os::Milliseconds() < copies.lateUntil && !UserPressedSince(run.keys)) {
        if (os::ClipboardSequence() == LeftAt(copies, run.window)) {
            WaitNotingANewPress(run, static_cast<unsigned>(copies.lateUntil - os::Milliseconds()));
            continue;
        }
        // Noted once the application has made it and let go of the clipboard.
        bool theirs = false;
        if (const OpenedClipboard clipboard = OpenClipboardPatiently(run.window)) {
            theirs = PlacedByTheApplication(copies) && !UserPressedSince(run.keys);
            if (theirs) copies.ours = os::ClipboardSequence();
        }
        if (!theirs) break;
        --copies.unanswered;
        const unsigned long long quiet = os::Milliseconds() + LateCopyQuietMilliseconds;
        if (quiet < copies.lateUntil) copies.lateUntil = quiet;
    }
    // A new press goes once nothing is owed any more; where copies may still come, it converts nothing.
    run.letsNextGo = run.letsNextGo && !(copies.unanswered > 0 && os::Milliseconds() < copies.lateUntil);
}

// Puts the kept copy back, where the clipboard holds only what the run made it
// hold since: what the user or another program copied meanwhile stays.
void PutBack(Run& run) {
    const Copies& copies = run.copies;
    Offer& offer = run.offer;
    const unsigned left = LeftAt(copies, run.window);
    if (!copies.seen && left == run.kept.sequence) return;  // the user's copy is there still
    OpenedClipboard clipboard = OpenClipboardPatiently(run.window);
    if (!clipboard) return RenderRest(run.window);
    // Ours, or (where it could not be read) the application's copy for our keys, as it made it: not once
    // the user has pressed a key or a button since, who may have copied something new in that application.
    const bool pressed = !TextOffered(offer) && UserPressedSince(run.keys);
    const bool ours = TextOffered(offer)
                          ? os::ClipboardSequence() == left && os::ClipboardOwner() == run.window.handle
                          : !(copies.stray && pressed) &&
                                (os::ClipboardSequence() == left ||
                                 (copies.seen && PlacedByTheApplication(copies) && !pressed));
    if (!ours) {
        clipboard.Close();
        return RenderRest(run.window);
    }
    RestoreKept(run.kept, clipboard);
    clipboard.Close();
    FreeUnrendered(run.window);
}

// gvim reads its paste twice, with the clipboard opened for no window (its
// paste asks whether the clipboard holds text, then pastes it): the first read
// asks our window to render the text, the second takes it as rendered, and
// nothing marks the end. Put back between them, the user's copy is what gvim
// pastes: it goes back once the clipboard has rested, no render asked for and
// no change, for a while.
void LetTheSecondReadCome(Run& run) {
    const unsigned long long read = os::Milliseconds();
    while (run.offer.readsAfterKeys && os::Wait(run.window, VimPasteRestMilliseconds) != os::Woken::Time &&
           os::Milliseconds() - read < PasteReadMilliseconds) {
    }
}

}  // namespace

bool PasteDone(Run& run) {
    Offer& offer = run.offer;
    if (!run.target.watched)
        return FirstRead(offer, run.window) == Offer::Read::ByPaste || offer.placing == Offer::Placing::WithData;
    return WaitForPasteKeysHandled(offer);
}

void FinishExchange(Run& run) {
    Offer& offer = run.offer;
    if (PasteOnceMoreWhereUndone(offer, run.window, run.keys, run.target) == PasteAgain::Taken) {
        // Nothing was pasted: what that program placed is kept, to stay in the end, and the words the run
        // selected are let go, the caret back at their end (where the control counts as its keys step).
        ForgetPaste(offer, run.window);
        KeepWhatAnotherPlaced(run);
        if (offer.over == Offer::Over::TheWords && run.target.kind != Control::Scintilla && offer.pastedOver.known)
            SendShiftRights(run.keys, static_cast<std::size_t>(offer.pastedOver.end - offer.pastedOver.start));
    }
    const unsigned long long sent = os::Milliseconds();
    const bool kept = run.kept.kind == KeptClipboard::Kind::Copy;
    if (kept && TextOffered(offer) && PasteSent(offer)) {
        // The converted text stays where the paste does not read it in time (a program that ignores
        // Shift+Insert, or a very slow one), or where another program read it first and the paste's read
        // cannot be told: a late paste must never get the old clipboard in place of it.
        // (An edit control's read that another program's hid is told by its key state, which nothing sends.)
        // A new press meanwhile waits: the paste may still come, and the text it would copy is the old one.
        for (PasteRead read; (read = ReadOfThePaste(offer, run.window, run.target)) == PasteRead::Waiting &&
                             os::Milliseconds() - sent < PasteReadMilliseconds;) {
            const unsigned left = static_cast<unsigned>(PasteReadMilliseconds - (os::Milliseconds() - sent));
            os::Wait(run.window, FirstRead(offer, run.window) == Offer::Read::Not ? left : PollMilliseconds);
        }
        if (ReadOfThePaste(offer, run.window, run.target) == PasteRead::Done) {
            LetTheSecondReadCome(run);
            PutBack(run);
        } else {
            RenderRest(run.window);
        }
    } else if (!TextOffered(offer) && !PasteSent(offer)) {
        // Nothing pasted: the application's copies for our keys, if any, make way for the kept copy, a late
        // one too; with nothing kept, they are waited for all the same, for no later run to take one.
        WaitForLateCopies(run);
        if (kept) PutBack(run);
    } else {
        RenderRest(run.window);  // the focus moved: the converted text waits, to be pasted by hand
    }
    // The run lives on until the application has taken the paste keys: once
    // the run lets go of its input, Wine gives that thread the system's key
    // state of the moment, with Shift up again, and an Insert not yet handled
    // would not paste.
    while (PasteSent(offer) && run.target.watched && !PasteKeysTaken(offer.pasteKeys) &&
           os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Sleep(PollMilliseconds);
    ForgetKept(run.kept);
}
