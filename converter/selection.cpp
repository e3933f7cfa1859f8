// What the keys selected before the caret, read from the copies after them.
#include "selection.h"

#include <utility>

#include "copymarks.h"
#include "foreign.h"
#include "lastword.h"

namespace {

// Whether the text, `length` units, and what the selection ends with agree as
// far as both go: the one ends with the other.
bool EndsAlike(const Selection& s, const char16_t* text, std::size_t length) {
    const std::size_t kept = Kept(s), shared = length < kept ? length : kept;
    for (std::size_t i = 1; i <= shared; ++i)
        if (text[length - i] != s.end[kept - i]) return false;
    return true;
}

// Whether the text starts as what is selected after the caret's place does, and is shorter.
bool ShorterAfter(const Selection& s, const char16_t* text, std::size_t length) {
    if (length >= s.afterLength) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != s.after[i]) return false;
    return true;
}

bool Fits(const Selection& s, Change change, const char16_t* text, std::size_t length) {
    if (text && change == Change::LessAfter) return ShorterAfter(s, text, length);
    if (!text || !EndsAlike(s, text, length)) return false;
    switch (change) {
        case Change::OneMore:
            return length == s.length || (length > s.length && textconv::IsOneStep(text, length - s.length));
        case Change::More:
            return length >= s.length;
        case Change::Less:
            return length < s.length || !s.exact;
        case Change::ToLineEnd:  // still before the caret's place (the end of a line as the program wraps it)
            return length <= s.length;
        case Change::LessAfter:
            break;
    }
    return false;
}

// What a copy shows where none came of the keys, or another program's came.
Shown NoCopyShown(Run& run, Copy copy, Selection& selected) {
    // (A control that says it has a selection, though its copy failed once more, after copies in the search
    // showed what was selected: what the keys did is not known.)
    if (copy == Copy::NotMade && selected.length && ControlSelection(run.target) == Selected::Yes) {
        selected.exact = false;
        return Shown::Unread;
    }
    if (copy == Copy::NotMade) return Shown::Nothing;
    if (copy == Copy::NoAnswer) return Shown::Misfit;
    // Another program's: what the keys did is not known now, only that at least what the copies before
    // showed is selected.
    KeepWhatAnotherPlaced(run);
    selected.exact = false;
    return Shown::Foreign;
}

// Notes what a copy that fits, or that shows what stands past the caret's place, holds.
void NoteTheCopy(Selection& selected, Change change, const char16_t* text, std::size_t length, bool beyond) {
    if (beyond) {
        selected.afterLength = length;
        for (std::size_t i = 0; i < length; ++i) selected.after[i] = text[i];
    } else if (change == Change::LessAfter) {
        selected.afterLength = length;
    } else {
        selected.length = length;
        selected.sureSteps = textconv::SureSteps(text, length, 0);
        selected.exact = true;
        const std::size_t kept = Kept(selected);
        for (std::size_t i = 0; i < kept; ++i) selected.end[i] = text[length - kept + i];
    }
}

// Reads the copy on the open clipboard into `selected` where it fits the keys,
// `changes` the clipboard's changes since they went out; the clipboard stays
// open where it fits them (Fits) or shows what stands past the caret's place (Beyond).
Shown ReadTheCopy(Run& run, unsigned changes, Change change, Selection& selected, OpenedClipboard& clipboard) {
    const CopyMarks marks = ReadCopyMarks(clipboard);
    if (marks.wholeLine) {
        LeaveClipboard(std::move(clipboard), run.copies);
        return Shown::Nothing;
    }
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    const std::size_t length = text ? copied.length : 0;
    const bool plain = text && !marks.several && !marks.columns;
    if (!selected.firstChanges) selected.firstChanges = changes;
    // (A control that copies as it takes the keys has no late copy: fewer changes are only a held clipboard's,
    // whose holder may have let go by now, or have opened it for no window of its own, and not show.)
    const bool counted = changes >= selected.firstChanges || CopiesAsItTakesKeys(run.target);
    const bool fits = plain && counted && Fits(selected, change, text, length);
    // Past the caret's place, the copy shows what stands after it, up to the line's end.
    const bool beyond = !fits && plain && counted && change == Change::ToLineEnd && length && length <= WordRoom;
    if (fits || beyond) {
        NoteTheCopy(selected, change, text, length, beyond);
        CopyAnswered(run.copies);
    }
    if (text) os::UnlockClipboardText(copied);
    if (fits || beyond) return beyond ? Shown::Beyond : Shown::Fits;
    CopyMisfit(run.copies);
    LeaveClipboard(std::move(clipboard), run.copies);
    return Shown::Misfit;
}

}  // namespace

// Waits for the copy the keys sent since `before` end with, and reads it into
// `selected` where it fits them, leaving the clipboard open in `clipboard`. A
// copy that comes, while the application had a selection of its own that it
// copied late, is told by its size: each step of ours is answered by as many
// changes of the clipboard as the first was. One that came while another
// program had the clipboard open (a monitor reading the copy before) may be set
// into it with fewer (Wine's edit control sets its text so, where Windows fails
// the copy): from a control that copies as it takes the keys, that is the copy
// all the same.
Shown CopyAfterKeys(Run& run, const BeforeKeys& before, Change change, Selection& selected,
                    OpenedClipboard& clipboard) {
    const Target& target = run.target;
    const Copy copy = WaitForCopy(run.window, run.copies, run.keys, before, target, LateCopyMilliseconds);
    if (os::FocusedControl() != target.focus) return Shown::Elsewhere;
    if (copy != Copy::Seen) return NoCopyShown(run, copy, selected);
    const bool late = os::Milliseconds() - before.sent > CopyWaitMilliseconds;
    clipboard = OpenClipboardPatiently(run.window);
    if (!clipboard) {
        selected.exact = false;
        return Shown::Unread;
    }
    // Another program may have placed something since the copy was seen (it had to wait for the clipboard).
    if (os::ClipboardSequence() != run.copies.seenSequence && PlacedByAnother(run.copies, run.window)) {
        clipboard.Close();
        KeepWhatAnotherPlaced(run);
        selected.exact = false;
        return Shown::Foreign;
    }
    const Shown shown = ReadTheCopy(run, os::ClipboardSequence() - before.sequence, change, selected, clipboard);
    return shown == Shown::Fits && late ? Shown::FitsLate : shown;
}
bool CaretMoved(const Target& target) {
    const os::KeyboardFocus now = os::FocusedControl();
    return now.caretX != target.focus.caretX || now.caretY != target.focus.caretY;
}
