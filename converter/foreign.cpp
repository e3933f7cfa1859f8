// What another program places on the clipboard in the middle of a run.
#include "foreign.h"

BeforeKeys CopyKeys(Run& run) {
    if (os::ClipboardSequence() != LeftAt(run.copies, run.window) && PlacedByAnother(run.copies, run.window))
        KeepWhatAnotherPlaced(run);
    const BeforeKeys before = NoteBeforeKeys(run.window);
    SendCopyKeys(run.keys);
    return before;
}

void KeepWhatAnotherPlaced(Run& run) {
    // What the run offered, if anything, went with it: no paste reads it now.
    run.offer.stage = Offer::Stage::Absent;
    FreeUnrendered(run.window);
    KeepClipboard(run.kept, run.window);
    run.copies.ours = run.kept.sequence;
    run.copies.seen = false;  // no copy of the application's is on the clipboard now
    run.offer.placing = PlacingFor(run.kept);
}

Offer::Placing PlacingFor(const KeptClipboard& kept) {
    return kept.kind == KeptClipboard::Kind::Copy ? Offer::Placing::OnlyOffered : Offer::Placing::WithData;
}

bool StillOurs(const Run& run) {
    return os::ClipboardSequence() == LeftAt(run.copies, run.window) && os::ClipboardOwner() == run.window.handle;
}
