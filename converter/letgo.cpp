// Letting go of a selection of ours, copy after copy.
#include "letgo.h"

#include <utility>

#include "foreign.h"
#include "keys.h"
#include "lastword.h"

namespace {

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
}  // namespace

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
