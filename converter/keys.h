// The keys the converter types into the application, with the scan codes and
// flags a keyboard gives, and what the application's input state says of them.
#pragma once

#include <cstddef>

void SendCopyKeys();          // Ctrl+Insert
void SendPasteKeys();         // Shift+Insert
void SendWindowSwitchKeys();  // Alt+Esc
void SendWordLeftKeys();      // Ctrl+Shift+Left: the selection grows back to where the application sees a word start
void SendShiftLeft();         // Shift+Left: the selection grows by one character
void SendShiftRights(std::size_t count);  // Shift+Right, `count` times: the selection's moving end goes back
void SendRight();             // Right alone: lets a selection go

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

// Whether anyone has pressed a key or a mouse button since the last key the run typed.
bool InputSinceOurKeys();

// Waits, handling messages, until every key that is down now has been let go,
// or `limit` ms have passed.
void WaitForKeysUp(unsigned limit);
