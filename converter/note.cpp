// The note a run leaves for a second press, and takes off again.
#include "note.h"

#include "bounds.h"
#include "mistyped.h"

namespace {

// The first number: what says it is a note's, the key (0x200), how to give the text back (bits 7 and 8) and
// how many choices of two keys (at most 64) that takes.
constexpr std::uint32_t Mark = 0x7E55A000, MarkBits = 0xFFFFFC00, CaseKey = 0x200;

enum Slot { Kind, Written, CaretX, CaretY, Length, Check, LowBits, HighBits, Slots };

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
    if (!converted.undoable || converted.length > textconv::MistypedRunLookBack) return;
    // Where the caret stands now that the paste is done.
    const os::KeyboardFocus focus = os::FocusedControl();
    if (focus != target.focus) return;
    std::uint32_t values[Slots];
    const bool caseKey = fix.kind == Conversion::Kind::InvertCase;
    values[Kind] = Mark | (caseKey ? CaseKey : 0) | static_cast<std::uint32_t>(converted.back.kind) << 7 |
                   static_cast<std::uint32_t>(converted.back.choices.count);
    values[Written] = static_cast<std::uint32_t>(os::Milliseconds());
    CaretPlace(target, focus, values[CaretX], values[CaretY]);
    values[Length] = static_cast<std::uint32_t>(converted.length);
    values[Check] = converted.check;
    values[LowBits] = static_cast<std::uint32_t>(converted.back.choices.bits);
    values[HighBits] = static_cast<std::uint32_t>(converted.back.choices.bits >> 32);
    os::LeaveNote(Field(target), values, Slots);
}

Note TakeNote(const Target& target, const Conversion& fix) {
    Note note = {};
    std::uint32_t values[Slots];
    if (!os::TakeNote(Field(target), values, Slots) || (values[Kind] & MarkBits) != Mark) return note;
    const auto kind = static_cast<Conversion::Kind>((values[Kind] >> 7) & 3);
    const std::size_t count = values[Kind] & 0x7F;
    const std::uint32_t age = static_cast<std::uint32_t>(os::Milliseconds()) - values[Written];
    std::uint32_t x, y;
    CaretPlace(target, target.focus, x, y);
    const bool caseKey = fix.kind == Conversion::Kind::InvertCase;
    note.valid = ((values[Kind] & CaseKey) != 0) == caseKey && count <= 64 && age <= NoteMilliseconds &&
                 values[CaretX] == x && values[CaretY] == y && values[Length] &&
                 values[Length] <= textconv::MistypedRunLookBack;
    note.length = values[Length];
    note.check = values[Check];
    note.back = {kind, {static_cast<std::uint64_t>(values[HighBits]) << 32 | values[LowBits], count}};
    return note;
}
