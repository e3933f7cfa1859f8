// The converted text placed or offered, and rendered.
#include "offer.h"

#include <utility>

#include "bounds.h"

namespace {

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
    if (os::Block localeBlock = os::NewLocaleBlock(locale))
        os::SetClipboardData(os::FormatLocale, std::move(localeBlock));
    return true;
}

bool ConvertAndPlace(Offer& offer, os::HiddenWindow& ours, OpenedClipboard& clipboard, const Conversion& conversion,
                     Shape shape, textconv::Script& script) {
    os::Block converted = ConvertedText(clipboard, conversion, offer.converted, script);
    return converted && PlaceText(offer, ours, std::move(converted), offer.converted.length, shape);
}

// Places what our window still offers, with its data, where the window still owns the open clipboard.
void RenderAll(os::HiddenWindow& ours) {
    if (os::ClipboardOwner() == ours.handle) {
        if (ours.unicode) os::SetClipboardData(os::FormatUnicodeText, std::move(ours.unicode));
        if (ours.ansi) os::SetClipboardData(os::FormatText, std::move(ours.ansi));
    }
}

}  // namespace

// Builds that have exceptions end any of them like any other failure: the
// clipboard untouched, nothing pasted. (The shipped program is built without
// exceptions, and nothing in the run throws.)
bool ConvertClipboard(Offer& offer, os::HiddenWindow& ours, OpenedClipboard& clipboard, const Conversion& conversion,
                      Shape shape, textconv::Script& script) {
#if __cpp_exceptions
    try {
        return ConvertAndPlace(offer, ours, clipboard, conversion, shape, script);
    } catch (...) {
        return false;
    }
#else
    return ConvertAndPlace(offer, ours, clipboard, conversion, shape, script);
#endif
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
