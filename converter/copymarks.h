// What the marks an editor puts beside its copy say of it: a copy of the line
// the caret is on (nothing was selected), a rectangle, or several selections.
#pragma once

#include "clipboard.h"

// What an editor's marks on the open clipboard say of the copy there.
struct CopyMarks {
    bool wholeLine;  // nothing was selected, and the editor copied the line the caret is on
    bool columns;    // a rectangle: its lines, each to be pasted into a line of its own
    bool several;    // several selections, their texts joined
};
CopyMarks ReadCopyMarks(const OpenedClipboard& clipboard);
