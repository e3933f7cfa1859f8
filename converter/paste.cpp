// The paste of the converted text, and who read it.
#include "paste.h"

#include "bounds.h"

namespace {

// The first request tells who read: the paste only where it is the
// application the paste went to, and only once that has taken the paste keys;
// or, where the reader opened the clipboard with no window of its own (some
// editors do), while the application handles the keys; in gvim, which takes
// them all before it reads so, at any time after. Any other read first is
// another program's (a monitor's), or one that cannot be told. It is judged by
// the paste as it stood then: before what is noted of the paste changes, and
// whenever the read is asked for.
void JudgeFirstRead(Offer& offer, os::HiddenWindow& ours) {
    if (offer.read != Offer::Read::Not || !ours.requests) return;
    const os::RenderRequest& first = ours.first;
    const bool taken = PasteSent(offer) && PasteKeysTakenAt(offer.pasteKeys, first);
    const bool windowlessCounts = offer.readsAfterKeys || !PasteKeysHandledAt(offer.pasteKeys, first);
    const bool paste = taken && (first.opener == offer.pasteProcess || (!first.opener && windowlessCounts));
    offer.read = paste ? Offer::Read::ByPaste : Offer::Read::ByOther;
}

}  // namespace

Offer::Read FirstRead(Offer& offer, os::HiddenWindow& ours) {
    JudgeFirstRead(offer, ours);
    return offer.read;
}

// Another program's read first (a monitor's) hides the paste's, which then
// finds the text rendered and asks for nothing. An edit, rich edit or
// Scintilla control reads as it handles the paste keys: once it has, it has
// read. Elsewhere the paste's read can no longer be told.
PasteRead ReadOfThePaste(Offer& offer, os::HiddenWindow& ours, const Target& target) {
    const Offer::Read read = FirstRead(offer, ours);
    if (read == Offer::Read::ByPaste) return PasteRead::Done;
    if (read == Offer::Read::Not) return PasteRead::Waiting;
    if (!target.watched || !CopiesAsItTakesKeys(target)) return PasteRead::Unseen;
    return PasteKeysHandled(offer.pasteKeys) ? PasteRead::Done : PasteRead::Waiting;
}

// A program that reads every change at once, marked or not (a clipboard
// monitor that ignores the mark), holds the clipboard open while the converted
// text is rendered for it; the application's paste, finding it taken, would
// paste nothing. Such a reader is given a moment to come, and answered, first.
namespace {

void GiveEarlyReadersTheirMoment(const Offer& offer) {
    if (!TextOffered(offer)) return;
    const unsigned long long start = os::Milliseconds();
    os::Sleep(EarlyReaderMilliseconds);
    while (os::ClipboardOpenerProcess() && os::Milliseconds() - start < EarlyReadWaitMilliseconds)
        os::Sleep(PollMilliseconds);
}

}  // namespace

void LetEarlyReadersRead(Offer& offer) {
    if (offer.stage != Offer::Stage::Placed) return;
    if (TextOffered(offer)) offer.stage = Offer::Stage::ReadersLetIn;
    GiveEarlyReadersTheirMoment(offer);
}

void NotePaste(Offer& offer, os::HiddenWindow& ours, const Target& target, unsigned long application) {
    JudgeFirstRead(offer, ours);
    offer.pasteProcess = application;
    offer.readsAfterKeys = target.kind == Control::Vim;
    offer.pastedOver = target.watched ? AskSelectionEnds(target) : SelectionEnds{0, 0, false};
    offer.pasteKeys = NoteInsert();
    offer.stage = Offer::Stage::PasteSent;
}

void ForgetPaste(Offer& offer, os::HiddenWindow& ours) {
    JudgeFirstRead(offer, ours);
    offer.stage = Offer::Stage::Placed;
}

bool WaitForPasteKeysHandled(const Offer& offer) {
    const unsigned long long sent = os::Milliseconds();
    while (!PasteKeysHandled(offer.pasteKeys) && os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Sleep(PollMilliseconds);
    return PasteKeysHandled(offer.pasteKeys);
}

namespace {

// Whether a window of the application's own read the converted text first, once it had taken the paste keys.
bool ReadByItsWindow(Offer& offer, os::HiddenWindow& ours) {
    return FirstRead(offer, ours) == Offer::Read::ByPaste && ours.first.opener == offer.pasteProcess;
}

}  // namespace

// An edit, rich edit or Scintilla control pastes as it handles the paste keys,
// and opens the clipboard for it once (Scintilla for an eighth of a second):
// where another program had it open just then (a monitor reading at once),
// nothing is pasted, and the selection stands as it was. The control says so
// once it has handled the keys; they go once more. (A selection that is not
// the same one, as an edit box's completion selects after a paste, is no
// paste undone.) Where the control's own window has read the converted text,
// its paste found the clipboard free: nothing is undone, and the wait ends as
// the read is answered (a request wakes os::Wait), not when the control is done
// with the keys that follow; it lets go of the clipboard before its thread
// answers again. (A read for no window may have been a monitor's, whose open
// clipboard failed the paste: that is told once the control has handled the keys.)
PasteAgain PasteOnceMoreWhereUndone(Offer& offer, os::HiddenWindow& ours, Keyboard& keys, const Target& target) {
    if (!PasteSent(offer) || !target.watched || !CopiesAsItTakesKeys(target)) return PasteAgain::NotNeeded;
    const unsigned long long sent = os::Milliseconds();
    while (!ReadByItsWindow(offer, ours) && !PasteKeysHandled(offer.pasteKeys) &&
           os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Wait(ours, PollMilliseconds);
    if (ReadByItsWindow(offer, ours)) {
        os::AnswersAtOnce(target.focus.window);
        return PasteAgain::NotNeeded;
    }
    if (!PasteKeysHandled(offer.pasteKeys)) return PasteAgain::NotNeeded;
    // (A rich edit control past 65535 characters tells only whether anything is selected.)
    const SelectionEnds now = AskSelectionEnds(target), before = offer.pastedOver;
    const bool same = now.known && before.known
                          ? now.start != now.end && now.start == before.start && now.end == before.end
                          : target.kind == Control::RichEdit && ControlSelection(target) == Selected::Yes;
    if (!same || os::FocusedControl() != target.focus) return PasteAgain::NotNeeded;
    GiveEarlyReadersTheirMoment(offer);  // once more, for the keys once more
    // The program that had the clipboard may have placed something of its own (emptying it made that
    // program its owner): the keys would paste that. A reader's renders and the formats made from ours for
    // it change the sequence number, and leave the clipboard ours.
    if (os::ClipboardOwner() != ours.handle) return PasteAgain::Taken;
    JudgeFirstRead(offer, ours);
    offer.pasteKeys = NoteInsert();
    SendPasteKeys(keys);
    WaitForPasteKeysHandled(offer);
    return PasteAgain::Sent;
}
