// The conversions a run makes, and the converted text made from the clipboard's.
#include "conversion.h"

#include "textconv.h"

namespace {

// Converts `length` units of `text` into `out` (which may be `text`), or, with
// `out` null, tells only whether any would change.
bool Apply(const Conversion& conversion, const char16_t* text, std::size_t length, char16_t* out) {
    switch (conversion.kind) {
        case Conversion::Kind::InvertCase:
            return textconv::InvertCase(text, length, out);
        case Conversion::Kind::SwapLayout:
            return textconv::SwapLayout(text, length, out);
        case Conversion::Kind::UndoSwapLayout:
            // (It gives back what SwapLayout changed: it changes what SwapLayout would.)
            return out ? textconv::UndoSwapLayout(text, length, conversion.choices, out)
                       : textconv::SwapLayout(text, length, nullptr);
    }
    return false;
}

// What gives back the text that `conversion` makes from `typed`.
Converted WhatGivesBack(const Conversion& conversion, const char16_t* typed, std::size_t length) {
    Converted converted = {length, 0, {Conversion::Kind::InvertCase, {}}, true};
    if (conversion.kind == Conversion::Kind::SwapLayout) {
        converted.back = {Conversion::Kind::UndoSwapLayout, textconv::ChoicesOf(typed, length)};
        converted.undoable = converted.back.choices.count <= textconv::MaxChoices;
    }
    if (conversion.kind == Conversion::Kind::UndoSwapLayout) converted.back.kind = Conversion::Kind::SwapLayout;
    return converted;
}

}  // namespace

bool ConversionChanges(const Conversion& conversion, const char16_t* text, std::size_t length) {
    return Apply(conversion, text, length, nullptr);
}

os::Block ConvertedText(const OpenedClipboard&, const Conversion& conversion, Converted& converted,
                        textconv::Script& script) {
    os::Block block;
    char16_t* out = nullptr;
    std::size_t length = 0;
    bool made = true;
    const os::ClipboardText unicode = os::LockClipboardText(os::FormatUnicodeText);
    if (unicode.units) {
        const auto* text = static_cast<const char16_t*>(unicode.units);
        length = unicode.length;
        if (Apply(conversion, text, length, nullptr)) block = os::NewUnicodeBlock(length + 1, out);
        if (block) converted = WhatGivesBack(conversion, text, length);
        if (block) made = Apply(conversion, text, length, out);
        os::UnlockClipboardText(unicode);
    } else {
        // Only ANSI text: through the code page into the block, converted there.
        const os::ClipboardText ansi = os::LockClipboardText(os::FormatText);
        length = ansi.units ? os::AnsiTextLength(ansi) : 0;
        if (length) block = os::NewUnicodeBlock(length + 1, out);
        if (block) os::AnsiTextToUnicode(ansi, out, length);
        if (ansi.units) os::UnlockClipboardText(ansi);
        if (block) converted = WhatGivesBack(conversion, out, length);
        made = block && Apply(conversion, out, length, nullptr) && Apply(conversion, out, length, out);
    }
    if (!block) return block;
    if (made) {
        out[length] = u'\0';
        converted.check = textconv::CheckValue(out, length);
        script = textconv::MostlyWritten(out, length);
    }
    os::UnlockBlock(block);
    if (!made) return os::Block();  // the block goes
    return block;
}
