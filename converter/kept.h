// The user's clipboard, kept before the first copy keys go out, so that it
// can be put back once the run is done.
#pragma once

#include <cstddef>

#include "platform.h"

struct KeptClipboard {
    enum class Kind {
        Nothing,   // not looked at, or the clipboard could not be had: the run ends as it always did
        Copy,      // kept, in `formats` and `bytes`, to be put back
        Withheld,  // not to be kept: a password, or more than a user pastes back
    } kind;
    struct Format {
        unsigned format;
        std::size_t offset, size;
    } formats[16];
    int count;
    unsigned char* bytes;
    unsigned sequence;  // the clipboard's sequence number when it was kept
};

// Keeps the formats a user pastes back, as long as they are not a password's
// and not more than 64 MiB in all.
void KeepClipboard(KeptClipboard& kept, os::Window owner);
// Puts the kept copy on the open clipboard, in place of what it holds.
void RestoreKept(const KeptClipboard& kept);
void ForgetKept(KeptClipboard& kept);
