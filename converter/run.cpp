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

// Whether the copy is an editor's copy of the whole line the caret is on, made
// because nothing was selected: converted and pasted, it would land as a
// garbled duplicate of that line at the caret.
bool WholeLineCopied() {
    // Both marks are often offered without data, to be rendered on request: their presence says it.
    for (const char* mark : {"MSDEVLineSelect", "VisualStudioEditorOperationsLineCutCopyClipboardTag"}) {
        const unsigned format = os::ClipboardFormat(mark);
        if (format && os::HasClipboardFormat(format)) return true;
    }
    // VS Code and its forks: their editor metadata, as Chromium keeps web clipboard types, or registered directly.
    const unsigned webData = os::ClipboardFormat("Chromium Web Custom MIME Data Format");
    if (webData && os::ClipboardDataPasses(webData, WebCustomDataSaysWholeLine)) return true;
    const unsigned editorData = os::ClipboardFormat("vscode-editor-data");
    return editorData && os::ClipboardDataPasses(editorData, EditorDataSaysWholeLine);
}

// Places `text` in both formats; false when the clipboard did not take it.
// The Unicode block comes first: without it the clipboard is left untouched.
bool PlaceText(const std::u16string& text) {
    os::Block unicode = os::MakeClipboardBlock(os::FormatUnicodeText, text);
    if (!unicode) return false;
    // Best fit would turn characters the code page lacks into look-alikes; the
    // UTF-8 code page has them all, and WideCharToMultiByte refuses the flag there.
    const unsigned ansiFlags = os::AnsiCodePage() == os::CodePageUtf8 ? 0 : os::NoBestFitChars;
    os::Block ansi = os::MakeClipboardBlock(os::FormatText, text, ansiFlags);
    os::EmptyClipboard();
    if (ansi) os::SetClipboardData(os::FormatText, ansi);  // a missing CF_TEXT alone does not stop the paste
    return os::SetClipboardData(os::FormatUnicodeText, unicode);
}

// Converts the text on the open clipboard; true when the converted text is on
// it and should be pasted. Nothing is touched when there is no text, or when
// the conversion changes nothing: the application's own copy then stays, with
// its richer formats, and no paste drops formatting or deletes an object that
// was exported as an empty text.
bool ConvertClipboard(bool invertCase) {
    std::u16string text;
    if (!os::ReadClipboard(os::FormatUnicodeText, text) && !os::ReadClipboard(os::FormatText, text)) return false;
    if (text.empty()) return false;
    std::u16string converted = invertCase ? textconv::InvertCase(text) : textconv::SwapLayout(text);
    if (converted == text) return false;
    std::u16string().swap(text);  // give its memory back before the blocks are made
    return PlaceText(converted);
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

int RunConverter(const std::string& firstArgument) {
    // A second press while a run is going would copy the same selection and
    // paste it again after the first run's result: only one run at a time.
    if (!os::TakeRunGuard()) return 0;
    os::Window window = os::CreateHiddenWindow();
    os::Sleep(100);
    os::LoadLayout("00000419", os::LayoutActivate);
    os::Sleep(100);

    const bool invertCase = firstArgument == "1";
    if (firstArgument.empty()) SendWindowSwitchKeys();
    const unsigned sequenceBefore = os::ClipboardSequence();
    const unsigned long long copySent = os::Milliseconds();
    SendCopyKeys();
    os::Sleep(50);

    // Without fresh text from the selection there is nothing to convert: the
    // clipboard and the document stay exactly as they were.
    if (WaitForClipboardChange(sequenceBefore, copySent)) {
        // Where the copy came from, and so where the paste must go.
        const os::KeyboardFocus copiedFrom = os::FocusedControl();
        if (OpenClipboardPatiently(window)) {
            os::Sleep(100);
            bool placed = false;
            try {
                placed = !WholeLineCopied() && ConvertClipboard(invertCase);
            } catch (...) {
                // Memory running out, or a text too long for a string: the run
                // ends like any other failure, the clipboard closed untouched, nothing pasted.
            }
            os::CloseClipboard();
            // The user may have gone to another window or field meanwhile: a
            // paste there would replace its selection with text from this one.
            // The converted text stays on the clipboard, to be pasted by hand.
            if (placed && os::FocusedControl() == copiedFrom) SendPasteKeys();
        }
    }
    os::DestroyWindow(window);
    return 0;
}
