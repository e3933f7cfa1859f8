// The converter's side of the clipboard: getting it open, and placing marks of
// its own, or asking for others', there.
#pragma once

#include "bounds.h"
#include "platform.h"

// The clipboard, opened by the run: closed when this goes, or at Close. A step
// that leaves it open is handed it by reference, or hands it back; a step that
// closes it takes it (LeaveClipboard). Opening fails where another program has it.
class OpenedClipboard {
public:
    OpenedClipboard() = default;  // not open
    // Tries once, for our window.
    explicit OpenedClipboard(os::HiddenWindow& ours) : open_(os::OpenClipboard(ours.handle)) {}
    OpenedClipboard(OpenedClipboard&& other) : open_(other.open_) { other.open_ = false; }
    OpenedClipboard& operator=(OpenedClipboard&& other) {
        if (this != &other) {
            Close();
            open_ = other.open_;
            other.open_ = false;
        }
        return *this;
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    ~OpenedClipboard() { Close(); }
    explicit operator bool() const { return open_; }
    void Close() {
        if (open_) os::CloseClipboard();
        open_ = false;
    }

private:
    bool open_ = false;
};

// Opens the clipboard, waiting a while (at most `patience` ms) for another program to let go of it.
OpenedClipboard OpenClipboardPatiently(os::HiddenWindow& ours,
                                       unsigned long long patience = OpenWaitMilliseconds);

// Waits until no other program has had the clipboard open for a moment (at most
// OpenWaitMilliseconds): a monitor that was told of several changes reads them
// one after the other, and opens it again as soon as it has let go.
void WaitForTheClipboardToRest(os::HiddenWindow& ours);

// Whether the format of that name is on the open clipboard, with data or to be rendered on request.
bool Offered(const char* name);

// Places a mark a DWORD says on the open clipboard; one that cannot be made is left out.
void PlaceMark(const char* name, unsigned long value);

// Learns the numbers of the formats the run looks for and places by name, before it types anything:
// each is a call to the system (under Wine, to its server: up to a twentieth of a millisecond), which
// would otherwise come between the copy keys and the paste keys.
void LearnClipboardFormats();
