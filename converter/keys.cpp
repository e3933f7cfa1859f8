// The keys the converter types, and what the shared input state says of them
// and of the user's own presses.
#include "keys.h"

#include "bounds.h"
#include "platform.h"

namespace {

constexpr unsigned char VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;
constexpr unsigned char VkEscape = 0x1B, VkInsert = 0x2D, VkEnd = 0x23, VkLeft = 0x25, VkRight = 0x27;
constexpr unsigned char ScanShift = 0x2A, ScanControl = 0x1D, ScanAlt = 0x38;
constexpr unsigned char ScanEscape = 0x01, ScanInsert = 0x52, ScanEnd = 0x4F, ScanLeft = 0x4B, ScanRight = 0x4D;

void Send(Keyboard& keys, unsigned char virtualKey, unsigned char scanCode, unsigned flags) {
    os::KeybdEvent(virtualKey, scanCode, flags);
    keys.lastSent = static_cast<unsigned long>(os::Milliseconds());
}

// Insert is an extended key on both of its events; the modifiers are the left-hand keys.
void SendWithInsert(Keyboard& keys, unsigned char modifier, unsigned char modifierScan) {
    Send(keys, modifier, modifierScan, 0);
    Send(keys, VkInsert, ScanInsert, os::KeyExtended);
    Send(keys, VkInsert, ScanInsert, os::KeyExtended | os::KeyUp);
    Send(keys, modifier, modifierScan, os::KeyUp);
}

void SendArrow(Keyboard& keys, unsigned char arrow, unsigned char scan) {
    Send(keys, arrow, scan, os::KeyExtended);
    Send(keys, arrow, scan, os::KeyExtended | os::KeyUp);
}

// Shift and an arrow, pressed `count` times.
void SendShiftArrows(Keyboard& keys, unsigned char arrow, unsigned char scan, std::size_t count) {
    if (!count) return;
    Send(keys, VkShift, ScanShift, 0);
    for (std::size_t i = 0; i < count; ++i) SendArrow(keys, arrow, scan);
    Send(keys, VkShift, ScanShift, os::KeyUp);
}

}  // namespace

void SendCopyKeys(Keyboard& keys) { SendWithInsert(keys, VkControl, ScanControl); }
void SendPasteKeys(Keyboard& keys) { SendWithInsert(keys, VkShift, ScanShift); }

void SendWindowSwitchKeys(Keyboard& keys) {
    Send(keys, VkMenu, ScanAlt, 0);
    Send(keys, VkEscape, ScanEscape, 0);
    Send(keys, VkEscape, ScanEscape, os::KeyUp);
    Send(keys, VkMenu, ScanAlt, os::KeyUp);
}

namespace {

void SendWordArrows(Keyboard& keys, unsigned char arrow, unsigned char scan, std::size_t count) {
    Send(keys, VkControl, ScanControl, 0);
    SendShiftArrows(keys, arrow, scan, count);
    Send(keys, VkControl, ScanControl, os::KeyUp);
}

}  // namespace

void SendWordLefts(Keyboard& keys, std::size_t count) { SendWordArrows(keys, VkLeft, ScanLeft, count); }
void SendWordRights(Keyboard& keys, std::size_t count) { SendWordArrows(keys, VkRight, ScanRight, count); }
void SendShiftEnd(Keyboard& keys) { SendShiftArrows(keys, VkEnd, ScanEnd, 1); }
void SendShiftLinesOn(Keyboard& keys, std::size_t count) {
    Send(keys, VkShift, ScanShift, 0);
    for (std::size_t i = 0; i < count; ++i) {
        SendArrow(keys, VkRight, ScanRight);
        SendArrow(keys, VkEnd, ScanEnd);
    }
    Send(keys, VkShift, ScanShift, os::KeyUp);
}

void SendShiftLeft(Keyboard& keys) { SendShiftArrows(keys, VkLeft, ScanLeft, 1); }
void SendShiftLefts(Keyboard& keys, std::size_t count) { SendShiftArrows(keys, VkLeft, ScanLeft, count); }
void SendShiftRights(Keyboard& keys, std::size_t count) { SendShiftArrows(keys, VkRight, ScanRight, count); }
void SendRight(Keyboard& keys) { SendArrow(keys, VkRight, ScanRight); }

InsertState NoteInsert() { return {os::KeyState(VkInsert)}; }

// Insert's toggle flips at each press the thread takes; Ctrl is taken after
// it, so once Ctrl is up again the thread has handled Insert.
bool PasteKeysTaken(const InsertState& note) { return (os::KeyState(VkInsert) & 1) != (note.before & 1); }
bool CopyKeysTaken(const InsertState& note) { return PasteKeysTaken(note) && os::KeyState(VkControl) >= 0; }
bool PasteKeysHandled(const InsertState& note) { return PasteKeysTaken(note) && os::KeyState(VkShift) >= 0; }
bool PasteKeysTakenAt(const InsertState& note, const os::RenderRequest& request) {
    return (request.insert & 1) != (note.before & 1);
}
bool PasteKeysHandledAt(const InsertState& note, const os::RenderRequest& request) {
    return PasteKeysTakenAt(note, request) && request.shift >= 0;
}

namespace {

bool TypedByUs(unsigned key) {
    const unsigned char typed[] = {VkShift, VkControl, VkMenu, VkEscape, VkInsert, VkEnd, VkLeft, VkRight,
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

}  // namespace

// A key down already (the hotkey, held) is left out: Wine gives the shared
// state a key's system state only once the key changes, its toggle with it.
// (Asking for the system's state first makes Wine give it for the rest.)
void NoteUserInput(Keyboard& keys, bool shared) {
    for (unsigned key = 1; key < 256; ++key)
        keys.heldSinceStart[key] = AskedAbout(key) && os::KeyDown(static_cast<unsigned char>(key));
    for (unsigned key = 1; shared && key < 256; ++key)
        keys.downBefore[key] = !TypedByUs(key) && os::KeyDown(static_cast<unsigned char>(key));
    keys.togglesNoted = shared && os::KeyboardState(keys.togglesBefore);
}

// Each press of a key or a mouse button flips its toggle; the keys the run
// types are left out (the application may take them later), and so are keys
// that were down when the run began.
bool UserPressedSince(const Keyboard& keys) {
    if (!keys.togglesNoted) {
        // The system stamps a key of ours when it takes it, a moment after it went out.
        const unsigned long since = os::LastInputTime() - keys.lastSent;  // wraps as the clock does
        return since < 0x80000000ul && since > InputStampMilliseconds;
    }
    unsigned char now[256];
    if (!os::KeyboardState(now)) return true;
    for (unsigned key = 1; key < 256; ++key)
        if (!TypedByUs(key) && !keys.downBefore[key] && ((now[key] ^ keys.togglesBefore[key]) & 1)) return true;
    return false;
}

bool KeysHeldSinceStart(Keyboard& keys) {
    bool any = false;
    for (unsigned key = 1; key < 256; ++key) {
        if (keys.heldSinceStart[key]) keys.heldSinceStart[key] = os::KeyDown(static_cast<unsigned char>(key));
        any = any || keys.heldSinceStart[key];
    }
    return any;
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
        if (any) os::Sleep(PollMilliseconds);
    }
}
