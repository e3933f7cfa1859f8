// One run of the converter, from its start to its end: the story of a run,
// each step in a file of its own.
#include "run.h"

#include <utility>

#include "bounds.h"
#include "clipboard.h"
#include "copymarks.h"
#include "ending.h"
#include "foreign.h"
#include "paste.h"
#include "platform.h"
#include "runstate.h"
#include "wordsbefore.h"

namespace {

constexpr unsigned LanguageRussian = 0x19, LanguageEnglish = 0x09;  // primary language IDs

// Alt+Esc sends the window in front to the back. The copy keys are for the one
// that comes to the front then: they go out once another window is in front, or
// after a while, should none come (a single window, or no window manager).
void SwitchWindow(Keyboard& keys) {
    const os::Window front = os::FocusedControl().window;
    SendWindowSwitchKeys(keys);
    const unsigned long long sent = os::Milliseconds();
    while (os::FocusedControl().window == front && os::Milliseconds() - sent < SwitchWaitMilliseconds)
        os::Sleep(PollMilliseconds);
}

// The installed keyboard layouts (HKL), as they were before the run loaded one.
struct Layouts {
    std::uintptr_t list[64];
    std::size_t count;
};

void ReadLayouts(Layouts& layouts) {
    const std::size_t count = os::KeyboardLayouts(layouts.list, 64);
    layouts.count = count < 64 ? count : 64;
}

// The first installed keyboard layout of the language the text is now written
// in: Russian for Cyrillic, English for Latin; 0 for none. None is ever loaded.
std::uintptr_t LayoutFor(textconv::Script script, const Layouts& installed) {
    if (script == textconv::Script::Neither) return 0;
    const unsigned language = script == textconv::Script::Cyrillic ? LanguageRussian : LanguageEnglish;
    for (std::size_t i = 0; i < installed.count; ++i)
        if ((installed.list[i] & 0x3FF) == language) return installed.list[i];
    return 0;
}

// Converts the copy of the selection on the clipboard, where it is one (not an
// editor's copy of the caret's line, nor of several selections joined), and
// places the result; true when it is there to be pasted. `nothingSelected`
// turns true where the copy says so.
bool ConvertTheSelection(Run& run, Copy& copy, bool& nothingSelected, textconv::Script& script) {
    const Target& target = run.target;
    // The user may have gone to another window or field meanwhile: a paste
    // there would replace its selection with text from this one. The
    // converted text then stays on the clipboard, to be pasted by hand.
    const bool focusKept = os::FocusedControl() == target.focus;
    OpenedClipboard clipboard = OpenClipboardPatiently(run.window);
    // Another program may have placed something since the copy was seen: that is no copy of the selection.
    // (gvim copies once for the keys: any change since is another program's.)
    if (clipboard && os::ClipboardSequence() != run.copies.seenSequence &&
        (target.kind == Control::Vim || PlacedByAnother(run.copies, run.window))) {
        clipboard.Close();
        copy = Copy::Foreign;
        KeepWhatAnotherPlaced(run);
    }
    if (!clipboard) return false;
    os::Sleep(CopyReadPauseMilliseconds);
    CopyMarks marks = ReadCopyMarks(clipboard);
    marks.wholeLine = marks.wholeLine && !LinesSelected(target);
    nothingSelected = marks.wholeLine;
    const Shape shape = marks.columns ? Shape::Rectangle : Shape::Plain;
    const bool placed = !marks.wholeLine && !marks.several && !SeveralSelections(target) &&
                        ConvertClipboard(run.offer, run.window, clipboard, run.fix, shape, script) && focusKept;
    LeaveClipboard(std::move(clipboard), run.copies);
    return placed;
}

// The paste keys, where the focus is still where the copy came from and the
// clipboard still holds what the run placed.
void Paste(Run& run, textconv::Script script, const Layouts& installed) {
    const Target& target = run.target;
    // Only what the run placed is pasted: what another program placed since stays, and is no paste.
    if (os::FocusedControl() != target.focus || !StillOurs(run)) return;
    // (Its window is the one the copy keys went to: the process is the one asked then.)
    NotePaste(run.offer, run.window, target, run.copies.application);
    SendPasteKeys(run.keys);
    // After a layout fix, the field is asked to type on in the language the text is now in.
    const std::uintptr_t layout = run.fix.kind == Conversion::Kind::SwapLayout ? LayoutFor(script, installed) : 0;
    if (layout) os::RequestInputLanguage(target.focus.control ? target.focus.control : target.focus.window, layout);
}

// Copies the selection, converts it and pastes the result over it; with
// nothing selected, the same for the mistyped words before the caret.
void CopyConvertPaste(Run& run, const Layouts& installed) {
    const Target& target = run.target;
    const BeforeKeys before = CopyKeys(run);
    os::Sleep(FirstLookMilliseconds);

    // Without fresh text from the selection there is nothing to convert: the
    // clipboard and the document stay exactly as they were.
    textconv::Script script = textconv::Script::Neither;
    Copy copy = WaitForCopy(run.window, run.copies, run.keys, before, target, CopyWaitMilliseconds);
    if (copy == Copy::Foreign) {
        KeepWhatAnotherPlaced(run);
        ToggleBackInVim(run.window, run.copies, run.keys, target);
    }
    // (A control that says it has a selection, though no copy came, has one: its copy failed.)
    bool nothingSelected = copy == Copy::NotMade && ControlSelection(target) != Selected::Yes;
    bool placed = copy == Copy::Seen && ConvertTheSelection(run, copy, nothingSelected, script);
    // Nothing selected, where a caret shows that text is typed: the words just typed.
    // (Where none shows, in a file list say, the keys that select would select files;
    // with several carets, they would select words before each.) Right after a run
    // converted more than a press can give back, its note says so, and nothing is.
    const bool leftAlone = run.note.valid && !run.note.undoable;
    if (nothingSelected && !leftAlone && target.focus.caret && os::FocusedControl() == target.focus &&
        !SeveralSelections(target)) {
        placed = SelectAndConvertTheWords(run, script);
        if (placed) run.offer.over = Offer::Over::TheWords;
    }
    if (placed) {
        LetEarlyReadersRead(run.offer);
        Paste(run, script, installed);
    }
    // The run lives on until the paste has read the converted text, and what the user had copied is back.
    FinishExchange(run);
    // What was pasted can be given back by a press at once, in the same field.
    if (PasteSent(run.offer) && PasteDone(run)) LeaveNote(target, run.fix, run.offer.converted);
}

// The run proper, with our window to own the clipboard.
void Convert(const char* firstArgument, Run& run) {
    os::Sleep(StartPauseMilliseconds);
    // Read before the layout is loaded: on a Windows without Russian input, loading it adds it.
    Layouts installed;
    ReadLayouts(installed);
    os::LoadLayout("00000419", os::LayoutActivate);
    os::Sleep(LayoutPauseMilliseconds);

    const bool caseKey = firstArgument[0] == '1' && firstArgument[1] == '\0';
    run.fix.kind = caseKey ? Conversion::Kind::InvertCase : Conversion::Kind::SwapLayout;
    if (firstArgument[0] == '\0') SwitchWindow(run.keys);
    // Where the copy keys go, and so where the paste must go. The focus is read
    // again when the copy is seen and before the paste: a slow application may
    // answer the copy after the user has clicked into another window.
    Target& target = run.target;
    target = Target{};
    target.focus = os::FocusedControl();
    KnowTheControl(target);
    // A field that is not to be copied or changed gets no key, and the clipboard stays closed.
    if (LeftAlone(target)) return;
    // Sharing its input state tells when the application has taken the keys.
    target.watched = os::AttachInput(target.focus);
    NoteUserInput(run.keys, target.watched);
    // The last run's note is this press's to use, and no other's.
    run.note = TakeNote(target, run.fix);
    LearnClipboardFormats();
    KeepClipboard(run.kept, run.window);
    run.copies.application = os::WindowProcess(target.focus.window);
    run.copies.ownerlessFormat = target.kind == Control::Vim ? os::ClipboardFormat("VimClipboard2") : 0;
    run.copies.ours = run.kept.sequence;
    run.offer.placing = PlacingFor(run.kept);
    // What could not be kept could not come back: the clipboard and the document are then left alone.
    if (run.kept.kind != KeptClipboard::Kind::Unkeepable) CopyConvertPaste(run, installed);
    if (target.watched) os::DetachInput(target.focus);
}

}  // namespace

int RunConverter(const char* firstArgument) {
    // A second press while a run is going would copy the same selection and
    // paste it again after the first run's result: only one run at a time.
    Run run = {};
    if (!os::TakeRunGuard(run.guard)) return 0;
    // Without a window to own it, the clipboard could be emptied but not filled.
    if (os::CreateHiddenWindow(run.window)) {
        Convert(firstArgument, run);
        os::DestroyWindow(run.window);
    }
    // A run that lets a new press go leaves the keys that are down to that press's run.
    if (!run.letsNextGo) WaitForKeysUp(KeysUpWaitMilliseconds);
    os::ReleaseRunGuard(run.guard, run.letsNextGo);
    return 0;
}
