#include "clipboard.h"

#include "run.h"
#include "textconv.h"
#include "wholeline.h"

BeforeKeys NoteBeforeKeys() { return {os::ClipboardSequence(), NoteInsert(), os::Milliseconds()}; }

// The application answers the copy keys on its own schedule. Waiting for the
// clipboard to change is what tells a copy from stale text: nothing selected,
// or an application too slow, leaves the sequence number as it was. Where the
// application's input state is shared, a copy that is not coming is told
// sooner: its thread has taken the keys from its queue, and the clipboard has
// not changed for the grace its kind of program needs after that.
Copy WaitForCopy(const BeforeKeys& before, const Target& target, unsigned limit) {
    bool taken = false;
    unsigned long long takenAt = 0;
    while (os::ClipboardSequence() == before.sequence) {
        const unsigned long long now = os::Milliseconds();
        if (target.watched && !taken && CopyKeysTaken(before.insert)) {
            taken = true;
            takenAt = now;
        }
        if (taken && now - takenAt >= target.grace) return Copy::NotMade;
        if (now - before.sent >= limit) return Copy::NoAnswer;
        os::Sleep(WaitStepMilliseconds);
    }
    return Copy::Seen;
}

bool OpenClipboardPatiently(os::Window owner) {
    const unsigned long long start = os::Milliseconds();
    while (!os::OpenClipboard(owner)) {
        if (os::Milliseconds() - start >= OpenWaitMilliseconds) return false;
        os::Sleep(WaitStepMilliseconds);
    }
    return true;
}

namespace {

// Whether the clipboard's text holds more than one line: a line break before
// its last character. (Windows makes the Unicode text of any text placed.)
bool CopySpansLines() {
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    bool spans = false;
    for (std::size_t i = 0; i + 1 < copied.length && !spans; ++i)
        spans = text[i] == u'\n' || (text[i] == u'\r' && text[i + 1] != u'\n');
    if (text) os::UnlockClipboardText(copied);
    return spans;
}

}  // namespace

// Converted and pasted, an editor's copy of the caret's line would land as a
// garbled duplicate of that line at the caret.
bool WholeLineCopied() {
    // Both marks are often offered without data, to be rendered on request: their presence says it.
    // Scintilla marks a selection made in line mode too, which may hold many
    // lines: only one line is its copy of the caret's line.
    const unsigned scintilla = os::ClipboardFormat("MSDEVLineSelect");
    if (scintilla && os::HasClipboardFormat(scintilla) && !CopySpansLines()) return true;
    const unsigned visualStudio = os::ClipboardFormat("VisualStudioEditorOperationsLineCutCopyClipboardTag");
    if (visualStudio && os::HasClipboardFormat(visualStudio)) return true;
    // VS Code and its forks: their editor metadata, as Chromium keeps web clipboard types, or registered directly.
    const unsigned webData = os::ClipboardFormat("Chromium Web Custom MIME Data Format");
    if (webData && os::ClipboardDataPasses(webData, WebCustomDataSaysWholeLine)) return true;
    const unsigned editorData = os::ClipboardFormat("vscode-editor-data");
    return editorData && os::ClipboardDataPasses(editorData, EditorDataSaysWholeLine);
}

namespace {

using Conversion = bool (*)(const char16_t* text, std::size_t length, char16_t* out);

Conversion ConversionFor(bool invertCase) {
    return invertCase ? Conversion{textconv::InvertCase} : Conversion{textconv::SwapLayout};
}

// The clipboard's text, converted straight into a new block for CF_UNICODETEXT
// with its NUL, its length, and what it is mostly written in; null when there
// is no text, when the conversion changes nothing, or when memory runs out.
// Nothing else is allocated.
os::Block ConvertedText(Conversion convert, std::size_t& length, textconv::Script& script) {
    os::Block block = nullptr;
    char16_t* out = nullptr;
    const os::ClipboardText unicode = os::LockClipboardText(os::FormatUnicodeText);
    if (unicode.units) {
        const auto* text = static_cast<const char16_t*>(unicode.units);
        length = unicode.length;
        if (convert(text, length, nullptr)) block = os::NewUnicodeBlock(length + 1, out);
        if (block) convert(text, length, out);
        os::UnlockClipboardText(unicode);
    } else {
        // Only ANSI text: through the code page into the block, converted there.
        const os::ClipboardText ansi = os::LockClipboardText(os::FormatText);
        length = ansi.units ? os::AnsiTextLength(ansi) : 0;
        if (length) block = os::NewUnicodeBlock(length + 1, out);
        if (block) os::AnsiTextToUnicode(ansi, out, length);
        if (ansi.units) os::UnlockClipboardText(ansi);
        if (block && !convert(out, length, out)) {
            os::UnlockBlock(block);
            os::FreeBlock(block);
            return nullptr;
        }
    }
    if (!block) return nullptr;
    out[length] = u'\0';
    script = textconv::MostlyWritten(out, length);
    os::UnlockBlock(block);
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
// Unicode text. False when the clipboard did not take it.
bool PlaceText(os::Block unicode, std::size_t length) {
    // Best fit would turn characters the code page lacks into look-alikes; the
    // UTF-8 code page has them all, and WideCharToMultiByte refuses the flag there.
    const unsigned codePage = os::AnsiCodePage();
    const unsigned ansiFlags = codePage == os::CodePageUtf8 ? 0 : os::NoBestFitChars;
    os::Block ansi = os::NewAnsiBlock(unicode, length + 1, ansiFlags);
    const unsigned locale = LocaleForAnsiText(codePage);
    os::EmptyClipboard();
    if (!os::SetClipboardData(os::FormatUnicodeText, unicode)) {
        if (ansi) os::FreeBlock(ansi);
        return false;
    }
    if (ansi) os::SetClipboardData(os::FormatText, ansi);  // a missing CF_TEXT alone does not stop the paste
    // Windows makes CF_TEXT and CF_OEMTEXT through the locale's code page where they are missing, too.
    os::Block localeBlock = locale ? os::NewLocaleBlock(locale) : nullptr;
    if (localeBlock) os::SetClipboardData(os::FormatLocale, localeBlock);
    return true;
}

}  // namespace

bool ConversionChanges(bool invertCase, const char16_t* text, std::size_t length) {
    return ConversionFor(invertCase)(text, length, nullptr);
}

namespace {

bool ConvertAndPlace(bool invertCase, textconv::Script& script) {
    std::size_t length = 0;
    os::Block converted = ConvertedText(ConversionFor(invertCase), length, script);
    return converted && PlaceText(converted, length);
}

}  // namespace

// Builds that have exceptions end any of them like any other failure: the
// clipboard untouched, nothing pasted. (The shipped program is built without
// exceptions, and nothing in the run throws.)
bool ConvertClipboard(bool invertCase, textconv::Script& script) {
#if __cpp_exceptions
    try {
        return ConvertAndPlace(invertCase, script);
    } catch (...) {
        return false;
    }
#else
    return ConvertAndPlace(invertCase, script);
#endif
}
