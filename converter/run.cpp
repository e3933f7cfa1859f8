#include "run.h"

#include "lastword.h"
#include "platform.h"
#include "textconv.h"
#include "wholeline.h"

namespace {

constexpr unsigned char VkShift = 0x10, VkControl = 0x11, VkMenu = 0x12;
constexpr unsigned char VkEscape = 0x1B, VkInsert = 0x2D, VkLeft = 0x25, VkRight = 0x27;
constexpr unsigned char ScanShift = 0x2A, ScanControl = 0x1D, ScanAlt = 0x38;
constexpr unsigned char ScanEscape = 0x01, ScanInsert = 0x52, ScanLeft = 0x4B, ScanRight = 0x4D;
constexpr unsigned LanguageRussian = 0x19, LanguageEnglish = 0x09;  // primary language IDs

// Insert is an extended key on both of its events; the modifiers are the left-hand keys.
void SendWithInsert(unsigned char modifier, unsigned char modifierScan) {
    os::KeybdEvent(modifier, modifierScan, 0);
    os::KeybdEvent(VkInsert, ScanInsert, os::KeyExtended);
    os::KeybdEvent(VkInsert, ScanInsert, os::KeyExtended | os::KeyUp);
    os::KeybdEvent(modifier, modifierScan, os::KeyUp);
}

// Ctrl+Shift+Left: the selection grows back to the start of a word, as the application sees words.
void SendWordLeftKeys() {
    os::KeybdEvent(VkControl, ScanControl, 0);
    os::KeybdEvent(VkShift, ScanShift, 0);
    os::KeybdEvent(VkLeft, ScanLeft, os::KeyExtended);
    os::KeybdEvent(VkLeft, ScanLeft, os::KeyExtended | os::KeyUp);
    os::KeybdEvent(VkShift, ScanShift, os::KeyUp);
    os::KeybdEvent(VkControl, ScanControl, os::KeyUp);
}

// An arrow, pressed alone.
void SendKey(unsigned char arrow, unsigned char scan) {
    os::KeybdEvent(arrow, scan, os::KeyExtended);
    os::KeybdEvent(arrow, scan, os::KeyExtended | os::KeyUp);
}

// Shift and an arrow, pressed `count` times: the selection's moving end goes that many characters.
void SendShiftArrows(unsigned char arrow, unsigned char scan, std::size_t count) {
    if (!count) return;
    os::KeybdEvent(VkShift, ScanShift, 0);
    for (std::size_t i = 0; i < count; ++i) {
        os::KeybdEvent(arrow, scan, os::KeyExtended);
        os::KeybdEvent(arrow, scan, os::KeyExtended | os::KeyUp);
    }
    os::KeybdEvent(VkShift, ScanShift, os::KeyUp);
}

// What came of the copy keys.
enum class Copy {
    Seen,      // the clipboard changed
    NotMade,   // the application took the keys and left the clipboard as it was: nothing is selected
    NoAnswer,  // neither, in the time allowed
};

// What the clipboard and the key state were before keys went out, to tell the copy they end with.
struct BeforeKeys {
    unsigned sequence;
    short insert;
    unsigned long long sent;
};

BeforeKeys NoteBeforeKeys() { return {os::ClipboardSequence(), os::KeyState(VkInsert), os::Milliseconds()}; }

// The application answers the copy keys on its own schedule. Waiting for the
// clipboard to change is what tells a copy from stale text: nothing selected,
// or an application too slow, leaves the sequence number as it was. Where the
// application's input state is shared (`watched`), a copy that is not coming
// is told sooner: its thread has taken the keys from its queue (Insert pressed
// once more than before, Ctrl up again), and the clipboard has not changed for
// a grace after that, for programs that copy in another of their processes.
Copy WaitForCopy(const BeforeKeys& before, bool watched) {
    bool taken = false;
    unsigned long long takenAt = 0;
    while (os::ClipboardSequence() == before.sequence) {
        const unsigned long long now = os::Milliseconds();
        if (watched && !taken && (os::KeyState(VkInsert) & 1) != (before.insert & 1) && os::KeyState(VkControl) >= 0) {
            taken = true;
            takenAt = now;
        }
        if (taken && now - takenAt >= CopyGraceMilliseconds) return Copy::NotMade;
        if (now - before.sent >= CopyWaitMilliseconds) return Copy::NoAnswer;
        os::Sleep(WaitStepMilliseconds);
    }
    return Copy::Seen;
}

bool OpenClipboardPatiently(os::Window owner) {
    const unsigned long long start = os::Milliseconds();
    while (!os::OpenClipboard(owner)) {
        if (os::Milliseconds() - start >= OpenWaitMilliseconds) return false;
        os::Sleep(WaitStepMilliseconds);
    }
    return true;
}

// Alt+Esc sends the window in front to the back. The copy keys are for the one
// that comes to the front then: they go out once another window is in front, or
// after a while, should none come (a single window, or no window manager).
void SwitchWindow() {
    const os::Window front = os::FocusedControl().window;
    SendWindowSwitchKeys();
    const unsigned long long sent = os::Milliseconds();
    while (os::FocusedControl().window == front && os::Milliseconds() - sent < SwitchWaitMilliseconds)
        os::Sleep(WaitStepMilliseconds);
}

// Whether the clipboard's text holds more than one line: a line break before
// its last character. (Windows makes the Unicode text of any text placed.)
bool CopySpansLines() {
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    bool spans = false;
    for (std::size_t i = 0; i + 1 < copied.length && !spans; ++i)
        spans = text[i] == u'\n' || (text[i] == u'\r' && text[i + 1] != u'\n');
    if (text) os::UnlockClipboardText(copied);
    return spans;
}

// Whether the copy is an editor's copy of the whole line the caret is on, made
// because nothing was selected: converted and pasted, it would land as a
// garbled duplicate of that line at the caret.
bool WholeLineCopied() {
    // Both marks are often offered without data, to be rendered on request: their presence says it.
    // Scintilla marks a selection made in line mode too, which may hold many
    // lines: only one line is its copy of the caret's line.
    const unsigned scintilla = os::ClipboardFormat("MSDEVLineSelect");
    if (scintilla && os::HasClipboardFormat(scintilla) && !CopySpansLines()) return true;
    const unsigned visualStudio = os::ClipboardFormat("VisualStudioEditorOperationsLineCutCopyClipboardTag");
    if (visualStudio && os::HasClipboardFormat(visualStudio)) return true;
    // VS Code and its forks: their editor metadata, as Chromium keeps web clipboard types, or registered directly.
    const unsigned webData = os::ClipboardFormat("Chromium Web Custom MIME Data Format");
    if (webData && os::ClipboardDataPasses(webData, WebCustomDataSaysWholeLine)) return true;
    const unsigned editorData = os::ClipboardFormat("vscode-editor-data");
    return editorData && os::ClipboardDataPasses(editorData, EditorDataSaysWholeLine);
}

using Conversion = bool (*)(const char16_t* text, std::size_t length, char16_t* out);

// The clipboard's text, converted straight into a new block for CF_UNICODETEXT
// with its NUL, its length, and what it is mostly written in; null when there
// is no text, when the conversion changes nothing, or when memory runs out.
// Nothing else is allocated.
os::Block ConvertedText(Conversion convert, std::size_t& length, textconv::Script& script) {
    os::Block block = nullptr;
    char16_t* out = nullptr;
    const os::ClipboardText unicode = os::LockClipboardText(os::FormatUnicodeText);
    if (unicode.units) {
        const auto* text = static_cast<const char16_t*>(unicode.units);
        length = unicode.length;
        if (convert(text, length, nullptr)) block = os::NewUnicodeBlock(length + 1, out);
        if (block) convert(text, length, out);
        os::UnlockClipboardText(unicode);
    } else {
        // Only ANSI text: through the code page into the block, converted there.
        const os::ClipboardText ansi = os::LockClipboardText(os::FormatText);
        length = ansi.units ? os::AnsiTextLength(ansi) : 0;
        if (length) block = os::NewUnicodeBlock(length + 1, out);
        if (block) os::AnsiTextToUnicode(ansi, out, length);
        if (ansi.units) os::UnlockClipboardText(ansi);
        if (block && !convert(out, length, out)) {
            os::UnlockBlock(block);
            os::FreeBlock(block);
            return nullptr;
        }
    }
    if (!block) return nullptr;
    out[length] = u'\0';
    script = textconv::MostlyWritten(out, length);
    os::UnlockBlock(block);
    return block;
}

// The locale to place beside the text, or 0 for none. Windows stamps the text
// with this thread's input language, which LoadLayout made Russian: on a machine
// whose ANSI code page is not Windows-1251, programs would read CF_TEXT (and
// the CF_OEMTEXT made from it) through the wrong code page. The system's locale
// is the one whose code page made CF_TEXT. Where none has that code page (the
// UTF-8 one), no locale can say it, and Windows' stamp stays.
unsigned LocaleForAnsiText(unsigned codePage) {
    if (os::LocaleCodePage(os::InputLocale()) == codePage) return 0;
    const unsigned system = os::SystemLocale();
    return os::LocaleCodePage(system) == codePage ? system : 0;
}

// Places the converted text, in its Unicode block, in both formats, the most
// descriptive first: programs that take the first format they can read get the
// Unicode text. False when the clipboard did not take it. Until then the
// clipboard is left untouched.
bool PlaceText(os::Block unicode, std::size_t length) {
    // Best fit would turn characters the code page lacks into look-alikes; the
    // UTF-8 code page has them all, and WideCharToMultiByte refuses the flag there.
    const unsigned codePage = os::AnsiCodePage();
    const unsigned ansiFlags = codePage == os::CodePageUtf8 ? 0 : os::NoBestFitChars;
    os::Block ansi = os::NewAnsiBlock(unicode, length + 1, ansiFlags);
    const unsigned locale = LocaleForAnsiText(codePage);
    os::EmptyClipboard();
    if (!os::SetClipboardData(os::FormatUnicodeText, unicode)) {
        if (ansi) os::FreeBlock(ansi);
        return false;
    }
    if (ansi) os::SetClipboardData(os::FormatText, ansi);  // a missing CF_TEXT alone does not stop the paste
    // Windows makes CF_TEXT and CF_OEMTEXT through the locale's code page where they are missing, too.
    os::Block localeBlock = locale ? os::NewLocaleBlock(locale) : nullptr;
    if (localeBlock) os::SetClipboardData(os::FormatLocale, localeBlock);
    return true;
}

// Converts the text on the open clipboard; true when the converted text is on
// it and should be pasted. Nothing is touched when there is no text, or when
// the conversion changes nothing: the application's own copy then stays, with
// its richer formats, and no paste drops formatting or deletes an object that
// was exported as an empty text. `script` is what the converted text is mostly written in.
bool ConvertClipboard(bool invertCase, textconv::Script& script) {
    const Conversion convert = invertCase ? Conversion{textconv::InvertCase} : Conversion{textconv::SwapLayout};
    std::size_t length = 0;
    os::Block converted = ConvertedText(convert, length, script);
    return converted && PlaceText(converted, length);
}

// The same, ending any exception like any other failure in builds that have
// them: the clipboard untouched, nothing pasted. (The shipped program is built
// without exceptions, and nothing in the run throws.)
bool ConvertClipboardSafely(bool invertCase, textconv::Script& script) {
#if __cpp_exceptions
    try {
        return ConvertClipboard(invertCase, script);
    } catch (...) {
        return false;
    }
#else
    return ConvertClipboard(invertCase, script);
#endif
}

// The first installed keyboard layout of the language the text is now written
// in: Russian for Cyrillic, English for Latin; 0 for none. None is ever loaded.
std::uintptr_t LayoutFor(textconv::Script script) {
    if (script == textconv::Script::Neither) return 0;
    const unsigned language = script == textconv::Script::Cyrillic ? LanguageRussian : LanguageEnglish;
    std::uintptr_t layouts[64];
    const std::size_t count = os::KeyboardLayouts(layouts, 64);
    for (std::size_t i = 0; i < count && i < 64; ++i)
        if ((layouts[i] & 0x3FF) == language) return layouts[i];
    return 0;
}

// Pastes the converted text where the copy came from, and after a layout fix
// asks that field to type on in the language the text is now in.
void Paste(const os::KeyboardFocus& focus, bool invertCase, textconv::Script script) {
    SendPasteKeys();
    const std::uintptr_t layout = invertCase ? 0 : LayoutFor(script);
    if (layout) os::RequestInputLanguage(focus.control ? focus.control : focus.window, layout);
}

// What the last copy showed of the text before the caret, as far as our
// selection reaches: the copy must go on showing it, with more before it.
struct Selected {
    char16_t text[WordRoom];
    std::size_t length;
};

bool EndsWith(const char16_t* text, std::size_t length, const char16_t* end, std::size_t endLength) {
    bool ends = text && length >= endLength;
    for (std::size_t i = 0; ends && i < endLength; ++i) ends = text[length - endLength + i] == end[i];
    return ends;
}

// The copy on the open clipboard, made while looking for the word: ours when it
// shows what the last copy did, with as much or more before it. Then it is what
// is selected (`stepsBack` caret steps), and is kept (where it fits) for the
// next copy. `word` is what it says of the last word.
bool ReadGrowingCopy(Selected& selected, std::size_t& stepsBack, textconv::LastWord& word) {
    // A copy of the whole line now would say that our keys selected nothing: not what they did.
    if (WholeLineCopied()) return false;
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    const std::size_t length = text ? copied.length : 0;
    const bool ours = EndsWith(text, length, selected.text, selected.length);
    if (ours) {
        stepsBack = textconv::CaretSteps(text, length);
        word = textconv::FindLastWord(text, length, length == selected.length);  // stopped growing: the start
    }
    if (ours && length > WordRoom) word.outcome = textconv::LastWord::None;  // far more than a word
    if (ours && length <= WordRoom) {
        for (std::size_t i = 0; i < length; ++i) selected.text[i] = text[i];
        selected.length = length;
    }
    if (text) os::UnlockClipboardText(copied);
    return ours;
}

// Converts the copy on the open clipboard, closes it, and pastes the result
// where the focus still is (and, with `focusKept` false, was not kept once
// already). False when nothing was pasted.
bool ConvertAndPaste(const os::KeyboardFocus& focus, bool invertCase, bool focusKept = true) {
    textconv::Script script = textconv::Script::Neither;
    const bool placed = ConvertClipboardSafely(invertCase, script);
    os::CloseClipboard();
    if (!placed || !focusKept || os::FocusedControl() != focus) return false;
    Paste(focus, invertCase, script);
    return true;
}

// The word before the caret, when nothing is selected: selected with the keys
// a user would press, copied, converted and pasted as a selection is. The keys
// that select depend on the word, never on the line: Ctrl+Shift+Left takes the
// selection to where the application thinks a word starts, and Shift+Left one
// character further, to see what stands before it, turn about; once the copy
// shows whitespace or a line break before the word (or stops growing, at the
// start of the text), Shift+Right leaves the word alone selected, and one more
// copy must be exactly it. Whenever a step does not come out as planned, the
// caret goes back to where it was, with nothing selected, and nothing is
// converted; where what is selected can no longer be told, no key more goes out.
void ConvertLastWord(const os::KeyboardFocus& focus, bool watched, os::Window window, bool invertCase) {
    static Selected selected;  // far more than a word: off the stack
    selected.length = 0;
    std::size_t stepsBack = 0;  // Shift+Right presses that take our selection back to the caret
    textconv::LastWord word = {textconv::LastWord::NeedsMore, 0, 0};
    for (int copies = 0; copies < WordCopies && word.outcome == textconv::LastWord::NeedsMore; ++copies) {
        const BeforeKeys before = NoteBeforeKeys();
        if (copies % 2 == 0) {
            SendWordLeftKeys();
        } else {
            SendShiftArrows(VkLeft, ScanLeft, 1);
        }
        SendCopyKeys();
        const Copy copy = WaitForCopy(before, watched);
        const os::KeyboardFocus now = os::FocusedControl();
        if (now != focus || copy == Copy::NoAnswer) return;
        if (copy == Copy::NotMade) {
            // The first keys found no text before the caret, or selected a word in a
            // program that does not copy with Ctrl+Insert (some web pages, some
            // Electron applications): there the caret went to the word's start, and
            // Right, as such programs have it, takes it back to the selection's end.
            const bool caretMoved = now.caretX != focus.caretX || now.caretY != focus.caretY;
            if (copies == 0 && caretMoved) SendKey(VkRight, ScanRight);
            if (copies == 0) return;
            break;  // a copy the same as the last one, not made again: the keys selected no more
        }
        if (!OpenClipboardPatiently(window)) break;
        if (!ReadGrowingCopy(selected, stepsBack, word)) {
            os::CloseClipboard();
            return;
        }
        // The selection is the word: converted from this very copy.
        if (word.outcome == textconv::LastWord::Found && word.stepsBefore == 0) {
            if (ConvertAndPaste(focus, invertCase)) return;
            break;
        }
        os::CloseClipboard();
    }
    if (word.outcome == textconv::LastWord::Found && word.stepsBefore > 0) {
        // The characters before the word leave the selection; what stays must be the word.
        const BeforeKeys before = NoteBeforeKeys();
        SendShiftArrows(VkRight, ScanRight, word.stepsBefore);
        SendCopyKeys();
        stepsBack -= word.stepsBefore;
        const bool seen = WaitForCopy(before, watched) == Copy::Seen;
        if (os::FocusedControl() != focus) return;
        if (seen && OpenClipboardPatiently(window)) {
            // What stays selected is the end of what was: the word, or else (a program
            // that steps over some character differently) as much as this copy shows.
            const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
            const auto* text = static_cast<const char16_t*>(copied.units);
            const bool ours = text && EndsWith(selected.text, selected.length, text, copied.length);
            const bool exact = ours && copied.length == selected.length - word.start;
            if (ours) stepsBack = textconv::CaretSteps(text, copied.length);
            if (text) os::UnlockClipboardText(copied);
            if (exact && !WholeLineCopied()) {
                if (ConvertAndPaste(focus, invertCase)) return;
            } else {
                os::CloseClipboard();
            }
            if (!ours || os::FocusedControl() != focus) return;
        }
    }
    if (os::FocusedControl() == focus) SendShiftArrows(VkRight, ScanRight, stepsBack);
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

int RunConverter(const char* firstArgument) {
    // A second press while a run is going would copy the same selection and
    // paste it again after the first run's result: only one run at a time.
    if (!os::TakeRunGuard()) return 0;
    // Without a window to own it, the clipboard could be emptied but not filled.
    os::Window window = os::CreateHiddenWindow();
    if (!window) return 0;
    os::Sleep(100);
    os::LoadLayout("00000419", os::LayoutActivate);
    os::Sleep(100);

    const bool invertCase = firstArgument[0] == '1' && firstArgument[1] == '\0';
    if (firstArgument[0] == '\0') SwitchWindow();
    // Where the copy keys go, and so where the paste must go. The focus is read
    // again when the copy is seen and before the paste: a slow application may
    // answer the copy after the user has clicked into another window.
    const os::KeyboardFocus focus = os::FocusedControl();
    // Sharing its input state tells when the application has taken the keys.
    const bool watched = os::AttachInput(focus);
    const BeforeKeys before = NoteBeforeKeys();
    SendCopyKeys();
    os::Sleep(50);

    // Without fresh text from the selection there is nothing to convert: the
    // clipboard and the document stay exactly as they were.
    const Copy copy = WaitForCopy(before, watched);
    bool nothingSelected = copy == Copy::NotMade;
    if (copy == Copy::Seen) {
        const bool focusKept = os::FocusedControl() == focus;
        if (OpenClipboardPatiently(window)) {
            os::Sleep(100);
            nothingSelected = WholeLineCopied();
            // The user may have gone to another window or field meanwhile: a
            // paste there would replace its selection with text from this one.
            // The converted text stays on the clipboard, to be pasted by hand.
            if (nothingSelected) {
                os::CloseClipboard();
            } else {
                ConvertAndPaste(focus, invertCase, focusKept);
            }
        }
    }
    // Nothing selected, where a caret shows that text is typed: the word just typed.
    // (Where none shows, in a file list say, the keys that select would select files.)
    if (nothingSelected && focus.caret && os::FocusedControl() == focus)
        ConvertLastWord(focus, watched, window, invertCase);
    if (watched) os::DetachInput(focus);
    os::DestroyWindow(window);
    return 0;
}
