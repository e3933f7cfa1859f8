// The keys the converter types into the application, with the scan codes and
// flags a keyboard gives, and what the application's input state says of them.
#pragma once

#include <cstddef>

#include "platform.h"

// What the run notes of the keyboard: when its last key went out, and, where
// the application's input state is shared, every key's toggle and whether it
// was down when the run began, to tell later whether the user has pressed
// anything since.
struct Keyboard {
    unsigned long lastSent;  // on the clock's low 32 bits
    unsigned char togglesBefore[256];
    bool downBefore[256];
    bool togglesNoted;
    bool heldSinceStart[256];  // down when the run began, and not let go since
};

void SendCopyKeys(Keyboard& keys);          // Ctrl+Insert
void SendPasteKeys(Keyboard& keys);         // Shift+Insert
void SendWindowSwitchKeys(Keyboard& keys);  // Alt+Esc
// Ctrl+Shift+Left, `count` times: the selection grows back to where the application sees words start.
void SendWordLefts(Keyboard& keys, std::size_t count);
// Ctrl+Shift+Right, `count` times: the selection's moving end goes back, a word a press.
void SendWordRights(Keyboard& keys, std::size_t count);
void SendShiftLeft(Keyboard& keys);     // Shift+Left: the selection grows by one character
void SendShiftRights(Keyboard& keys, std::size_t count);  // Shift+Right, `count` times: the selection's moving end goes back
void SendShiftLefts(Keyboard& keys, std::size_t count);   // Shift+Left, `count` times
void SendShiftEnd(Keyboard& keys);      // Shift+End: the moving end to the end of the line
// Shift+Right and Shift+End, `count` times: from the end of a line as the program wraps it, the moving end
// to the end of the line `count` lines on.
void SendShiftLinesOn(Keyboard& keys, std::size_t count);
void SendRight(Keyboard& keys);         // Right alone: lets a selection go

// The state of Insert in the application's thread, before keys go out, to tell
// afterwards whether that thread has taken them from its queue.
struct InsertState {
    short before;
};
InsertState NoteInsert();
// Whether the thread has taken the copy keys sent since `note`: Insert, and Ctrl up again.
bool CopyKeysTaken(const InsertState& note);
// Whether it has taken the Insert of the paste keys sent since `note`: a paste
// reads the clipboard while that key is handled.
bool PasteKeysTaken(const InsertState& note);
// ... and handled them: Shift, which follows Insert, is up again.
bool PasteKeysHandled(const InsertState& note);
// The same, as the key states that came with a request to our window tell.
bool PasteKeysTakenAt(const InsertState& note, const os::RenderRequest& request);
bool PasteKeysHandledAt(const InsertState& note, const os::RenderRequest& request);

// Notes the toggles of every key, where the application's input state is
// shared, to tell later whether the user has pressed anything since.
void NoteUserInput(Keyboard& keys, bool shared);
// Whether the user has pressed a key or a mouse button since NoteUserInput (a
// mouse that only moved copies nothing); where the state is not shared, since
// the last key the run typed, any input at all.
bool UserPressedSince(const Keyboard& keys);

// Whether a key that was down when the run began (the hotkey, held) has been
// down ever since; each call notes the keys let go meanwhile.
bool KeysHeldSinceStart(Keyboard& keys);

// Waits, handling messages, until every key that is down now has been let go,
// or `limit` ms have passed.
void WaitForKeysUp(unsigned limit);
