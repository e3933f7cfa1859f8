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
};

// What the clipboard and the application's key state were before keys went out.
struct BeforeKeys {
    unsigned sequence;
    InsertState insert;
    unsigned long long sent;
};
BeforeKeys NoteBeforeKeys();

// What came of the copy keys.
enum class Copy {
    Seen,      // the clipboard changed
    NotMade,   // the application took the keys and left the clipboard as it was: nothing is selected
    NoAnswer,  // neither, within `limit` ms of the keys
};
Copy WaitForCopy(const BeforeKeys& before, const Target& target, unsigned limit);

// Opens the clipboard, waiting a while for another program to let go of it.
bool OpenClipboardPatiently(os::Window owner);

// Whether the copy on the open clipboard is an editor's copy of the whole line
// the caret is on, made because nothing was selected.
bool WholeLineCopied();

// Whether the conversion changes the text at all.
bool ConversionChanges(bool invertCase, const char16_t* text, std::size_t length);

// Converts the text on the open clipboard and puts the result in its place; true
// when it is there, to be pasted. Nothing is touched when there is no text, when
// the conversion changes nothing, or when memory runs out. `script` is what the
// converted text is mostly written in. The clipboard stays open.
bool ConvertClipboard(bool invertCase, textconv::Script& script);
