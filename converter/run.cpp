#include "run.h"

#include "platform.h"
#include "textconv.h"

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

// Places `text` in both formats; false when the clipboard did not take it.
bool PlaceText(const std::u16string& text) {
    os::Block unicode = os::MakeClipboardBlock(os::FormatUnicodeText, text);
    os::Block ansi = os::MakeClipboardBlock(os::FormatText, text);
    os::EmptyClipboard();
    if (ansi) os::SetClipboardData(os::FormatText, ansi);  // a missing CF_TEXT alone does not stop the paste
    return unicode && os::SetClipboardData(os::FormatUnicodeText, unicode);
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
    if (WaitForClipboardChange(sequenceBefore, copySent) && OpenClipboardPatiently(window)) {
        os::Sleep(100);
        std::u16string text;
        bool haveText = os::ReadClipboard(os::FormatUnicodeText, text) ||
                        os::ReadClipboard(os::FormatText, text);
        bool placed = false;
        if (haveText) {
            placed = PlaceText(invertCase ? textconv::InvertCase(text) : textconv::SwapLayout(text));
        }
        os::CloseClipboard();
        if (placed) SendPasteKeys();
    }
    os::DestroyWindow(window);
    return 0;
}
