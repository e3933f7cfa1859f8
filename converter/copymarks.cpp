// The editors' marks on a copy, read off the open clipboard.
#include "copymarks.h"

#include "editordata.h"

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
