// One run of the converter: copy the selection of the foreground application,
// convert it, paste the result over it; with nothing selected, the same for
// the run of words typed by mistake before the caret.
#pragma once

#include <cstddef>

// The bounds and graces of a run, each with why it is what it is. Waits end
// as soon as what they wait for comes (a clipboard change, a request for the
// converted text, a new press); these say how long at most.

// ---- Waiting for the application and the clipboard
// A copy of the selection: an application slower than this is left alone.
constexpr unsigned CopyWaitMilliseconds = 1000;
// Once the application has taken the copy keys, how long a copy may still take
// to show: browsers and Electron copy in another of their processes. Programs
// that copy in the thread that takes the keys have copied by then.
constexpr unsigned CopyGraceMilliseconds = 200;
// The clipboard held by another program: opening it is tried this long.
constexpr unsigned OpenWaitMilliseconds = 500;
// Keeping the user's clipboard, waiting for it to come free included: a program
// that renders its formats on request may be slow, or hung, and meanwhile no
// other program can have the clipboard.
constexpr unsigned KeepMilliseconds = 500;
// How long Alt+Esc may take to bring another window to the front.
constexpr unsigned SwitchWaitMilliseconds = 200;
// How often what nothing tells of is looked at: whether the application has
// taken keys (its input state), whether the clipboard has come free, whether keys are up.
constexpr unsigned PollMilliseconds = 1;

// ---- Copies that come late
// How long after copy keys not taken, or taken by a program that copies in
// another thread and never answered within its grace, their copy may still come.
constexpr unsigned LateCopyMilliseconds = 3000;
// How long a copy may still come after the keys were taken without one, from a
// program that copies in another thread and has answered within its grace
// before; and after a late copy has come, for the ones that may follow it.
constexpr unsigned LateCopyQuietMilliseconds = 500;

// ---- The paste
// How long the paste is waited for to read the converted text.
constexpr unsigned PasteReadMilliseconds = 3000;
// Before the paste keys, how long a program that reads every change at once (a
// clipboard monitor) is given to come, and at most to let go of the clipboard
// again: the application's paste opens it once, and pastes nothing if it is taken.
constexpr unsigned EarlyReaderMilliseconds = 20;
constexpr unsigned EarlyReadWaitMilliseconds = 300;

// ---- The run before the caret, when nothing is selected
// Copies to take it in: a word at the first, twice as many at each after, which
// reaches the look-back in fewer.
constexpr int RunCopies = 10;
// How much of the text before the caret is looked at, in UTF-16 units (the
// look-back of the words' statistics): a longer word is left alone.
constexpr std::size_t WordRoom = 1024;
// Copies to let go of a selection of ours again, each after keys that go as far
// as is sure to be needed: a program that steps over a character in several
// presses takes a few more.
constexpr int LetGoCopies = 64;
// More presses than this to let go of a selection of ours, and it is let go at
// the line's end instead: in some programs each press over a long line takes
// longer than the one before.
constexpr std::size_t LongSelectionSteps = 64;
// More presses than this to let go of what stands before the run, and they go a word a press.
constexpr std::size_t ShortLetGoSteps = 16;
// How long after a run a press in the same field may still give back what it
// converted: the next press at once, not one that comes back to it later.
constexpr unsigned NoteMilliseconds = 10000;

// ---- The user's presses, and the runs that follow one another
// How long after a key of ours went out the system may still stamp it as input.
constexpr unsigned InputStampMilliseconds = 50;
// How long a run, once done, waits for the keys that are down to be let go
// before it notes that it has ended: a hotkey held repeats, and each repeat
// started before then converts nothing (it would convert the text back).
constexpr unsigned KeysUpWaitMilliseconds = 3000;
// How long a run waits for the one before it to end, or give way.
constexpr unsigned RunGuardWaitMilliseconds = 30000;

// `firstArgument` as split from the command line: "1" inverts the case, anything
// else swaps the layout, and an empty one first switches to the next window.
// Returns the process exit code.
int RunConverter(const char* firstArgument);
