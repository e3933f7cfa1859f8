// The converter's side of the open clipboard: getting it, reading what an
// editor's marks say of the copy there, and placing marks of its own.
#pragma once

#include "platform.h"
#include "bounds.h"

// Opens the clipboard, waiting a while (at most `patience` ms) for another program to let go of it.
bool OpenClipboardPatiently(os::Window owner, unsigned long long patience = OpenWaitMilliseconds);

// Waits until no other program has had the clipboard open for a moment (at most
// OpenWaitMilliseconds): a monitor that was told of several changes reads them
// one after the other, and opens it again as soon as it has let go.
void WaitForTheClipboardToRest(os::Window owner);

// What an editor's marks on the open clipboard say of the copy there.
struct CopyMarks {
    bool wholeLine;  // nothing was selected, and the editor copied the line the caret is on
    bool columns;    // a rectangle: its lines, each to be pasted into a line of its own
    bool several;    // several selections, their texts joined
};
CopyMarks ReadCopyMarks();

// Whether the format of that name is on the open clipboard, with data or to be rendered on request.
bool Offered(const char* name);

// Places a mark a DWORD says on the open clipboard; one that cannot be made is left out.
void PlaceMark(const char* name, unsigned long value);
