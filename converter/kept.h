// The user's clipboard, kept before the first copy keys go out, so that it
// can be put back once the run is done: every format on it, in its order.
#pragma once

#include <cstddef>

#include "bounds.h"
#include "clipboard.h"
#include "platform.h"

struct KeptClipboard {
    enum class Kind {
        Nothing,     // the clipboard was empty: nothing of the user's to lose
        Copy,        // kept, in `formats` and `bytes`, to be put back
        Withheld,    // a password's, not to be kept: it is its owner's to clear
        Unkeepable,  // what is there could not be kept, in time or at all: the run must leave it alone
    } kind;
    struct Format {
        unsigned format;
        std::size_t offset, size;  // its bytes, where it is a memory block
        os::Picture picture;       // its copy, where it is a picture's handle
        bool bare;                 // a mark offered without data (Scintilla's of whole lines): put back as one byte
    } formats[KeptFormatsBound];
    int count;
    unsigned char* bytes;
    unsigned sequence;  // the clipboard's sequence number when it was kept
};

// Keeps what the clipboard holds: every format, but those Windows makes from
// others, within 64 MiB, holding the clipboard no longer than KeepMilliseconds
// (a program that renders on request may be slow, or hung). A password's is
// not kept. What cannot be kept (a handle only its owner can use, more than
// the bounds) makes the clipboard Unkeepable.
void KeepClipboard(KeptClipboard& kept, os::HiddenWindow& ours);
// Whether copies of ours may replace what the clipboard holds: it is kept, or
// was empty.
bool MayBeReplaced(const KeptClipboard& kept);
// Puts the kept copy on the open clipboard, in place of what it holds.
void RestoreKept(KeptClipboard& kept, OpenedClipboard& clipboard);
void ForgetKept(KeptClipboard& kept);
