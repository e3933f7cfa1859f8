// The converted text on the clipboard: placed with its data, or only offered,
// for our window to render when a program asks for it.
#pragma once

#include "clipboard.h"
#include "control.h"
#include "conversion.h"
#include "keys.h"
#include "lastword.h"
#include "platform.h"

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
    bool readsAfterKeys;         // ... which reads for no window once it has taken all the paste keys (gvim)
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

// What a copy is: text, or a rectangle, to be pasted line by line as editors paste their own copy of one.
enum class Shape { Plain, Rectangle };

// Converts the text on the open clipboard and puts the result in its place, as
// a rectangle where `shape` says the copy was one; true when it is there, to
// be pasted. Nothing is touched when there is no text, when the conversion
// changes nothing, or when memory runs out. `script` is what the converted text
// is mostly written in.
bool ConvertClipboard(Offer& offer, os::HiddenWindow& ours, OpenedClipboard& clipboard, const Conversion& conversion,
                      Shape shape, textconv::Script& script);

// Renders what is still only offered, so that the converted text stays when the run ends.
void RenderRest(os::HiddenWindow& ours);
// Frees what was never rendered: the clipboard went elsewhere.
void FreeUnrendered(os::HiddenWindow& ours);
