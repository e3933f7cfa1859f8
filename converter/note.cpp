// The note a run leaves for a second press, and takes off again.
#include "note.h"

#include "bounds.h"
#include "mistyped.h"

namespace {

// The first number: what says it is a note's, whether the text can be given back (0x4000), the key (0x2000),
// how to give the text back (bits 11 and 12) and how many choices of two keys that takes (at most
// MaxChoices). Their bits follow the other numbers, in as many numbers as they fill: none for most texts.
constexpr std::uint32_t Mark = 0x7E550000, MarkBits = 0xFFFF8000, Undoable = 0x4000, CaseKey = 0x2000,
                        CountBits = 0x7FF;
constexpr unsigned KindShift = 11;
static_assert(textconv::MaxChoices <= CountBits && textconv::MaxChoices >= textconv::MistypedRunLookBack,
              "the choices of any text within the look-back fit the note");

enum Slot { Kind, Written, CaretX, CaretY, Length, Check, Slots };

// The numbers that `count` choices fill, a bit each.
std::size_t ChoiceNumbers(std::size_t count) { return (count + 31) / 32; }

os::Window Field(const Target& target) { return target.focus.control ? target.focus.control : target.focus.window; }

// Where the caret stands: an edit, rich edit or Scintilla control says where its selection is, at once
// (Scintilla moves the caret others see only as it blinks); elsewhere, where the caret shows.
void CaretPlace(const Target& target, const os::KeyboardFocus& focus, std::uint32_t& x, std::uint32_t& y) {
    const SelectionEnds ends = AskSelectionEnds(target);
    x = static_cast<std::uint32_t>(ends.known ? ends.start : focus.caretX);
    y = static_cast<std::uint32_t>(ends.known ? ends.end : focus.caretY) ^ (ends.known ? 0x80000000u : 0);
}

}  // namespace

void LeaveNote(const Target& target, const Conversion& fix, const Converted& converted) {
    // Where the caret stands now that the paste is done.
    const os::KeyboardFocus focus = os::FocusedControl();
    if (focus != target.focus) return;
    // A text longer than the look-back cannot be told from its copy: the note says that it cannot be given back.
    const bool undoable = converted.undoable && converted.length <= textconv::MistypedRunLookBack;
    const std::size_t count = undoable ? converted.back.choices.count : 0;
    std::uint32_t values[Slots];
    const bool caseKey = fix.kind == Conversion::Kind::InvertCase;
    values[Kind] = Mark | (undoable ? Undoable : 0) | (caseKey ? CaseKey : 0) |
                   static_cast<std::uint32_t>(converted.back.kind) << KindShift | static_cast<std::uint32_t>(count);
    values[Written] = static_cast<std::uint32_t>(os::Milliseconds());
    CaretPlace(target, focus, values[CaretX], values[CaretY]);
    values[Length] = static_cast<std::uint32_t>(converted.length);
    values[Check] = converted.check;
    const os::Window field = Field(target);
    os::LeaveNote(field, 0, values, Slots);
    os::LeaveNote(field, Slots, converted.back.choices.words, ChoiceNumbers(count));
}

Note TakeNote(const Target& target, const Conversion& fix) {
    Note note = {};
    const os::Window field = Field(target);
    std::uint32_t values[Slots];
    os::TakeNote(field, 0, values, Slots);
    const std::size_t count = values[Kind] & CountBits;
    if ((values[Kind] & MarkBits) != Mark || count > textconv::MaxChoices) return note;
    note.back.kind = static_cast<Conversion::Kind>((values[Kind] >> KindShift) & 3);
    note.back.choices.count = count;
    os::TakeNote(field, Slots, note.back.choices.words, ChoiceNumbers(count));
    const std::uint32_t age = static_cast<std::uint32_t>(os::Milliseconds()) - values[Written];
    std::uint32_t x, y;
    CaretPlace(target, target.focus, x, y);
    const bool caseKey = fix.kind == Conversion::Kind::InvertCase;
    note.undoable = (values[Kind] & Undoable) != 0;
    note.valid = ((values[Kind] & CaseKey) != 0) == caseKey && age <= NoteMilliseconds && values[CaretX] == x &&
                 values[CaretY] == y &&
                 (!note.undoable || (values[Length] && values[Length] <= textconv::MistypedRunLookBack));
    note.length = values[Length];
    note.check = values[Check];
    return note;
}
