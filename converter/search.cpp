// The word before the caret: taken in with the keys, made sure of through
// copies, converted as a selection, or let go again.
#include "search.h"

#include "clipboard.h"
#include "exchange.h"
#include "run.h"

namespace {

// What the keys have selected before the caret, as the copies showed it: the
// selection runs from where the caret was (its anchor) back to where the keys
// took its moving end.
struct Selection {
    char16_t end[WordRoom];  // its last units, up to WordRoom of them: all of it, where it is a word
    std::size_t length;      // in units
    std::size_t sureSteps;   // Shift+Right presses sure to be needed to let it go
    bool exact;              // the last copy showed it; otherwise it is at least this, and more before it
    unsigned firstChanges;   // how much the clipboard's sequence number moved with the first copy
    // Where Shift+End took the moving end past where the caret was: what is
    // selected of the line after it, up to WordRoom units.
    char16_t after[WordRoom];
    std::size_t afterLength;
};

std::size_t Kept(const Selection& s) { return s.length < WordRoom ? s.length : WordRoom; }

// What the keys just sent were to do to the selection.
enum class Change {
    OneMore,  // take in one more character (or none, at the start of the text)
    More,     // take in more, or none
    Less,     // let go of some of it
    // Shift+End: the moving end to the line's end, where the caret was, or past it.
    ToLineEnd,
    // Shift+Left, past where the caret was: let go of some of what is selected after it.
    LessAfter,
};

// What a copy made after the keys showed.
enum class Shown {
    Fits,       // a copy that fits the keys: `selected` is what it shows, and the clipboard is open
    FitsLate,   // the same, answered so late that the application is too slow to go on with
    Nothing,    // no copy, or an editor's copy of the whole line: nothing is selected
    Unread,     // a copy came, but the clipboard could not be opened: `selected` is still a part of it
    Misfit,     // a copy that does not fit the keys, or none at all: what is selected cannot be told
    Elsewhere,  // the focus moved: no key more may go out
    Beyond,     // Shift+End took the moving end past where the caret was: `selected.after` is what it shows
    Foreign,    // another program placed something on the clipboard: kept, to go back in the end
};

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
            return length < s.length;
        case Change::LessAfter:
            break;
    }
    return false;
}

// Waits for the copy the keys sent since `before` end with, and reads it into
// `selected` where it fits them. A copy that comes, while the application had
// a selection of its own that it copied late, is told by its size: each step
// of ours is answered by as many changes of the clipboard as the first was.
Shown CopyAfterKeys(Run& run, const BeforeKeys& before, Change change, Selection& selected) {
    const Target& target = run.target;
    const Copy copy = WaitForCopy(run.copies, run.keys, before, target, LateCopyMilliseconds);
    if (os::FocusedControl() != target.focus) return Shown::Elsewhere;
    if (copy == Copy::NotMade) return Shown::Nothing;
    if (copy == Copy::NoAnswer) return Shown::Misfit;
    if (copy == Copy::Foreign) {
        // What the keys did is not known now: at least what the copies before showed is selected.
        KeepWhatAnotherPlaced(run);
        selected.exact = false;
        return Shown::Foreign;
    }
    const bool late = os::Milliseconds() - before.sent > CopyWaitMilliseconds;
    if (!OpenClipboardPatiently(target.owner)) {
        selected.exact = false;
        return Shown::Unread;
    }
    const unsigned changes = os::ClipboardSequence() - before.sequence;
    const CopyMarks marks = ReadCopyMarks();
    if (marks.wholeLine) {
        LeaveClipboard(run.copies);
        return Shown::Nothing;
    }
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    const std::size_t length = text ? copied.length : 0;
    const bool plain = text && !marks.several && !marks.columns;
    if (!selected.firstChanges) selected.firstChanges = changes;
    const bool counted = changes >= selected.firstChanges;
    const bool fits = plain && counted && Fits(selected, change, text, length);
    // Past the caret's place, the copy shows what stands after it, up to the line's end.
    const bool beyond = !fits && plain && counted && change == Change::ToLineEnd && length && length <= WordRoom;
    if (fits && change == Change::LessAfter) {
        selected.afterLength = length;
    } else if (fits) {
        selected.length = length;
        selected.sureSteps = textconv::SureSteps(text, length, 0);
        selected.exact = true;
        const std::size_t kept = Kept(selected);
        for (std::size_t i = 0; i < kept; ++i) selected.end[i] = text[length - kept + i];
    }
    if (beyond) {
        selected.afterLength = length;
        for (std::size_t i = 0; i < length; ++i) selected.after[i] = text[i];
    }
    if (fits || beyond) CopyAnswered(run.copies);
    if (text) os::UnlockClipboardText(copied);
    if (!fits && !beyond) {
        CopyMisfit(run.copies);
        LeaveClipboard(run.copies);
    }
    if (beyond) return Shown::Beyond;
    return !fits ? Shown::Misfit : late ? Shown::FitsLate : Shown::Fits;
}

// How a search for the word ends.
enum class Ending {
    Found,      // the copy on the open clipboard holds the word whole, after what stands before it
    Converted,  // the word is selected, its conversion on the clipboard
    PutBack,    // what the keys selected is known: it is let go back to the caret
    LetGo,      // what is selected can no longer be told: Right lets it go
    TakeBack,   // the first Shift+Left selected a character, and no copy came: Shift+Right takes it back
    Untouched,  // nothing of ours is selected, or the focus is elsewhere: no key more
};


std::size_t AtLeastOne(std::size_t steps) { return steps ? steps : 1; }

bool CaretMoved(const Target& target) {
    const os::KeyboardFocus now = os::FocusedControl();
    return now.caretX != target.focus.caretX || now.caretY != target.focus.caretY;
}

// How the search ends where a copy did not come out as planned.
Ending Stop(Run& run, Shown shown) {
    switch (shown) {
        case Shown::FitsLate:  // the application is too slow to go on with: what it shows is let go
            LeaveClipboard(run.copies);
            return Ending::PutBack;
        case Shown::Foreign:  // copies may go on where what that program placed is kept, to go back
            return MayBeReplaced(run.kept) ? Ending::PutBack : Ending::LetGo;
        case Shown::Unread:
            return Ending::PutBack;
        case Shown::Misfit:
            return Ending::LetGo;
        default:  // the focus elsewhere, or nothing selected
            return Ending::Untouched;
    }
}

// Ctrl+Shift+Left takes the selection to where the application thinks a word
// starts, Shift+Left one character further, to see what stands before it; they
// turn about, the one character first, so that the first copy's size is known.
// Done once a copy shows whitespace or a line break before the word, or stops
// growing (the start of the text): `word` then says where in it the word starts.
Ending TakeInTheWord(Run& run, Selection& selected, textconv::LastWord& word) {
    const Target& target = run.target;
    for (int copies = 0; word.outcome == textconv::LastWord::NeedsMore; ++copies) {
        if (copies == WordCopies) return Ending::PutBack;
        const BeforeKeys before = NoteBeforeKeys();
        const bool oneMore = copies % 2 == 0;
        if (oneMore) {
            SendShiftLeft(run.keys);
        } else {
            SendWordLeftKeys(run.keys);
        }
        SendCopyKeys(run.keys);
        const std::size_t had = selected.length;
        const Shown shown = CopyAfterKeys(run, before, oneMore ? Change::OneMore : Change::More, selected);
        // A copy the same as the last, not made again; or, from a program that
        // copies in another thread, one that may yet come: what is selected is
        // then not known.
        if (shown == Shown::Nothing && copies > 0) return target.grace ? Ending::LetGo : Ending::PutBack;
        if (shown == Shown::Nothing) {
            // Nothing before the caret; or no copy of the character the key
            // selected. A control known to copy with Ctrl+Insert (whose copy
            // failed: the clipboard held elsewhere) says whether anything is
            // selected, and one Shift+Right undoes the Shift+Left exactly.
            // Elsewhere, a program that does not copy with Ctrl+Insert (some
            // web pages) shows it by its caret, which moved: Right, as such
            // programs have it, takes it back to the selection's end. (The
            // caret a program has just put may show late, as Scintilla's does:
            // those controls are asked instead.)
            // (An edit control's positions past 65535 are not told, but then text stands before the caret.)
            if (target.knownCopier)
                return ControlSelection(target) != Selected::No ? Ending::TakeBack : Ending::Untouched;
            return CaretMoved(target) ? Ending::LetGo : Ending::Untouched;
        }
        if (shown != Shown::Fits) return Stop(run, shown);
        const bool stopped = had && selected.length == had;
        word = selected.length > WordRoom ? textconv::LastWord{textconv::LastWord::None, 0}
                                          : textconv::FindLastWord(selected.end, selected.length, stopped);
        if (word.outcome == textconv::LastWord::Found) return Ending::Found;
        LeaveClipboard(run.copies);
    }
    return Ending::PutBack;
}

// Converts the word from the copy on the open clipboard, which is exactly it.
Ending ConvertTheCopy(Run& run, bool invertCase, textconv::Script& script) {
    const bool converted = ConvertClipboard(run.offer, invertCase, false, script);
    LeaveClipboard(run.copies);
    return converted ? Ending::Converted : Ending::PutBack;
}

// Shift+Right lets go of what stands before the word, with a copy after each
// press to see how far it got, until the copy is exactly the word: converted
// from that very copy. Every copy must fit the keys that went before it.
Ending SelectTheWord(Run& run, bool invertCase, textconv::Script& script, Selection& selected, std::size_t start) {
    const std::size_t wordLength = selected.length - start;
    if (start == 0) return ConvertTheCopy(run, invertCase, script);
    LeaveClipboard(run.copies);
    if (!ConversionChanges(invertCase, selected.end + start, wordLength)) return Ending::PutBack;
    for (int copies = 0; copies < LetGoCopies; ++copies) {
        const std::size_t before = selected.length - wordLength;
        const BeforeKeys keys = NoteBeforeKeys();
        SendShiftRights(run.keys, AtLeastOne(textconv::SureSteps(selected.end, before, selected.end[before])));
        SendCopyKeys(run.keys);
        const Shown shown = CopyAfterKeys(run, keys, Change::Less, selected);
        // (The word at least is still selected: a copy that did not come from such a program may yet.)
        if (shown == Shown::Nothing && run.target.grace) return Ending::LetGo;
        if (shown != Shown::Fits) return Stop(run, shown);
        if (selected.length == wordLength) return ConvertTheCopy(run, invertCase, script);
        LeaveClipboard(run.copies);
        // A program that stepped over more than the characters before the word.
        if (selected.length < wordLength) return Ending::PutBack;
    }
    return Ending::PutBack;
}

// Lets go of what the keys selected: Shift+Right as far as is sure to be
// needed, then a copy to see what is still selected, until none comes; so the
// caret goes back whole, however the program steps over characters. Where what
// is selected can no longer be told, Right lets it go.
//
// A selection longer than a word of ordinary length (a URL, base64 text) is
// not stepped over a press a character, which would hold it for seconds, every
// key the user typed meanwhile replacing it: Shift+End takes its moving end to
// the line's end, where the caret stood when it was at the end of its line,
// and where it was not, Shift+Left steps back over what the copy shows after it.
// Where the last keys' copy was not seen, a copy alone says first what they did.
void PutCaretBack(Run& run, Selection& selected) {
    bool beyond = false, ask = !selected.exact;
    for (int copies = 0; copies < LetGoCopies; ++copies) {
        const BeforeKeys before = NoteBeforeKeys();
        Change change = Change::Less;
        if (ask) {
            ask = false;
        } else if (beyond) {
            change = Change::LessAfter;
            SendShiftLefts(run.keys, AtLeastOne(textconv::SureSteps(selected.after, selected.afterLength, 0)));
        } else if (selected.sureSteps > LongSelectionSteps) {
            change = Change::ToLineEnd;
            SendShiftEnd(run.keys);
        } else {
            SendShiftRights(run.keys, AtLeastOne(selected.sureSteps));
        }
        SendCopyKeys(run.keys);
        switch (CopyAfterKeys(run, before, change, selected)) {
            case Shown::Beyond:
                beyond = true;
                [[fallthrough]];
            case Shown::Fits:
            case Shown::FitsLate:
                LeaveClipboard(run.copies);
                continue;
            case Shown::Nothing:
                // From a program that copies in another thread, a copy may yet
                // come: where its caret is not back, Right lets go.
                if (run.target.grace && CaretMoved(run.target)) SendRight(run.keys);
                return;
            case Shown::Elsewhere:
                return;
            case Shown::Foreign:
                ask = MayBeReplaced(run.kept);
                if (ask) continue;
                [[fallthrough]];
            case Shown::Unread:
            case Shown::Misfit:
                SendRight(run.keys);
                return;
        }
    }
    SendRight(run.keys);
}

}  // namespace

bool SelectAndConvertLastWord(Run& run, bool invertCase, textconv::Script& script) {
    Selection selected = {};
    selected.exact = true;
    textconv::LastWord word = {textconv::LastWord::NeedsMore, 0};
    Ending ending = TakeInTheWord(run, selected, word);
    if (ending == Ending::Found) ending = SelectTheWord(run, invertCase, script, selected, word.start);
    switch (ending) {
        case Ending::Converted:
            return true;
        case Ending::PutBack:
            PutCaretBack(run, selected);
            break;
        case Ending::LetGo:
            SendRight(run.keys);
            break;
        case Ending::TakeBack:
            SendShiftRights(run.keys, 1);
            break;
        case Ending::Found:  // (never after SelectTheWord)
        case Ending::Untouched:
            break;
    }
    return false;
}
