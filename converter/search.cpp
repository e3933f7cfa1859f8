// The run of mistyped words before the caret: taken in with the keys, made
// sure of through copies, converted as a selection, or let go again.
#include "search.h"

#include <utility>

#include "clipboard.h"
#include "exchange.h"
#include "mistyped.h"
#include "bounds.h"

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

// How a search for the run ends.
enum class Ending {
    Found,      // the copy on the open clipboard holds the run whole, after what stands before it
    Converted,  // the run is selected, its conversion on the clipboard
    PutBack,    // what the keys selected is known: it is let go back to the caret
    LetGo,      // what is selected can no longer be told: Right lets it go
    TakeBack,   // the first Shift+Left selected a character, and no copy came: Shift+Right takes it back
    Untouched,  // nothing of ours is selected, or the focus is elsewhere: no key more
};

// What is to be converted in the selection, and how: where it starts in the
// selection's known units (`Selection::end`), and the conversion.
struct Aim {
    std::size_t start;
    Conversion conversion;
};

std::size_t AtLeastOne(std::size_t steps) { return steps ? steps : 1; }

bool CaretMoved(const Target& target) {
    const os::KeyboardFocus now = os::FocusedControl();
    return now.caretX != target.focus.caretX || now.caretY != target.focus.caretY;
}

// How the search ends where a copy did not come out as planned; the clipboard
// is left where it is still open (a copy that fits, but late).
Ending Stop(Run& run, Shown shown, OpenedClipboard& clipboard) {
    switch (shown) {
        case Shown::FitsLate:  // the application is too slow to go on with: what it shows is let go
            LeaveClipboard(std::move(clipboard), run.copies);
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

// Where no copy came of the first character the keys selected: nothing stands
// before the caret, or the copy failed. A control known to copy with
// Ctrl+Insert (whose copy failed: the clipboard held elsewhere) says whether
// anything is selected, and one Shift+Right undoes the Shift+Left exactly.
// Elsewhere, a program that does not copy with Ctrl+Insert (some web pages)
// shows it by its caret, which moved: Right, as such programs have it, takes it
// back to the selection's end. (The caret a program has just put may show late,
// as Scintilla's does: those controls are asked instead.) (An edit control's
// positions past 65535 are not told, but then text stands before the caret.)
Ending NoFirstCopy(const Target& target) {
    if (CopiesAsItTakesKeys(target)) return ControlSelection(target) != Selected::No ? Ending::TakeBack : Ending::Untouched;
    return CaretMoved(target) ? Ending::LetGo : Ending::Untouched;
}

// Where the run starts in the copy on the open clipboard, if it is known: the
// text before the caret ends with what the last run pasted here (its note),
// or the words tell. `noted` says that the note may still be recognised.
bool FindTheRun(const Run& run, const Selection& selected, bool stopped, bool& noted, Aim& aim, bool& more) {
    const std::size_t kept = Kept(selected);
    more = false;
    if (noted && selected.length >= run.note.length) {
        noted = textconv::CheckValue(selected.end + kept - run.note.length, run.note.length) == run.note.check;
        if (noted) {
            aim = {kept - run.note.length, run.note.back};
            return true;
        }
        // Other text than the last run pasted stands there now (erased and typed again as long): a new press.
    }
    if (noted && !stopped) return !(more = true);
    noted = false;
    // A word longer than the search looks at (a URL, base64 text) is left alone.
    const bool cut = selected.length > WordRoom;
    if (cut && textconv::FindLastWord(selected.end, kept, /*wholeText=*/false).outcome != textconv::LastWord::Found)
        return false;
    const auto conversion = run.fix.kind == Conversion::Kind::InvertCase ? textconv::Conversion::InvertCase
                                                                         : textconv::Conversion::SwapLayout;
    const textconv::MistypedRun found = textconv::FindMistypedRun(selected.end, kept, stopped, cut, conversion);
    more = found.outcome == textconv::MistypedRun::NeedsMore;
    aim = {found.start, run.fix};
    return found.outcome == textconv::MistypedRun::Found;
}

// Shift+Left takes in one character first, so that the first copy's size is
// known; then Ctrl+Shift+Left takes the selection back to where the
// application thinks words start, and Shift+Left one character more, to see
// what stands before, twice as many words at each copy, so that a long run
// takes few copies. Done once a copy shows where the run starts (whitespace, a
// line break or a word typed right before it), or stops growing (the start of
// the text), or reaches the look-back's bound. Found, the clipboard is left open
// on that copy.
Ending TakeInTheRun(Run& run, Selection& selected, Aim& aim, OpenedClipboard& clipboard) {
    bool noted = run.note.valid;
    std::size_t words = 0;
    for (int copies = 0; copies < TakeInCopies; ++copies) {
        if (copies) SendWordLefts(run.keys, words = words ? 2 * words : 1);
        SendShiftLeft(run.keys);
        const BeforeKeys before = CopyKeys(run);
        const std::size_t had = selected.length;
        const Shown shown = CopyAfterKeys(run, before, copies ? Change::More : Change::OneMore, selected, clipboard);
        // A copy the same as the last, not made again; or, from a program that
        // copies in another thread, one that may yet come: what is selected is
        // then not known.
        if (shown == Shown::Nothing && copies > 0) return run.target.grace ? Ending::LetGo : Ending::PutBack;
        if (shown == Shown::Nothing) return NoFirstCopy(run.target);
        if (shown != Shown::Fits) return Stop(run, shown, clipboard);
        const bool stopped = had && selected.length == had;
        bool more = false;
        if (FindTheRun(run, selected, stopped, noted, aim, more)) return Ending::Found;
        LeaveClipboard(std::move(clipboard), run.copies);
        if (!more || stopped || selected.length > WordRoom) return Ending::PutBack;
    }
    return Ending::PutBack;
}

// Converts the run from the copy on the open clipboard, which is exactly it.
Ending ConvertTheCopy(Run& run, OpenedClipboard&& clipboard, const Conversion& conversion, textconv::Script& script) {
    const bool converted = ConvertClipboard(run.offer, run.window, clipboard, conversion, Shape::Plain, script);
    LeaveClipboard(std::move(clipboard), run.copies);
    return converted ? Ending::Converted : Ending::PutBack;
}

// How many words start in what is known of the text before the run, the run's own start counted: the
// presses of Ctrl+Right that at most take the moving end to it, where the application's words are the
// run's (others stop at more places, or at words' ends, and take it less far).
std::size_t WordStartsBefore(const char16_t* known, std::size_t length) {
    std::size_t starts = 1;
    for (std::size_t i = 1; i < length; ++i)
        starts += (known[i - 1] == u' ' || known[i - 1] == u'\t' || known[i - 1] == 0xA0) &&
                  !(known[i] == u' ' || known[i] == u'\t' || known[i] == 0xA0);
    return starts;
}

// Lets go of what stands before the run, with a copy after the keys to see how
// far they got, until the copy is exactly the run: converted from that very
// copy. Over a few characters, Shift+Right as far as is sure to be needed; over
// more, Ctrl+Shift+Right, a press a word, one word short of the run. Every copy
// must fit the keys that went before it, and hold the run whole. It starts
// from the copy on the open clipboard that showed where the run starts.
Ending NarrowToTheRun(Run& run, const Aim& aim, Selection& selected, textconv::Script& script,
                      OpenedClipboard&& clipboard) {
    const std::size_t runLength = Kept(selected) - aim.start;
    if (selected.length == runLength) return ConvertTheCopy(run, std::move(clipboard), aim.conversion, script);
    LeaveClipboard(std::move(clipboard), run.copies);
    if (!ConversionChanges(aim.conversion, selected.end + aim.start, runLength)) return Ending::PutBack;
    for (int copies = 0; copies < LetGoCopies; ++copies) {
        const std::size_t known = Kept(selected) - runLength;  // of what stands before the run
        const bool whole = known == selected.length - runLength;
        const std::size_t steps = textconv::SureSteps(selected.end, known, selected.end[known]);
        if (whole && steps <= ShortLetGoSteps) {
            SendShiftRights(run.keys, AtLeastOne(steps));
        } else {
            const std::size_t starts = WordStartsBefore(selected.end, known);
            SendWordRights(run.keys, starts > 1 ? starts - 1 : 1);
        }
        const BeforeKeys keys = CopyKeys(run);
        const Shown shown = CopyAfterKeys(run, keys, Change::Less, selected, clipboard);
        // (The run at least is still selected: a copy that did not come from such a program may yet.)
        if (shown == Shown::Nothing && run.target.grace) return Ending::LetGo;
        if (shown != Shown::Fits) return Stop(run, shown, clipboard);
        if (selected.length == runLength) return ConvertTheCopy(run, std::move(clipboard), aim.conversion, script);
        LeaveClipboard(std::move(clipboard), run.copies);
        // A program that stepped over more than what stands before the run.
        if (selected.length < runLength) return Ending::PutBack;
    }
    return Ending::PutBack;
}

// Where the moving end of a selection of ours stands as it is let go: before
// the caret's place; at the end of a line as the program wraps it, where
// Shift+End takes it nowhere; or past the caret's place, where Shift+End took it.
enum class MovingEnd { BeforeCaret, AtWrappedLineEnd, PastCaret };

// The next step of letting go: keys, then a copy; or a copy alone, to say what
// the last keys did where their copy was not seen.
enum class Next { Keys, CopyAlone };

// How the letting go of a selection of ours stands, copy after copy.
struct LettingGo {
    MovingEnd end;
    Next next;
    bool copiedAloneOnce;   // a copy alone came after a copy that could not be read (once only)
    std::size_t lines;      // lines on the screen taken at once, at the end of a wrapped line
    std::size_t lineWidth;  // their width, as the last lines showed it (0: not known yet)
};

// Sends the keys of the next step, and says what they are to do.
Change SendLetGoKeys(Run& run, const Selection& selected, LettingGo& going) {
    if (going.next == Next::CopyAlone) {
        going.next = Next::Keys;
        return Change::Less;
    }
    if (going.end == MovingEnd::PastCaret) {
        SendShiftLefts(run.keys, AtLeastOne(textconv::SureSteps(selected.after, selected.afterLength, 0)));
        return Change::LessAfter;
    }
    if (selected.sureSteps <= LongSelectionSteps) {
        SendShiftRights(run.keys, AtLeastOne(selected.sureSteps));
        return Change::Less;
    }
    if (going.end == MovingEnd::AtWrappedLineEnd) {
        going.lines = going.lineWidth ? AtLeastOne(selected.length / going.lineWidth / 2) : 1;
        SendShiftLinesOn(run.keys, going.lines);
    } else {
        SendShiftEnd(run.keys);
    }
    return Change::ToLineEnd;
}

// What comes after a copy in letting go: the next step, Right to let go of what is left, or no key more.
enum class Then { GoOn, Right, Stop };

// `had` is how much was selected before the keys.
Then AfterTheCopy(Run& run, Shown shown, Change change, std::size_t had, const Selection& selected,
                  LettingGo& going, OpenedClipboard&& clipboard) {
    switch (shown) {
        case Shown::Beyond:
            going.end = MovingEnd::PastCaret;
            LeaveClipboard(std::move(clipboard), run.copies);
            return Then::GoOn;
        case Shown::Fits:
        case Shown::FitsLate:
            LeaveClipboard(std::move(clipboard), run.copies);
            if (change == Change::ToLineEnd && selected.length == had) {
                if (going.end == MovingEnd::AtWrappedLineEnd) return Then::Right;  // not even a line on
                going.end = MovingEnd::AtWrappedLineEnd;
            } else if (change == Change::ToLineEnd && going.end == MovingEnd::AtWrappedLineEnd) {
                going.lineWidth = (had - selected.length) / going.lines;
            }
            return Then::GoOn;
        case Shown::Nothing:
            // From a program that copies in another thread, a copy may yet
            // come: where its caret is not back, Right lets go.
            return run.target.grace && CaretMoved(run.target) ? Then::Right : Then::Stop;
        case Shown::Elsewhere:
            return Then::Stop;
        case Shown::Foreign:
            if (!MayBeReplaced(run.kept)) return Then::Right;
            going.next = Next::CopyAlone;
            return Then::GoOn;
        case Shown::Unread:
            // The copy failed, or could not be read: a copy alone, once, says what the keys did.
            if (going.copiedAloneOnce) return Then::Right;
            going.copiedAloneOnce = true;
            going.next = Next::CopyAlone;
            return Then::GoOn;
        case Shown::Misfit:
            break;
    }
    return Then::Right;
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
// Where the program wraps lines (Notepad with Word Wrap on), Shift+End stops at
// the end of the line on the screen: where it takes the moving end nowhere,
// Shift+Right and Shift+End take it a line on, as many lines at once as half
// of what is left takes at the width the last lines showed, so that they stop
// short of the caret's line.
// Where the last keys' copy was not seen, a copy alone says first what they did.
void PutCaretBack(Run& run, Selection& selected) {
    LettingGo going = {MovingEnd::BeforeCaret, selected.exact ? Next::Keys : Next::CopyAlone, false, 1, 0};
    for (int copies = 0; copies < LetGoCopies; ++copies) {
        const Change change = SendLetGoKeys(run, selected, going);
        const std::size_t had = selected.length;
        const BeforeKeys before = CopyKeys(run);
        OpenedClipboard clipboard;
        const Shown shown = CopyAfterKeys(run, before, change, selected, clipboard);
        const Then then = AfterTheCopy(run, shown, change, had, selected, going, std::move(clipboard));
        if (then == Then::Stop) return;
        if (then == Then::Right) break;
    }
    SendRight(run.keys);
}

}  // namespace

bool SelectAndConvertTheRun(Run& run, textconv::Script& script) {
    Selection selected = {};
    selected.exact = true;
    Aim aim = {0, run.fix};
    OpenedClipboard clipboard;
    Ending ending = TakeInTheRun(run, selected, aim, clipboard);
    if (ending == Ending::Found) ending = NarrowToTheRun(run, aim, selected, script, std::move(clipboard));
    if (ending == Ending::Converted) {
        // What another program placed meanwhile (one that got in as the run let go
        // of the clipboard) is no paste: it is kept, to go back in the end, and the
        // selection of ours let go.
        LetEarlyReadersRead(run.offer);
        if (StillOurs(run)) return true;
        KeepWhatAnotherPlaced(run);
        ending = Ending::PutBack;
    }
    switch (ending) {
        case Ending::PutBack:
            PutCaretBack(run, selected);
            break;
        case Ending::LetGo:
            SendRight(run.keys);
            break;
        case Ending::TakeBack:
            SendShiftRights(run.keys, 1);
            break;
        case Ending::Found:  // (never after NarrowToTheRun)
        case Ending::Converted:  // (never here)
        case Ending::Untouched:
            break;
    }
    return false;
}
