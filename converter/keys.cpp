#include "keys.h"

#include "platform.h"
#include "run.h"

namespace {

constexpr unsigned char VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;
constexpr unsigned char VkEscape = 0x1B, VkInsert = 0x2D, VkLeft = 0x25, VkRight = 0x27;
constexpr unsigned char ScanShift = 0x2A, ScanControl = 0x1D, ScanAlt = 0x38;
constexpr unsigned char ScanEscape = 0x01, ScanInsert = 0x52, ScanLeft = 0x4B, ScanRight = 0x4D;

// Insert is an extended key on both of its events; the modifiers are the left-hand keys.
void SendWithInsert(unsigned char modifier, unsigned char modifierScan) {
    os::KeybdEvent(modifier, modifierScan, 0);
    os::KeybdEvent(VkInsert, ScanInsert, os::KeyExtended);
    os::KeybdEvent(VkInsert, ScanInsert, os::KeyExtended | os::KeyUp);
    os::KeybdEvent(modifier, modifierScan, os::KeyUp);
}

void SendArrow(unsigned char arrow, unsigned char scan) {
    os::KeybdEvent(arrow, scan, os::KeyExtended);
    os::KeybdEvent(arrow, scan, os::KeyExtended | os::KeyUp);
}

// Shift and an arrow, pressed `count` times.
void SendShiftArrows(unsigned char arrow, unsigned char scan, std::size_t count) {
    if (!count) return;
    os::KeybdEvent(VkShift, ScanShift, 0);
    for (std::size_t i = 0; i < count; ++i) SendArrow(arrow, scan);
    os::KeybdEvent(VkShift, ScanShift, os::KeyUp);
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

void SendWordLeftKeys() {
    os::KeybdEvent(VkControl, ScanControl, 0);
    os::KeybdEvent(VkShift, ScanShift, 0);
    SendArrow(VkLeft, ScanLeft);
    os::KeybdEvent(VkShift, ScanShift, os::KeyUp);
    os::KeybdEvent(VkControl, ScanControl, os::KeyUp);
}

void SendShiftLeft() { SendShiftArrows(VkLeft, ScanLeft, 1); }
void SendShiftRights(std::size_t count) { SendShiftArrows(VkRight, ScanRight, count); }
void SendRight() { SendArrow(VkRight, ScanRight); }

InsertState NoteInsert() { return {os::KeyState(VkInsert)}; }

// Insert's toggle flips at each press the thread takes; Ctrl is taken after
// it, so once Ctrl is up again the thread has handled Insert.
bool PasteKeysTaken(const InsertState& note) { return (os::KeyState(VkInsert) & 1) != (note.before & 1); }
bool CopyKeysTaken(const InsertState& note) { return PasteKeysTaken(note) && os::KeyState(VkControl) >= 0; }

namespace {

// Mouse buttons are no hotkey, and the keys the converter types are not asked
// about: the application may not have taken them yet, and asking for a key's
// state clears its "pressed since" mark, which in Wine makes the application's
// input take that key's state of the moment (Shift up, before the paste's
// Insert is handled). The next run needs Insert's mark as well (os::AttachInput).
bool AskedAbout(unsigned key) {
    const unsigned char typed[] = {VkShift, VkControl, VkMenu, VkEscape, VkInsert, VkLeft, VkRight,
                                   0xA0,    0xA1,      0xA2,   0xA3,     0xA4,     0xA5};  // the left and right ones
    for (unsigned char ours : typed)
        if (key == ours) return false;
    return key >= 0x08;
}

}  // namespace

void WaitForKeysUp(unsigned limit) {
    bool down[256] = {};
    for (unsigned key = 0; key < 0xFF; ++key) down[key] = AskedAbout(key) && os::KeyDown(static_cast<unsigned char>(key));
    const unsigned long long start = os::Milliseconds();
    for (bool any = true; any && os::Milliseconds() - start < limit;) {
        any = false;
        for (unsigned key = 0; key < 0xFF; ++key) {
            if (down[key]) down[key] = os::KeyDown(static_cast<unsigned char>(key));
            any = any || down[key];
        }
        if (any) os::Sleep(WaitStepMilliseconds);
    }
}
