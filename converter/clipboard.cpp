// Getting the clipboard, reading editors' marks on it, placing marks of our own.
#include "clipboard.h"

#include <utility>

#include "bounds.h"
#include "wholeline.h"

OpenedClipboard OpenClipboardPatiently(const os::HiddenWindow& ours, unsigned long long patience) {
    const unsigned long long start = os::Milliseconds();
    for (;;) {
        OpenedClipboard clipboard(ours);
        if (clipboard || os::Milliseconds() - start >= patience) return clipboard;
        // A program that has it open for a change says when it is done; one that only reads does not.
        os::Wait(ours, PollMilliseconds);
    }
}

void WaitForTheClipboardToRest(const os::HiddenWindow& ours) {
    const unsigned long long start = os::Milliseconds();
    unsigned long long heldAt = start;
    for (;;) {
        const unsigned long long now = os::Milliseconds();
        if (os::ClipboardOpenerProcess()) {
            heldAt = now;
        } else if (now - heldAt >= EarlyReaderMilliseconds) {
            // Free as far as can be told, at this very moment: a program that has it open for no window
            // of its own shows only by the clipboard refusing to open. (It is closed again at once.)
            if (OpenedClipboard(ours)) return;
            heldAt = now;
        }
        if (now - start >= OpenWaitMilliseconds) return;
        os::Sleep(PollMilliseconds);
    }
}

namespace {

// Whether the clipboard's text is one line with its line break: an editor's
// copy of the caret's line ends with one, even on the last line, while a
// selection made in line mode ends with the last line's last character.
// (Windows makes the Unicode text of any text placed.)
bool CopyIsOneWholeLine() {
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    std::size_t length = text ? copied.length : 0;
    const bool broken = length && (text[length - 1] == u'\n' || text[length - 1] == u'\r');
    if (length >= 2 && text[length - 2] == u'\r' && text[length - 1] == u'\n') --length;
    bool one = broken;
    for (std::size_t i = 0; one && i + 1 < length; ++i) one = text[i] != u'\n' && text[i] != u'\r';
    if (text) os::UnlockClipboardText(copied);
    return one;
}

// Scintilla's mark of a rectangle that carries data: one byte, 2.
bool SaysBlockIsColumns(const unsigned char* data, std::size_t size) { return size == 1 && data[0] == 2; }

}  // namespace

// A format offered to be rendered on request says it by its presence alone.
bool Offered(const char* name) {
    const unsigned format = os::ClipboardFormat(name);
    return format && os::HasClipboardFormat(format);
}

namespace {

bool DataPasses(const char* name, bool (*test)(const unsigned char* data, std::size_t size)) {
    const unsigned format = os::ClipboardFormat(name);
    return format && os::ClipboardDataPasses(format, test);
}

}  // namespace

// Converted and pasted, an editor's copy of the caret's line would land as a
// garbled duplicate of that line at the caret; several selections joined would
// be pasted whole into each of them.
CopyMarks ReadCopyMarks(const OpenedClipboard&) {
    CopyMarks marks = {};
    // Scintilla puts both its line marks on a selection made in line mode too,
    // which may hold many lines: only one line with its break is a copy of the caret's line.
    if (Offered("MSDEVLineSelect") || Offered("VisualStudioEditorOperationsLineCutCopyClipboardTag"))
        marks.wholeLine = CopyIsOneWholeLine();
    // VS Code and its forks: their editor metadata, as Chromium keeps web clipboard types, or registered directly.
    const char* const webData = "Chromium Web Custom MIME Data Format";
    marks.wholeLine = marks.wholeLine || DataPasses(webData, WebCustomDataSaysWholeLine) ||
                      DataPasses("vscode-editor-data", EditorDataSaysWholeLine);
    marks.several = DataPasses(webData, WebCustomDataSaysSeveralCursors) ||
                    DataPasses("vscode-editor-data", EditorDataSaysSeveralCursors);
    marks.columns = Offered("MSDEVColumnSelect") || DataPasses("Borland IDE Block Type", SaysBlockIsColumns);
    return marks;
}

namespace {

// A small block of a DWORD, for the marks that tell clipboard histories and monitors.
os::Block NewDwordBlock(unsigned long value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return os::NewDataBlock(bytes, sizeof bytes);
}

}  // namespace

void PlaceMark(const char* name, unsigned long value) {
    const unsigned format = os::ClipboardFormat(name);
    if (!format) return;
    if (os::Block block = NewDwordBlock(value)) os::SetClipboardData(format, std::move(block));
}

