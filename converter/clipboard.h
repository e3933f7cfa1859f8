// The converter's side of the clipboard: telling the application's copy from
// stale text, reading it, and putting the converted text in its place.
#pragma once

#include "keys.h"
#include "lastword.h"
#include "platform.h"

// The application the keys go to, as the run found it when the copy keys first went out.
struct Target {
    os::KeyboardFocus focus;
    bool watched;       // its thread's input state is shared: when it takes keys can be seen
    unsigned grace;     // how long a copy may still take to show once it has taken the copy keys
    os::Window owner;   // our window, which owns the clipboard while we have it open
    bool scintilla;     // a Scintilla control, which can be asked how many selections it has
    bool knownCopier;   // an edit, rich edit or Scintilla control: it copies as it handles Ctrl+Insert
    bool richEdit;      // a rich edit control
};

// What the clipboard and the application's key state were before keys went out.
struct BeforeKeys {
    unsigned sequence;
    InsertState insert;
    unsigned long long sent;
};
BeforeKeys NoteBeforeKeys();

// What the focused control, an edit, rich edit or Scintilla control, says of
// its selection: Unknown for any other, where it does not answer, and where an
// edit control's positions are past what it can give (65535).
enum class Selected { No, Yes, Unknown };
Selected ControlSelection(const Target& target);

// What came of the copy keys.
enum class Copy {
    Seen,      // the clipboard changed
    NotMade,   // the application took the keys and left the clipboard as it was: nothing is selected
    NoAnswer,  // neither, within `limit` ms of the keys
};
Copy WaitForCopy(const BeforeKeys& before, const Target& target, unsigned limit);
// The copy the run has just read fits the keys it answers: no copy for keys
// before them is still to come.
void CopyAnswered();
// ... or it does not: a copy of something else, the user's perhaps.
void CopyMisfit();

// Opens the clipboard, waiting a while for another program to let go of it.
bool OpenClipboardPatiently(os::Window owner);

// What an editor's marks on the open clipboard say of the copy there.
struct CopyMarks {
    bool wholeLine;  // nothing was selected, and the editor copied the line the caret is on
    bool columns;    // a rectangle: its lines, each to be pasted into a line of its own
    bool several;    // several selections, their texts joined
};
CopyMarks ReadCopyMarks();

// Whether the conversion changes the text at all.
bool ConversionChanges(bool invertCase, const char16_t* text, std::size_t length);

// Converts the text on the open clipboard and puts the result in its place, as
// a rectangle where `columns` says the copy was one; true when it is there, to
// be pasted. Nothing is touched when there is no text, when the conversion
// changes nothing, or when memory runs out. `script` is what the converted text
// is mostly written in. The clipboard stays open.
bool ConvertClipboard(bool invertCase, bool columns, textconv::Script& script);

// The user's clipboard, kept before the first copy keys go out, so that it can
// be put back once the run is done: the formats a user pastes back, as long as
// they are not a password's and not more than 64 MiB in all. `application` is
// the process the keys go to.
void KeepClipboard(os::Window owner, unsigned long application);
// What our window does when a program asks for the converted text, offered
// only (os::Renderer): hands it over, and notes who read it first.
void RenderConverted(unsigned format);
// Closes the clipboard, noting what it holds as the run leaves it.
void LeaveClipboard();
// Before the paste keys: a program that reads the converted text at once (a
// clipboard monitor) has its read first.
void LetEarlyReadersRead();
// Notes that the paste keys go out now, to the application of `process`.
void NotePaste(const Target& target);
// Ends the exchange: once the paste has read the converted text, the kept copy
// goes back; where nothing was converted, it goes back in place of the
// application's copies. Where the paste went nowhere, or its read could not be
// seen, the converted text stays. The run goes on until the application has
// taken the paste keys.
void FinishExchange(const Target& target);
