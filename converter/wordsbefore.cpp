// The mistyped words before the caret: taken in with the keys, made sure of
// through copies, converted as a selection, or let go again.
#include "wordsbefore.h"

#include <utility>

#include "foreign.h"
#include "letgo.h"
#include "mistyped.h"
#include "offer.h"
#include "paste.h"
#include "selection.h"

namespace {

// How a search for the mistyped words ends.
enum class Ending {
    Found,      // the copy on the open clipboard holds the words whole, after what stands before them
    Converted,  // the words are selected, their conversion on the clipboard
    PutBack,    // what the keys selected is known: it is let go back to the caret
    LetGo,      // what is selected can no longer be told: Right lets it go
    TakeBack,   // the first Shift+Left moved the caret, and no copy came: Shift+Right takes it back
    Untouched,  // nothing of ours is selected, or the focus is elsewhere: no key more
};

// What is to be converted in the selection, and how: where it starts in the
// selection's known units (`Selection::end`), and the conversion.
struct Aim {
    std::size_t start;
    Conversion conversion;
};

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
// Elsewhere, a program that does not copy with Ctrl+Insert (some web pages), or
// copies later than its grace (a busy page, whose first copy was taken for
// nothing selected), shows it by its caret, which moved: Shift+Right takes it
// back too, and a selection of the user's that the Shift+Left made shorter is
// as it was. (The caret a program has just put may show late, as Scintilla's
// does: those controls are asked instead.) (An edit control's positions past
// 65535 are not told, but then text stands before the caret.)
Ending NoFirstCopy(const Target& target) {
    const bool moved = CopiesAsItTakesKeys(target) ? ControlSelection(target) != Selected::No : CaretMoved(target);
    return moved ? Ending::TakeBack : Ending::Untouched;
}

// Where the words start in the copy on the open clipboard, if it is known: the
// text before the caret ends with what the last run pasted here (its note),
// or the words tell. `noted` says that the note may still be recognised.
bool FindTheWords(const Run& run, const Selection& selected, bool stopped, bool& noted, Aim& aim, bool& more) {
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
// what stands before, twice as many words at each copy, so that many words
// take few copies. Done once a copy shows where the words start (whitespace, a
// line break or a word typed right before it), or stops growing (the start of
// the text), or reaches the look-back's bound. Found, the clipboard is left open
// on that copy.
Ending TakeInTheWords(Run& run, Selection& selected, Aim& aim, OpenedClipboard& clipboard) {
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
        if (FindTheWords(run, selected, stopped, noted, aim, more)) return Ending::Found;
        LeaveClipboard(std::move(clipboard), run.copies);
        if (!more || stopped || selected.length > WordRoom) return Ending::PutBack;
    }
    return Ending::PutBack;
}

// Converts the words from the copy on the open clipboard, which is exactly them.
Ending ConvertTheCopy(Run& run, OpenedClipboard&& clipboard, const Conversion& conversion, textconv::Script& script) {
    const bool converted = ConvertClipboard(run.offer, run.window, clipboard, conversion, Shape::Plain, script);
    LeaveClipboard(std::move(clipboard), run.copies);
    return converted ? Ending::Converted : Ending::PutBack;
}

// How many words start in what is known of the text before the mistyped words, their own start counted:
// the presses of Ctrl+Right that at most take the moving end to them, where the application's words are
// ours, between whitespace (others stop at more places, or at words' ends, and take it less far).
std::size_t WordStartsBefore(const char16_t* known, std::size_t length) {
    std::size_t starts = 1;
    for (std::size_t i = 1; i < length; ++i)
        starts += (known[i - 1] == u' ' || known[i - 1] == u'\t' || known[i - 1] == 0xA0) &&
                  !(known[i] == u' ' || known[i] == u'\t' || known[i] == 0xA0);
    return starts;
}

// Lets go of what stands before the words, with a copy after the keys to see how
// far they got, until the copy is exactly the words: converted from that very
// copy. Over a few characters, Shift+Right as far as is sure to be needed; over
// more, Ctrl+Shift+Right, a press a word, one word short of the words. Every copy
// must fit the keys that went before it, and hold the words whole. It starts
// from the copy on the open clipboard that showed where the words start.
Ending NarrowToTheWords(Run& run, const Aim& aim, Selection& selected, textconv::Script& script,
                      OpenedClipboard&& clipboard) {
    const std::size_t wordsLength = Kept(selected) - aim.start;
    if (selected.length == wordsLength) return ConvertTheCopy(run, std::move(clipboard), aim.conversion, script);
    LeaveClipboard(std::move(clipboard), run.copies);
    if (!ConversionChanges(aim.conversion, selected.end + aim.start, wordsLength)) return Ending::PutBack;
    for (int copies = 0; copies < LetGoCopies; ++copies) {
        const std::size_t known = Kept(selected) - wordsLength;  // of what stands before the words
        const bool whole = known == selected.length - wordsLength;
        const std::size_t steps = textconv::SureSteps(selected.end, known, selected.end[known]);
        if (whole && steps <= ShortLetGoSteps) {
            SendShiftRights(run.keys, AtLeastOne(steps));
        } else {
            const std::size_t starts = WordStartsBefore(selected.end, known);
            SendWordRights(run.keys, starts > 1 ? starts - 1 : 1);
        }
        const BeforeKeys keys = CopyKeys(run);
        const Shown shown = CopyAfterKeys(run, keys, Change::Less, selected, clipboard);
        // (The words at least are still selected: a copy that did not come from such a program may yet.)
        if (shown == Shown::Nothing && run.target.grace) return Ending::LetGo;
        if (shown != Shown::Fits) return Stop(run, shown, clipboard);
        if (selected.length == wordsLength) return ConvertTheCopy(run, std::move(clipboard), aim.conversion, script);
        LeaveClipboard(std::move(clipboard), run.copies);
        // A program that stepped over more than what stands before the words.
        if (selected.length < wordsLength) return Ending::PutBack;
    }
    return Ending::PutBack;
}

}  // namespace

bool SelectAndConvertTheWords(Run& run, textconv::Script& script) {
    Selection selected = {};
    selected.exact = true;
    Aim aim = {0, run.fix};
    OpenedClipboard clipboard;
    Ending ending = TakeInTheWords(run, selected, aim, clipboard);
    if (ending == Ending::Found) ending = NarrowToTheWords(run, aim, selected, script, std::move(clipboard));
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
        case Ending::Found:  // (never after NarrowToTheWords)
        case Ending::Converted:  // (never here)
        case Ending::Untouched:
            break;
    }
    return false;
}
