// How a copy is converted, and the converted text made from the clipboard's
// text straight into the block that goes on the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clipboard.h"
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
    bool undoable;        // false where that cannot be told (more than MaxChoices characters two keys make alike)
};

// Whether the conversion changes the text at all.
bool ConversionChanges(const Conversion& conversion, const char16_t* text, std::size_t length);

// The text on the open clipboard, converted straight into a new block for
// CF_UNICODETEXT with its NUL, and what it is mostly written in (`script`);
// none where there is no text, where the conversion changes nothing (or cannot
// be made), or where memory runs out. Nothing else is allocated. `converted`
// says how to give it back.
os::Block ConvertedText(const OpenedClipboard& clipboard, const Conversion& conversion, Converted& converted,
                        textconv::Script& script);
