#include "run.h"

#include "platform.h"
#include "textconv.h"
#include "wholeline.h"

namespace {

constexpr unsigned char VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;
constexpr unsigned char VkEscape = 0x1B, VkInsert = 0x2D;
constexpr unsigned char ScanShift = 0x2A, ScanControl = 0x1D, ScanAlt = 0x38;
constexpr unsigned char ScanEscape = 0x01, ScanInsert = 0x52;

// Insert is an extended key on both of its events; the modifiers are the left-hand keys.
void SendWithInsert(unsigned char modifier, unsigned char modifierScan) {
    os::KeybdEvent(modifier, modifierScan, 0);
    os::KeybdEvent(VkInsert, ScanInsert, os::KeyExtended);
    os::KeybdEvent(VkInsert, ScanInsert, os::KeyExtended | os::KeyUp);
    os::KeybdEvent(modifier, modifierScan, os::KeyUp);
}

// The application answers the copy keys on its own schedule. Waiting for the
// clipboard to change is what tells a copy from stale text: nothing selected,
// or an application too slow, leaves the sequence number as it was.
bool WaitForClipboardChange(unsigned sequenceBefore, unsigned long long start) {
    while (os::ClipboardSequence() == sequenceBefore) {
        if (os::Milliseconds() - start >= CopyWaitMilliseconds) return false;
        os::Sleep(WaitStepMilliseconds);
    }
    return true;
}

bool OpenClipboardPatiently(os::Window owner) {
    const unsigned long long start = os::Milliseconds();
    while (!os::OpenClipboard(owner)) {
        if (os::Milliseconds() - start >= OpenWaitMilliseconds) return false;
        os::Sleep(WaitStepMilliseconds);
    }
    return true;
}

// Alt+Esc sends the window in front to the back. The copy keys are for the one
// that comes to the front then: they go out once another window is in front, or
// after a while, should none come (a single window, or no window manager).
void SwitchWindow() {
    const os::Window front = os::FocusedControl().window;
    SendWindowSwitchKeys();
    const unsigned long long sent = os::Milliseconds();
    while (os::FocusedControl().window == front && os::Milliseconds() - sent < SwitchWaitMilliseconds)
        os::Sleep(WaitStepMilliseconds);
}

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

// Whether the copy is an editor's copy of the whole line the caret is on, made
// because nothing was selected: converted and pasted, it would land as a
// garbled duplicate of that line at the caret.
bool WholeLineCopied() {
    // Both marks are often offered without data, to be rendered on request: their presence says it.
    // Scintilla marks a selection made in line mode too, which may hold many lines: only one line is its copy of the line.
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

using Conversion = bool (*)(const char16_t* text, std::size_t length, char16_t* out);

// The clipboard's text, converted straight into a new block for CF_UNICODETEXT
// with its NUL, and its length; null when there is no text, when the conversion
// changes nothing, or when memory runs out. Nothing else is allocated.
os::Block ConvertedText(Conversion convert, std::size_t& length) {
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
// Unicode text. False when the clipboard did not take it. Until then the
// clipboard is left untouched.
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

// Converts the text on the open clipboard; true when the converted text is on
// it and should be pasted. Nothing is touched when there is no text, or when
// the conversion changes nothing: the application's own copy then stays, with
// its richer formats, and no paste drops formatting or deletes an object that
// was exported as an empty text.
bool ConvertClipboard(bool invertCase) {
    const Conversion convert = invertCase ? Conversion{textconv::InvertCase} : Conversion{textconv::SwapLayout};
    std::size_t length = 0;
    os::Block converted = ConvertedText(convert, length);
    return converted && PlaceText(converted, length);
}

}  // namespace

void SendCopyKeys() { SendWithInsert(VkControl, ScanControl); }
void SendPasteKeys() { SendWithInsert(VkShift, ScanShift); }

void SendWindowSwitchKeys() {
    os::KeybdEvent(VkMenu, ScanAlt, 0);
    os::KeybdEvent(VkEscape, ScanEscape, 0);
    os::KeybdEvent(VkEscape, ScanEscape, os::KeyUp);
    os::KeybdEvent(VkMenu, ScanAlt, os::KeyUp);
}

int RunConverter(const char* firstArgument) {
    // A second press while a run is going would copy the same selection and
    // paste it again after the first run's result: only one run at a time.
    if (!os::TakeRunGuard()) return 0;
    // Without a window to own it, the clipboard could be emptied but not filled.
    os::Window window = os::CreateHiddenWindow();
    if (!window) return 0;
    os::Sleep(100);
    os::LoadLayout("00000419", os::LayoutActivate);
    os::Sleep(100);

    const bool invertCase = firstArgument[0] == '1' && firstArgument[1] == '\0';
    if (firstArgument[0] == '\0') SwitchWindow();
    // Where the copy keys go, and so where the paste must go. The focus is read
    // again when the copy is seen and before the paste: a slow application may
    // answer the copy after the user has clicked into another window.
    const os::KeyboardFocus focus = os::FocusedControl();
    const unsigned sequenceBefore = os::ClipboardSequence();
    const unsigned long long copySent = os::Milliseconds();
    SendCopyKeys();
    os::Sleep(50);

    // Without fresh text from the selection there is nothing to convert: the
    // clipboard and the document stay exactly as they were.
    if (WaitForClipboardChange(sequenceBefore, copySent)) {
        const bool focusKept = os::FocusedControl() == focus;
        if (OpenClipboardPatiently(window)) {
            os::Sleep(100);
            bool placed = false;
#if __cpp_exceptions
            // The shipped program is built without exceptions, and nothing in the
            // run throws. Built with them, any exception ends the run like any
            // other failure: the clipboard closed untouched, nothing pasted.
            try {
                placed = !WholeLineCopied() && ConvertClipboard(invertCase);
            } catch (...) {
            }
#else
            placed = !WholeLineCopied() && ConvertClipboard(invertCase);
#endif
            os::CloseClipboard();
            // The user may have gone to another window or field meanwhile: a
            // paste there would replace its selection with text from this one.
            // The converted text stays on the clipboard, to be pasted by hand.
            if (placed && focusKept && os::FocusedControl() == focus) SendPasteKeys();
        }
    }
    os::DestroyWindow(window);
    return 0;
}
