// The converted text: made from the copy on the clipboard, placed or only
// offered to be rendered when a program asks for it, and the paste that is
// to read it.
#pragma once

#include "clipboard.h"
#include "control.h"
#include "copies.h"
#include "keys.h"
#include "lastword.h"
#include "platform.h"
#include "undo.h"

// How a copy is converted: with the fix its key asks for, or, by a second press,
// back to what the first made it from.
struct Conversion {
    enum class Kind { InvertCase, SwapLayout, UndoSwapLayout } kind;
    textconv::LayoutChoices choices;  // which of two keys made what UndoSwapLayout gives back
};

// What is known of the converted text once placed, for a second press to give it back.
struct Converted {
    std::size_t length;   // in units
    std::uint32_t check;  // its check value
    Conversion back;      // what gives back what it was made from
    bool undoable;        // false where that cannot be told (too many characters two keys make alike)
};

// The converted text on the clipboard, and the paste that is to read it. What
// is only offered is our window's to render (os::HiddenWindow), and who asked
// for it first is the window's to note: `read` is what that says of the paste,
// judged by the paste as it stood when the request came.
struct Offer {
    // How the converted text goes on the clipboard: with its data, or, where
    // the user's copy is kept to go back, only offered, so that the paste's
    // read is seen.
    enum class Placing { WithData, OnlyOffered } placing;
    // How far it has come, in the order of a run: not on the clipboard (or no
    // longer: another program's copy went over it, or a rectangle's marks
    // could not be placed), placed, early readers let in, the paste keys sent.
    enum class Stage { Absent, Placed, ReadersLetIn, PasteSent } stage;
    // What the paste replaces: a selection, or the words before the caret that the run selected.
    enum class Over { Selection, TheWords } over;
    unsigned long pasteProcess;  // the process the paste goes to
    SelectionEnds pastedOver;    // the selection the paste is to replace, where the control tells
    InsertState pasteKeys;
    enum class Read { Not, ByPaste, ByOther } read;
    Converted converted;
};

// Whether the converted text is on the clipboard, offered only.
inline bool TextOffered(const Offer& offer) {
    return offer.placing == Offer::Placing::OnlyOffered && offer.stage != Offer::Stage::Absent;
}
inline bool PasteSent(const Offer& offer) { return offer.stage == Offer::Stage::PasteSent; }

// Whether the conversion changes the text at all.
bool ConversionChanges(const Conversion& conversion, const char16_t* text, std::size_t length);

// What a copy is: text, or a rectangle, to be pasted line by line as editors paste their own copy of one.
enum class Shape { Plain, Rectangle };

// Converts the text on the open clipboard and puts the result in its place, as
// a rectangle where `shape` says the copy was one; true when it is there, to
// be pasted. Nothing is touched when there is no text, when the conversion
// changes nothing, or when memory runs out. `script` is what the converted text
// is mostly written in.
bool ConvertClipboard(Offer& offer, os::HiddenWindow& ours, OpenedClipboard& clipboard, const Conversion& conversion,
                      Shape shape, textconv::Script& script);

// What is known of the paste's read of the converted text.
enum class PasteRead {
    Waiting,  // not yet
    Done,     // it has read it
    Unseen,   // another program read it first, and the paste's read cannot be told
};
PasteRead ReadOfThePaste(Offer& offer, const os::HiddenWindow& ours, const Target& target);
// Who read the converted text first, as far as is known now.
Offer::Read FirstRead(Offer& offer, const os::HiddenWindow& ours);

// Renders what is still only offered, so that the converted text stays when the run ends.
void RenderRest(os::HiddenWindow& ours);
// Frees what was never rendered: the clipboard went elsewhere.
void FreeUnrendered(os::HiddenWindow& ours);

// Before the paste keys: a program that reads the converted text at once (a
// clipboard monitor) has its read first (once for the paste keys).
void LetEarlyReadersRead(Offer& offer);
// Notes that the paste keys go out now, to the application of `target`.
void NotePaste(Offer& offer, const os::HiddenWindow& ours, const Target& target);
// Notes that the paste keys went nowhere after all: nothing was pasted.
void ForgetPaste(Offer& offer, const os::HiddenWindow& ours);
// Waits, a while at most, until the application whose input is shared has
// handled the paste keys (Shift is up again after their Insert); whether it has.
bool WaitForPasteKeysHandled(const Offer& offer);
// An edit, rich edit or Scintilla control whose paste found the clipboard
// taken, and still has the very selection it had, gets the paste keys once more,
// unless the program that had it placed something of its own meanwhile.
enum class PasteAgain {
    NotNeeded,  // the paste read, or cannot be told to have failed
    Sent,       // the paste keys went once more
    Taken,      // the clipboard is no longer what the run placed: nothing is pasted
};
PasteAgain PasteOnceMoreWhereUndone(Offer& offer, const os::HiddenWindow& ours, Keyboard& keys, const Target& target);
