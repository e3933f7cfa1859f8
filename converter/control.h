// The application the keys go to, and what its focused control says of
// itself: its kind, told by its window class, and, for edit, rich edit and
// Scintilla controls, its selection, asked with messages of numbers only,
// which are safe across processes.
#pragma once

#include "platform.h"

// The kind of the focused control, told by its window class.
enum class Control {
    Other,      // any other program's: it may copy in another thread, or process (browsers, Electron)
    Edit,       // an edit control
    RichEdit,   // a rich edit control
    Scintilla,  // Scintilla, which can be asked how many selections it has
    // gvim's window: it copies and pastes a moment after it has taken the keys, in its own thread, with
    // the clipboard opened for no window, and answers no question of numbers
    Vim,
};

// The application the keys go to, as the run found it when the copy keys first went out.
struct Target {
    os::KeyboardFocus focus;
    bool watched;    // its thread's input state is shared: when it takes keys can be seen
    unsigned grace;  // how long a copy may still take to show once it has taken the copy keys
    Control kind;
};

// Tells the kind of the focused control from its window class.
void KnowTheControl(Target& target);
// Whether the control is to be left alone, with no key at all: a read-only or
// password field, or an edit control whose limit would refuse the paste.
bool LeftAlone(const Target& target);
// Edit, rich edit and Scintilla controls copy as they handle Ctrl+Insert, in
// the thread that takes the keys: once it has, any copy has been made.
inline bool CopiesAsItTakesKeys(const Target& target) {
    return target.kind != Control::Other && target.kind != Control::Vim;
}

// Where the selection of an edit, rich edit or Scintilla control runs.
struct SelectionEnds {
    long start, end;
    bool known;
};
SelectionEnds AskSelectionEnds(const Target& target);

// What the focused control, an edit, rich edit or Scintilla control, says of
// its selection: Unknown for any other, where it does not answer, and where an
// edit control's positions are past what it can give (65535).
enum class Selected { No, Yes, Unknown };
Selected ControlSelection(const Target& target);

// Scintilla with several selections (a rectangle counts as one), and Scintilla
// with lines selected in its line mode.
bool SeveralSelections(const Target& target);
bool LinesSelected(const Target& target);
