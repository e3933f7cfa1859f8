// Getting the clipboard open, and the marks on it.
#include "clipboard.h"

#include <utility>

#include "bounds.h"

OpenedClipboard OpenClipboardPatiently(os::HiddenWindow& ours, unsigned long long patience) {
    const unsigned long long start = os::Milliseconds();
    for (;;) {
        OpenedClipboard clipboard(ours);
        if (clipboard || os::Milliseconds() - start >= patience) return clipboard;
        // A program that has it open for a change says when it is done; one that only reads does not.
        os::Wait(ours, PollMilliseconds);
    }
}

void WaitForTheClipboardToRest(os::HiddenWindow& ours) {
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

// A format offered to be rendered on request says it by its presence alone.
bool Offered(const char* name) {
    const unsigned format = os::ClipboardFormat(name);
    return format && os::HasClipboardFormat(format);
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

void LearnClipboardFormats() {
    static const char* const names[] = {
        "ExcludeClipboardContentFromMonitorProcessing", "Clipboard Viewer Ignore", "MSDEVLineSelect",
        "VisualStudioEditorOperationsLineCutCopyClipboardTag", "Chromium Web Custom MIME Data Format",
        "vscode-editor-data", "MSDEVColumnSelect", "Borland IDE Block Type", "CanIncludeInClipboardHistory",
        "CanUploadToCloudClipboard"};
    for (const char* name : names) os::ClipboardFormat(name);
}
