// What the focused control says of itself: its kind, and its selection.
#include "control.h"

#include "bounds.h"

namespace {

// Window class names are told apart without regard to case, as Windows does.
bool SameClassName(const char* name, const char* known) {
    for (; *name && *known; ++name, ++known) {
        const char a = *name >= 'a' && *name <= 'z' ? *name - 32 : *name;
        const char b = *known >= 'a' && *known <= 'z' ? *known - 32 : *known;
        if (a != b) return false;
    }
    return *name == *known;
}

// Windows Forms names the controls it makes of the system's after them, in
// its own way: "WindowsForms10.EDIT.app.0.<hash>" is an edit control,
// "WindowsForms10.RichEdit20W.app.0.<hash>" a rich edit control. The name of
// the system's class in such a name, cut out in place; any other name as it is.
const char* SystemClassName(char* name) {
    static const char prefix[] = "WindowsForms10.";
    for (std::size_t i = 0; i + 1 < sizeof prefix; ++i)
        if (name[i] != prefix[i]) return name;
    char* system = name + sizeof prefix - 1;
    for (char* at = system; *at; ++at)
        if (*at == '.') *at = '\0';
    return system;
}

}  // namespace

// Scintilla is told only as a control of its own; the rich edit controls by
// the names of their versions; gvim by its window's, which has the focus itself.
void KnowTheControl(Target& target) {
    static const char* const richEdits[] = {"RichEdit20W", "RichEdit20A", "RICHEDIT50W", "RichEditD2DPT"};
    char whole[64];
    os::ClassName(target.focus.control ? target.focus.control : target.focus.window, whole, sizeof whole);
    const char* const name = SystemClassName(whole);
    target.kind = Control::Other;
    for (const char* known : richEdits)
        if (SameClassName(name, known)) target.kind = Control::RichEdit;
    if (SameClassName(name, "Edit")) target.kind = Control::Edit;
    // (A focused window of Scintilla's class that is no control of its own is asked as a rich edit control.)
    if (SameClassName(name, "Scintilla")) target.kind = target.focus.control ? Control::Scintilla : Control::RichEdit;
    if (SameClassName(name, "Vim")) target.kind = Control::Vim;
    target.grace = CopiesAsItTakesKeys(target) ? 0 : CopyGraceMilliseconds;
}

// A read-only field takes no paste, and a password field's text is not to
// stand on the clipboard, where any program could read it: an edit or rich
// edit control says so in its style (an edit control's password character,
// set later, sets it too; a rich edit control's only tells when asked),
// Scintilla when asked. An edit control holding more
// than its limit (a program may set any length) takes nothing of a paste and
// deletes what it would replace; within its limit a paste of as many units as
// it replaces, as every conversion's is, fits.
bool LeftAlone(const Target& target) {
    constexpr long EsPassword = 0x0020, EsReadOnly = 0x0800;
    constexpr unsigned WmGetTextLength = 0x000E, EmGetPasswordChar = 0x00D2, EmGetLimitText = 0x00D5,
                       SciGetReadOnly = 2140;
    const os::Window control = target.focus.control;
    if (!CopiesAsItTakesKeys(target) || !control) return false;
    if (target.kind == Control::Scintilla) return os::AskControl(control, SciGetReadOnly) != 0;
    if (os::WindowStyle(control) & (EsPassword | EsReadOnly)) return true;
    if (target.kind == Control::RichEdit) return os::AskControl(control, EmGetPasswordChar) != 0;
    // (Wine gives a limit raised as far as it goes as 0xFFFFFFFF.)
    return target.kind == Control::Edit && static_cast<unsigned>(os::AskControl(control, WmGetTextLength)) >
                                               static_cast<unsigned>(os::AskControl(control, EmGetLimitText));
}

// Asked with numbers alone, safe across processes: Scintilla gives each end, an
// edit or rich edit control both in one number, and -1 past 65535.
SelectionEnds AskSelectionEnds(const Target& target) {
    constexpr unsigned EmGetSel = 0x00B0, SciGetSelectionStart = 2143, SciGetSelectionEnd = 2145;
    if (!CopiesAsItTakesKeys(target) || !target.focus.control) return {0, 0, false};
    if (target.kind == Control::Scintilla)
        return {os::AskControl(target.focus.control, SciGetSelectionStart),
                os::AskControl(target.focus.control, SciGetSelectionEnd), true};
    const long answer = os::AskControl(target.focus.control, EmGetSel);
    const unsigned long ends = static_cast<unsigned long>(answer);
    return {static_cast<long>(ends & 0xFFFF), static_cast<long>((ends >> 16) & 0xFFFF), answer != -1};
}

// A rich edit control tells its selection's type at any length (0 for none).
// No answer is 0, and so nothing selected.
Selected ControlSelection(const Target& target) {
    constexpr unsigned EmSelectionType = 0x0442;
    if (target.kind == Control::RichEdit && target.focus.control)
        return os::AskControl(target.focus.control, EmSelectionType) ? Selected::Yes : Selected::No;
    const SelectionEnds ends = AskSelectionEnds(target);
    if (!ends.known) return Selected::Unknown;
    return ends.start != ends.end ? Selected::Yes : Selected::No;
}

// Scintilla, with several selections (Ctrl+drag), copies their texts joined,
// and pastes the whole of that into each: left alone. A rectangle counts as
// one.
bool SeveralSelections(const Target& target) {
    constexpr unsigned SciGetSelections = 2570, SciSelectionIsRectangle = 2372;
    return target.kind == Control::Scintilla && os::AskControl(target.focus.control, SciGetSelections) > 1 &&
           !os::AskControl(target.focus.control, SciSelectionIsRectangle);
}

// Scintilla puts the marks of its copy of the caret's line on a copy of lines
// selected in its line mode too: a selection, which the control can tell of.
bool LinesSelected(const Target& target) {
    constexpr unsigned SciGetSelectionMode = 2423, SciGetSelectionEmpty = 2650, ScSelLines = 2;
    return target.kind == Control::Scintilla &&
           os::AskControl(target.focus.control, SciGetSelectionMode) == ScSelLines &&
           !os::AskControl(target.focus.control, SciGetSelectionEmpty);
}
