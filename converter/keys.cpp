#include "keys.h"

#include "platform.h"
#include "run.h"

namespace {

constexpr unsigned char VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;
constexpr unsigned char VkEscape = 0x1B, VkInsert = 0x2D, VkLeft = 0x25, VkRight = 0x27;
constexpr unsigned char ScanShift = 0x2A, ScanControl = 0x1D, ScanAlt = 0x38;
constexpr unsigned char ScanEscape = 0x01, ScanInsert = 0x52, ScanLeft = 0x4B, ScanRight = 0x4D;

unsigned long lastSent;  // when the last key went out, on the clock's low 32 bits

void Send(unsigned char virtualKey, unsigned char scanCode, unsigned flags) {
    os::KeybdEvent(virtualKey, scanCode, flags);
    lastSent = static_cast<unsigned long>(os::Milliseconds());
}

// Insert is an extended key on both of its events; the modifiers are the left-hand keys.
void SendWithInsert(unsigned char modifier, unsigned char modifierScan) {
    Send(modifier, modifierScan, 0);
    Send(VkInsert, ScanInsert, os::KeyExtended);
    Send(VkInsert, ScanInsert, os::KeyExtended | os::KeyUp);
    Send(modifier, modifierScan, os::KeyUp);
}

void SendArrow(unsigned char arrow, unsigned char scan) {
    Send(arrow, scan, os::KeyExtended);
    Send(arrow, scan, os::KeyExtended | os::KeyUp);
}

// Shift and an arrow, pressed `count` times.
void SendShiftArrows(unsigned char arrow, unsigned char scan, std::size_t count) {
    if (!count) return;
    Send(VkShift, ScanShift, 0);
    for (std::size_t i = 0; i < count; ++i) SendArrow(arrow, scan);
    Send(VkShift, ScanShift, os::KeyUp);
}

}  // namespace

void SendCopyKeys() { SendWithInsert(VkControl, ScanControl); }
void SendPasteKeys() { SendWithInsert(VkShift, ScanShift); }

void SendWindowSwitchKeys() {
    Send(VkMenu, ScanAlt, 0);
    Send(VkEscape, ScanEscape, 0);
    Send(VkEscape, ScanEscape, os::KeyUp);
    Send(VkMenu, ScanAlt, os::KeyUp);
}

void SendWordLeftKeys() {
    Send(VkControl, ScanControl, 0);
    Send(VkShift, ScanShift, 0);
    SendArrow(VkLeft, ScanLeft);
    Send(VkShift, ScanShift, os::KeyUp);
    Send(VkControl, ScanControl, os::KeyUp);
}

void SendShiftLeft() { SendShiftArrows(VkLeft, ScanLeft, 1); }
void SendShiftRights(std::size_t count) { SendShiftArrows(VkRight, ScanRight, count); }
void SendRight() { SendArrow(VkRight, ScanRight); }

InsertState NoteInsert() { return {os::KeyState(VkInsert)}; }

// Insert's toggle flips at each press the thread takes; Ctrl is taken after
// it, so once Ctrl is up again the thread has handled Insert.
bool PasteKeysTaken(const InsertState& note) { return (os::KeyState(VkInsert) & 1) != (note.before & 1); }
bool CopyKeysTaken(const InsertState& note) { return PasteKeysTaken(note) && os::KeyState(VkControl) >= 0; }
bool PasteKeysHandled(const InsertState& note) { return PasteKeysTaken(note) && os::KeyState(VkShift) >= 0; }

namespace {

bool TypedByUs(unsigned key) {
    const unsigned char typed[] = {VkShift, VkControl, VkMenu, VkEscape, VkInsert, VkLeft, VkRight,
                                   0xA0,    0xA1,      0xA2,   0xA3,     0xA4,     0xA5};  // the left and right ones
    for (unsigned char ours : typed)
        if (key == ours) return true;
    return false;
}

// Mouse buttons are no hotkey, and the keys the converter types are not asked
// about: the application may not have taken them yet, and asking for a key's
// state clears its "pressed since" mark, which in Wine makes the application's
// input take that key's state of the moment (Shift up, before the paste's
// Insert is handled). The next run needs Insert's mark as well (os::AttachInput).
bool AskedAbout(unsigned key) { return key >= 0x08 && !TypedByUs(key); }

unsigned char togglesBefore[256];
bool downBefore[256];
bool togglesNoted;

}  // namespace

// A key down already (the hotkey, held) is left out: Wine gives the shared
// state a key's system state only once the key changes, its toggle with it.
// (Asking for the system's state first makes Wine give it for the rest.)
void NoteUserInput(bool shared) {
    for (unsigned key = 1; shared && key < 256; ++key)
        downBefore[key] = !TypedByUs(key) && os::KeyDown(static_cast<unsigned char>(key));
    togglesNoted = shared && os::KeyboardState(togglesBefore);
}

// Each press of a key or a mouse button flips its toggle; the keys the run
// types are left out (the application may take them later), and so are keys
// that were down when the run began.
bool UserPressedSince() {
    if (!togglesNoted) {
        // The system stamps a key of ours when it takes it, a moment after it went out.
        const unsigned long since = os::LastInputTime() - lastSent;  // wraps as the clock does
        return since < 0x80000000ul && since > InputStampMilliseconds;
    }
    unsigned char now[256];
    if (!os::KeyboardState(now)) return true;
    for (unsigned key = 1; key < 256; ++key)
        if (!TypedByUs(key) && !downBefore[key] && ((now[key] ^ togglesBefore[key]) & 1)) return true;
    return false;
}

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
