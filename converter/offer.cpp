// The converted text, placed or offered, rendered, and pasted.
#include "offer.h"

#include "clipboard.h"
#include "bounds.h"
#include "textconv.h"

#include <utility>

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
    Converted converted = {length, 0, {Conversion::Kind::InvertCase, {0, 0}}, true};
    if (conversion.kind == Conversion::Kind::SwapLayout) {
        converted.back = {Conversion::Kind::UndoSwapLayout, textconv::ChoicesOf(typed, length)};
        converted.undoable = converted.back.choices.count <= 64;
    }
    if (conversion.kind == Conversion::Kind::UndoSwapLayout) converted.back = {Conversion::Kind::SwapLayout, {0, 0}};
    return converted;
}

// The clipboard's text, converted straight into a new block for CF_UNICODETEXT
// with its NUL, its length, and what it is mostly written in; null when there
// is no text, when the conversion changes nothing (or cannot be made), or when
// memory runs out. Nothing else is allocated. `converted` says how to give it back.
os::Block ConvertedText(const Conversion& conversion, Converted& converted, textconv::Script& script) {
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

// The locale to place beside the text, or 0 for none. Windows stamps the text
// with this thread's input language, which LoadLayout made Russian: on a machine
// whose ANSI code page is not Windows-1251, programs would read CF_TEXT (and
// the CF_OEMTEXT made from it) through the wrong code page. The system's locale
// is the one whose code page made CF_TEXT. Where none has that code page (the
// UTF-8 one), no locale can say it, and Windows' stamp stays.
unsigned LocaleForAnsiText(unsigned codePage) {
    if (os::LocaleCodePage(os::InputLocale()) == codePage) return 0;
    const unsigned system = os::SystemLocale();
    return os::LocaleCodePage(system) == codePage ? system : 0;
}

// Places the converted text, in its Unicode block, in both formats, the most
// descriptive first: programs that take the first format they can read get the
// Unicode text. A rectangle goes with the marks editors put on one (Scintilla's
// and Visual Studio's, Borland's), so that it is pasted line by line as it was
// copied. False when the clipboard did not take it; without the marks it must
// have, a rectangle is not placed at all.
//
// Where the user's clipboard is kept, to be put back, the text is only offered,
// and rendered once a program asks for it: that tells when the paste has read
// it. Clipboard histories and monitors are asked to leave it alone, for a read
// of theirs would hide the paste's.
bool PlaceText(Offer& offer, os::HiddenWindow& ours, os::Block unicode, std::size_t length, Shape shape) {
    const bool columns = shape == Shape::Rectangle;
    // Best fit would turn characters the code page lacks into look-alikes; the
    // UTF-8 code page has them all, and WideCharToMultiByte refuses the flag there.
    const unsigned codePage = os::AnsiCodePage();
    const unsigned ansiFlags = codePage == os::CodePageUtf8 ? 0 : os::NoBestFitChars;
    os::Block ansi = os::NewAnsiBlock(unicode, length + 1, ansiFlags);
    const unsigned locale = LocaleForAnsiText(codePage);
    const unsigned columnMark = columns ? os::ClipboardFormat("MSDEVColumnSelect") : 0;
    const unsigned blockType = columns ? os::ClipboardFormat("Borland IDE Block Type") : 0;
    os::Block columnBlock = columnMark ? os::NewByteBlock(0) : os::Block();
    os::Block blockTypeBlock = blockType ? os::NewByteBlock(2) : os::Block();
    if (columns && (!columnBlock || !blockTypeBlock)) return false;
    const bool onlyOffered = offer.placing == Offer::Placing::OnlyOffered;
    os::EmptyClipboard();
    if (onlyOffered ? !os::OfferClipboardFormat(os::FormatUnicodeText)
                    : !os::SetClipboardData(os::FormatUnicodeText, std::move(unicode)))
        return false;
    offer.stage = Offer::Stage::Placed;
    // A missing CF_TEXT alone does not stop the paste.
    if (onlyOffered) {
        ours.unicode = std::move(unicode);
        if (ansi && os::OfferClipboardFormat(os::FormatText)) ours.ansi = std::move(ansi);
        PlaceMark("ExcludeClipboardContentFromMonitorProcessing", 0);
        PlaceMark("CanIncludeInClipboardHistory", 0);
        PlaceMark("CanUploadToCloudClipboard", 0);
    } else if (ansi) {
        os::SetClipboardData(os::FormatText, std::move(ansi));
    }
    if (columns && (!os::SetClipboardData(columnMark, std::move(columnBlock)) ||
                    !os::SetClipboardData(blockType, std::move(blockTypeBlock)))) {
        offer.stage = Offer::Stage::Absent;  // what was offered is no paste: the kept copy goes back
        return false;
    }
    // Windows makes CF_TEXT and CF_OEMTEXT through the locale's code page where they are missing, too.
    if (!locale) return true;
    if (os::Block localeBlock = os::NewLocaleBlock(locale)) os::SetClipboardData(os::FormatLocale, std::move(localeBlock));
    return true;
}

}  // namespace

bool ConversionChanges(const Conversion& conversion, const char16_t* text, std::size_t length) {
    return Apply(conversion, text, length, nullptr);
}

namespace {

bool ConvertAndPlace(Offer& offer, os::HiddenWindow& ours, const Conversion& conversion, Shape shape,
                     textconv::Script& script) {
    os::Block converted = ConvertedText(conversion, offer.converted, script);
    return converted && PlaceText(offer, ours, std::move(converted), offer.converted.length, shape);
}

}  // namespace

// Builds that have exceptions end any of them like any other failure: the
// clipboard untouched, nothing pasted. (The shipped program is built without
// exceptions, and nothing in the run throws.)
bool ConvertClipboard(Offer& offer, os::HiddenWindow& ours, OpenedClipboard&, const Conversion& conversion,
                      Shape shape, textconv::Script& script) {
#if __cpp_exceptions
    try {
        return ConvertAndPlace(offer, ours, conversion, shape, script);
    } catch (...) {
        return false;
    }
#else
    return ConvertAndPlace(offer, ours, conversion, shape, script);
#endif
}


namespace {

// The first request tells who read: the paste only where it is the
// application the paste went to, and only once that has taken the paste keys;
// or, where the reader opened the clipboard with no window of its own (some
// editors do), while the application handles the keys. Any other read first is
// another program's (a monitor's), or one that cannot be told. It is judged by
// the paste as it stood then: before what is noted of the paste changes, and
// whenever the read is asked for.
void JudgeFirstRead(Offer& offer, const os::HiddenWindow& ours) {
    if (offer.read != Offer::Read::Not || !ours.requests) return;
    const os::RenderRequest& first = ours.first;
    const bool taken = PasteSent(offer) && PasteKeysTakenAt(offer.pasteKeys, first);
    const bool paste = taken && (first.opener == offer.pasteProcess ||
                                 (!first.opener && !PasteKeysHandledAt(offer.pasteKeys, first)));
    offer.read = paste ? Offer::Read::ByPaste : Offer::Read::ByOther;
}

// Places what our window still offers, with its data, where the window still owns the open clipboard.
void RenderAll(os::HiddenWindow& ours) {
    if (os::ClipboardOwner() == ours.handle) {
        if (ours.unicode) os::SetClipboardData(os::FormatUnicodeText, std::move(ours.unicode));
        if (ours.ansi) os::SetClipboardData(os::FormatText, std::move(ours.ansi));
    }
}

}  // namespace

Offer::Read FirstRead(Offer& offer, const os::HiddenWindow& ours) {
    JudgeFirstRead(offer, ours);
    return offer.read;
}

// Another program's read first (a monitor's) hides the paste's, which then
// finds the text rendered and asks for nothing. An edit, rich edit or
// Scintilla control reads as it handles the paste keys: once it has, it has
// read. Elsewhere the paste's read can no longer be told.
PasteRead ReadOfThePaste(Offer& offer, const os::HiddenWindow& ours, const Target& target) {
    const Offer::Read read = FirstRead(offer, ours);
    if (read == Offer::Read::ByPaste) return PasteRead::Done;
    if (read == Offer::Read::Not) return PasteRead::Waiting;
    if (!target.watched || !CopiesAsItTakesKeys(target)) return PasteRead::Unseen;
    return PasteKeysHandled(offer.pasteKeys) ? PasteRead::Done : PasteRead::Waiting;
}

void FreeUnrendered(os::HiddenWindow& ours) {
    ours.unicode = os::Block();
    ours.ansi = os::Block();
}

void RenderRest(os::HiddenWindow& ours) {
    if (ours.unicode || ours.ansi) {
        if (const OpenedClipboard clipboard = OpenClipboardPatiently(ours)) RenderAll(ours);
    }
    FreeUnrendered(ours);  // the clipboard went elsewhere meanwhile
}

// A program that reads every change at once, marked or not (a clipboard
// monitor that ignores the mark), holds the clipboard open while the converted
// text is rendered for it; the application's paste, finding it taken, would
// paste nothing. Such a reader is given a moment to come, and answered, first.
namespace {

void GiveEarlyReadersTheirMoment(const Offer& offer) {
    if (!TextOffered(offer)) return;
    const unsigned long long start = os::Milliseconds();
    os::Sleep(EarlyReaderMilliseconds);
    while (os::ClipboardOpenerProcess() && os::Milliseconds() - start < EarlyReadWaitMilliseconds)
        os::Sleep(PollMilliseconds);
}

}  // namespace

void LetEarlyReadersRead(Offer& offer) {
    if (offer.stage != Offer::Stage::Placed) return;
    if (TextOffered(offer)) offer.stage = Offer::Stage::ReadersLetIn;
    GiveEarlyReadersTheirMoment(offer);
}

void NotePaste(Offer& offer, const os::HiddenWindow& ours, const Target& target) {
    JudgeFirstRead(offer, ours);
    offer.pasteProcess = os::WindowProcess(target.focus.window);
    offer.pastedOver = target.watched ? AskSelectionEnds(target) : SelectionEnds{0, 0, false};
    offer.pasteKeys = NoteInsert();
    offer.stage = Offer::Stage::PasteSent;
}

void ForgetPaste(Offer& offer, const os::HiddenWindow& ours) {
    JudgeFirstRead(offer, ours);
    offer.stage = Offer::Stage::Placed;
}

bool WaitForPasteKeysHandled(const Offer& offer) {
    const unsigned long long sent = os::Milliseconds();
    while (!PasteKeysHandled(offer.pasteKeys) && os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Sleep(PollMilliseconds);
    return PasteKeysHandled(offer.pasteKeys);
}

// An edit, rich edit or Scintilla control pastes as it handles the paste keys,
// and opens the clipboard for it once (Scintilla for an eighth of a second):
// where another program had it open just then (a monitor reading at once),
// nothing is pasted, and the selection stands as it was. The control says so
// once it has handled the keys; they go once more. (A selection that is not
// the same one, as an edit box's completion selects after a paste, is no
// paste undone.)
PasteAgain PasteOnceMoreWhereUndone(Offer& offer, const os::HiddenWindow& ours, Keyboard& keys, const Target& target) {
    if (!PasteSent(offer) || !target.watched || !CopiesAsItTakesKeys(target) || !WaitForPasteKeysHandled(offer))
        return PasteAgain::NotNeeded;
    // (A rich edit control past 65535 characters tells only whether anything is selected.)
    const SelectionEnds now = AskSelectionEnds(target), before = offer.pastedOver;
    const bool same = now.known && before.known
                          ? now.start != now.end && now.start == before.start && now.end == before.end
                          : target.kind == Control::RichEdit && ControlSelection(target) == Selected::Yes;
    if (!same || os::FocusedControl() != target.focus) return PasteAgain::NotNeeded;
    GiveEarlyReadersTheirMoment(offer);  // once more, for the keys once more
    // The program that had the clipboard may have placed something of its own (emptying it made that
    // program its owner): the keys would paste that. A reader's renders and the formats made from ours for
    // it change the sequence number, and leave the clipboard ours.
    if (os::ClipboardOwner() != ours.handle) return PasteAgain::Taken;
    JudgeFirstRead(offer, ours);
    offer.pasteKeys = NoteInsert();
    SendPasteKeys(keys);
    WaitForPasteKeysHandled(offer);
    return PasteAgain::Sent;
}
