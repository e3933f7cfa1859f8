// The bounds, graces and fixed pauses of a run, each with why it is what it
// is: every file of the converter may include this, the Win32 layer too.
// Waits end as soon as what they wait for comes (a clipboard change, a
// request for the converted text, a new press); the bounds say how long at most.
#pragma once

#include <cstddef>

// ---- The fixed pauses: the program's own timing, the same in every run
// As the run starts: with the pause after the layout, a fifth of a second for
// the user to let go of the hotkey before the first key goes out (the read-me
// asks users to let go at once).
constexpr unsigned StartPauseMilliseconds = 100;
// After the Russian layout is loaded and made this thread's, before any key goes out.
constexpr unsigned LayoutPauseMilliseconds = 100;
// After the first copy keys, before the run first looks at the clipboard: most
// applications have copied by then.
constexpr unsigned FirstLookMilliseconds = 50;
// With the clipboard open on the application's copy, before it is read.
constexpr unsigned CopyReadPauseMilliseconds = 100;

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
// More than this is not kept: a clipboard of a user's, not an archive's.
constexpr std::size_t KeptBytesBound = 64u << 20;
constexpr int KeptFormatsBound = 64;
// How long Alt+Esc may take to bring another window to the front.
constexpr unsigned SwitchWaitMilliseconds = 200;
// How often what nothing tells of is looked at: whether the application has
// taken keys (its input state), whether the clipboard has come free, whether keys are up.
constexpr unsigned PollMilliseconds = 1;
// A control asked a question of numbers (its selection, its kind) has this
// long to answer: a hung program is not waited for.
constexpr unsigned ControlAnswerMilliseconds = 200;
// How long a window's thread may take to answer and still count as answering at once.
constexpr unsigned AtOnceMilliseconds = 100;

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
// gvim reads its paste twice, a few milliseconds apart (up to 4 with every
// core busy), and nothing marks the second read: the user's copy goes back
// once the clipboard has rested this long after the last render, or change.
constexpr unsigned VimPasteRestMilliseconds = 100;

// ---- The mistyped words before the caret, when nothing is selected
// Copies to take them in: a word at the first, twice as many at each after,
// which reaches the look-back in fewer.
constexpr int TakeInCopies = 10;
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
// More presses than this to let go of what stands before the words, and they go a word a press.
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
// How long a run waits for the one before it to end, or let it go.
constexpr unsigned RunGuardWaitMilliseconds = 30000;
