#include "clipboard.h"

#include <cstring>

#include "run.h"
#include "textconv.h"
#include "wholeline.h"

namespace {

// Where the selection of an edit, rich edit or Scintilla control runs.
struct SelectionEnds {
    long start, end;
    bool known;
};

// The user's clipboard, kept before the first copy keys, and the exchange of
// the run's own for it.
struct Exchange {
    enum class Kept {
        Nothing,   // not looked at, or the clipboard could not be had: the run ends as it always did
        Copy,      // kept, in `formats` and `bytes`, to be put back
        Withheld,  // not to be kept: a password, or more than a user pastes back
    } kept;
    struct Format {
        unsigned format;
        std::size_t offset, size;
    } formats[16];
    int count;
    unsigned char* bytes;
    unsigned keptSequence;  // the clipboard's sequence number when it was kept
    // The clipboard's sequence number as the run last left it, holding what the
    // run made it hold: the application's copies for our keys, or our own text.
    unsigned ours;
    // Whether the application copied for our keys; and its process, whose
    // window owns the clipboard when the copy there is still its.
    bool copySeen;
    unsigned long application;
    // Copy keys whose copy may still come, and until when: the application had
    // not taken them (three seconds from the keys), or copies in another thread
    // and had not yet (as long, where it never answered within its grace; half
    // a second more where it did). Its copies come in order.
    int unanswered;
    unsigned long long lateCopiesUntil;
    bool answeredInTime, lastCopyInTime;
    bool strayCopy;  // a copy came that did not fit the keys it followed: maybe the user's
    // The converted text, offered to be rendered on request, and what came of the offer.
    bool offered;
    os::Window owner;
    os::Block unicode, ansi;  // not rendered yet: ours still
    unsigned long pasteProcess;  // the process the paste goes to
    SelectionEnds pastedOver;    // the selection the paste is to replace, where the control tells
    bool pasteSent;
    InsertState pasteKeys;
    enum class Read { Not, ByPaste, ByOther } read;
} exchange;

}  // namespace

BeforeKeys NoteBeforeKeys() { return {os::ClipboardSequence(), NoteInsert(), os::Milliseconds()}; }

namespace {

// Asked with numbers alone, safe across processes: Scintilla gives each end, an
// edit or rich edit control both in one number, and -1 past 65535.
SelectionEnds AskSelectionEnds(const Target& target) {
    constexpr unsigned EmGetSel = 0x00B0, SciGetSelectionStart = 2143, SciGetSelectionEnd = 2145;
    if (!target.knownCopier || !target.focus.control) return {0, 0, false};
    if (target.scintilla)
        return {os::AskControl(target.focus.control, SciGetSelectionStart),
                os::AskControl(target.focus.control, SciGetSelectionEnd), true};
    const long answer = os::AskControl(target.focus.control, EmGetSel);
    const unsigned long ends = static_cast<unsigned long>(answer);
    return {static_cast<long>(ends & 0xFFFF), static_cast<long>((ends >> 16) & 0xFFFF), answer != -1};
}

}  // namespace

// A rich edit control tells its selection's type at any length (0 for none).
// No answer is 0, and so nothing selected.
Selected ControlSelection(const Target& target) {
    constexpr unsigned EmSelectionType = 0x0442;
    if (target.richEdit && target.focus.control)
        return os::AskControl(target.focus.control, EmSelectionType) ? Selected::Yes : Selected::No;
    const SelectionEnds ends = AskSelectionEnds(target);
    if (!ends.known) return Selected::Unknown;
    return ends.start != ends.end ? Selected::Yes : Selected::No;
}

namespace {

// The application answers the copy keys on its own schedule. Waiting for the
// clipboard to change is what tells a copy from stale text: nothing selected,
// or an application too slow, leaves the sequence number as it was. Where the
// application's input state is shared, a copy that is not coming is told
// sooner: its thread has taken the keys from its queue, and the clipboard has
// not changed for the grace its kind of program needs after that.
Copy WaitForCopyOnce(const BeforeKeys& before, const Target& target, unsigned limit) {
    bool taken = false;
    unsigned long long takenAt = 0;
    Copy copy = Copy::Seen;
    while (copy == Copy::Seen && os::ClipboardSequence() == before.sequence) {
        const unsigned long long now = os::Milliseconds();
        if (target.watched && !taken && CopyKeysTaken(before.insert)) {
            taken = true;
            takenAt = now;
        }
        // The copy may have come since the sequence number was read above.
        if (taken && now - takenAt >= target.grace) {
            if (os::ClipboardSequence() == before.sequence) copy = Copy::NotMade;
        } else if (now - before.sent >= limit) {
            copy = Copy::NoAnswer;
        } else {
            os::Sleep(WaitStepMilliseconds);
        }
    }
    // Untaken keys may yet be answered; so may taken ones, by a program that
    // copies in another thread, until it has shown that it answers within the
    // grace. A copy where none may still come is the answer to these keys.
    exchange.lastCopyInTime = copy == Copy::Seen && (!taken || os::Milliseconds() - takenAt <= target.grace);
    if (!exchange.unanswered && exchange.lastCopyInTime) exchange.answeredInTime = true;
    if (copy == Copy::NoAnswer || (copy == Copy::NotMade && target.grace > 0)) {
        const unsigned long long until = copy == Copy::NotMade && exchange.answeredInTime
                                             ? os::Milliseconds() + LateCopyQuietMilliseconds
                                             : before.sent + LateCopyMilliseconds;
        if (until > exchange.lateCopiesUntil) exchange.lateCopiesUntil = until;
        ++exchange.unanswered;
    }
    exchange.copySeen = exchange.copySeen || copy == Copy::Seen;
    return copy;
}

}  // namespace

// A control that copies as it takes the keys, and copied nothing although it
// has a selection, found the clipboard held by another program for a moment
// (Scintilla tries for an eighth of a second): the copy keys go once more.
Copy WaitForCopy(const BeforeKeys& before, const Target& target, unsigned limit) {
    const Copy copy = WaitForCopyOnce(before, target, limit);
    if (copy != Copy::NotMade || ControlSelection(target) != Selected::Yes || os::FocusedControl() != target.focus)
        return copy;
    const BeforeKeys again = NoteBeforeKeys();
    SendCopyKeys();
    return WaitForCopyOnce(again, target, limit);
}

void CopyMisfit() { exchange.strayCopy = true; }

void CopyAnswered() {
    exchange.unanswered = 0;
    exchange.lateCopiesUntil = 0;
    exchange.answeredInTime = exchange.answeredInTime || exchange.lastCopyInTime;
}

void LeaveClipboard() {
    os::CloseClipboard();
    exchange.ours = os::ClipboardSequence();
}

bool OpenClipboardPatiently(os::Window owner) {
    const unsigned long long start = os::Milliseconds();
    while (!os::OpenClipboard(owner)) {
        if (os::Milliseconds() - start >= OpenWaitMilliseconds) return false;
        os::Sleep(WaitStepMilliseconds);
    }
    return true;
}

namespace {

// Whether the clipboard's text is one line with its line break: an editor's
// copy of the caret's line ends with one, even on the last line, while a
// selection made in line mode ends with the last line's last character.
// (Windows makes the Unicode text of any text placed.)
bool CopyIsOneWholeLine() {
    const os::ClipboardText copied = os::LockClipboardText(os::FormatUnicodeText);
    const auto* text = static_cast<const char16_t*>(copied.units);
    std::size_t length = text ? copied.length : 0;
    const bool broken = length && (text[length - 1] == u'\n' || text[length - 1] == u'\r');
    if (length >= 2 && text[length - 2] == u'\r' && text[length - 1] == u'\n') --length;
    bool one = broken;
    for (std::size_t i = 0; one && i + 1 < length; ++i) one = text[i] != u'\n' && text[i] != u'\r';
    if (text) os::UnlockClipboardText(copied);
    return one;
}

}  // namespace

namespace {

// Scintilla's mark of a rectangle that carries data: one byte, 2.
bool SaysBlockIsColumns(const unsigned char* data, std::size_t size) { return size == 1 && data[0] == 2; }

// Whether the format is on the clipboard, offered with data or to be rendered on request: its presence says it.
bool Offered(const char* name) {
    const unsigned format = os::ClipboardFormat(name);
    return format && os::HasClipboardFormat(format);
}

bool DataPasses(const char* name, bool (*test)(const unsigned char* data, std::size_t size)) {
    const unsigned format = os::ClipboardFormat(name);
    return format && os::ClipboardDataPasses(format, test);
}

}  // namespace

// Converted and pasted, an editor's copy of the caret's line would land as a
// garbled duplicate of that line at the caret; several selections joined would
// be pasted whole into each of them.
CopyMarks ReadCopyMarks() {
    CopyMarks marks = {};
    // Scintilla puts both its line marks on a selection made in line mode too,
    // which may hold many lines: only one line with its break is a copy of the caret's line.
    if (Offered("MSDEVLineSelect") || Offered("VisualStudioEditorOperationsLineCutCopyClipboardTag"))
        marks.wholeLine = CopyIsOneWholeLine();
    // VS Code and its forks: their editor metadata, as Chromium keeps web clipboard types, or registered directly.
    const char* const webData = "Chromium Web Custom MIME Data Format";
    marks.wholeLine = marks.wholeLine || DataPasses(webData, WebCustomDataSaysWholeLine) ||
                      DataPasses("vscode-editor-data", EditorDataSaysWholeLine);
    marks.several = DataPasses(webData, WebCustomDataSaysSeveralCursors) ||
                    DataPasses("vscode-editor-data", EditorDataSaysSeveralCursors);
    marks.columns = Offered("MSDEVColumnSelect") || DataPasses("Borland IDE Block Type", SaysBlockIsColumns);
    return marks;
}

namespace {

using Conversion = bool (*)(const char16_t* text, std::size_t length, char16_t* out);

Conversion ConversionFor(bool invertCase) {
    return invertCase ? Conversion{textconv::InvertCase} : Conversion{textconv::SwapLayout};
}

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

// A small block of a DWORD, for the marks that tell clipboard histories and monitors.
os::Block NewDwordBlock(unsigned long value) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return os::NewDataBlock(bytes, sizeof bytes);
}

// Places a mark a DWORD says; one that cannot be made is left out.
void PlaceMark(const char* name, unsigned long value) {
    const unsigned format = os::ClipboardFormat(name);
    os::Block block = format ? NewDwordBlock(value) : nullptr;
    if (block) os::SetClipboardData(format, block);
}

// Places the converted text, in its Unicode block, in both formats, the most
// descriptive first: programs that take the first format they can read get the
// Unicode text. A rectangle goes with the marks editors put on one (Scintilla's
// and Visual Studio's, Borland's), so that it is pasted line by line as it was
// copied. False when the clipboard did not take it; without the marks it must
// have, a rectangle is not placed at all.
//
// Where the user's clipboard is kept, to be put back, the text is only offered,
// and rendered once a program asks for it: that tells when the paste has read
// it. Clipboard histories and monitors are asked to leave it alone, for a read
// of theirs would hide the paste's.
bool PlaceText(os::Block unicode, std::size_t length, bool columns) {
    // Best fit would turn characters the code page lacks into look-alikes; the
    // UTF-8 code page has them all, and WideCharToMultiByte refuses the flag there.
    const unsigned codePage = os::AnsiCodePage();
    const unsigned ansiFlags = codePage == os::CodePageUtf8 ? 0 : os::NoBestFitChars;
    os::Block ansi = os::NewAnsiBlock(unicode, length + 1, ansiFlags);
    const unsigned locale = LocaleForAnsiText(codePage);
    const unsigned columnMark = columns ? os::ClipboardFormat("MSDEVColumnSelect") : 0;
    const unsigned blockType = columns ? os::ClipboardFormat("Borland IDE Block Type") : 0;
    os::Block columnBlock = columnMark ? os::NewByteBlock(0) : nullptr;
    os::Block blockTypeBlock = blockType ? os::NewByteBlock(2) : nullptr;
    if (columns && (!columnBlock || !blockTypeBlock)) {
        for (os::Block block : {unicode, ansi, columnBlock, blockTypeBlock})
            if (block) os::FreeBlock(block);
        return false;
    }
    const bool offer = exchange.kept == Exchange::Kept::Copy;
    os::EmptyClipboard();
    const bool placed = offer ? os::OfferClipboardFormat(os::FormatUnicodeText)
                              : os::SetClipboardData(os::FormatUnicodeText, unicode);
    if (!placed) {
        for (os::Block block : {offer ? unicode : nullptr, ansi, columnBlock, blockTypeBlock})
            if (block) os::FreeBlock(block);
        return false;
    }
    // A missing CF_TEXT alone does not stop the paste.
    if (offer) {
        exchange.offered = true;
        exchange.unicode = unicode;
        if (ansi && os::OfferClipboardFormat(os::FormatText)) exchange.ansi = ansi;
        if (ansi && !exchange.ansi) os::FreeBlock(ansi);
        PlaceMark("ExcludeClipboardContentFromMonitorProcessing", 0);
        PlaceMark("CanIncludeInClipboardHistory", 0);
        PlaceMark("CanUploadToCloudClipboard", 0);
    } else if (ansi) {
        os::SetClipboardData(os::FormatText, ansi);
    }
    if (columns) {
        const bool marked = os::SetClipboardData(columnMark, columnBlock);
        if (!marked) os::FreeBlock(blockTypeBlock);
        if (!marked || !os::SetClipboardData(blockType, blockTypeBlock)) {
            exchange.offered = false;  // what was offered is no paste: the kept copy goes back
            return false;
        }
    }
    // Windows makes CF_TEXT and CF_OEMTEXT through the locale's code page where they are missing, too.
    os::Block localeBlock = locale ? os::NewLocaleBlock(locale) : nullptr;
    if (localeBlock) os::SetClipboardData(os::FormatLocale, localeBlock);
    return true;
}

}  // namespace

bool ConversionChanges(bool invertCase, const char16_t* text, std::size_t length) {
    return ConversionFor(invertCase)(text, length, nullptr);
}

namespace {

bool ConvertAndPlace(bool invertCase, bool columns, textconv::Script& script) {
    std::size_t length = 0;
    os::Block converted = ConvertedText(ConversionFor(invertCase), length, script);
    return converted && PlaceText(converted, length, columns);
}

}  // namespace

// Builds that have exceptions end any of them like any other failure: the
// clipboard untouched, nothing pasted. (The shipped program is built without
// exceptions, and nothing in the run throws.)
bool ConvertClipboard(bool invertCase, bool columns, textconv::Script& script) {
#if __cpp_exceptions
    try {
        return ConvertAndPlace(invertCase, columns, script);
    } catch (...) {
        return false;
    }
#else
    return ConvertAndPlace(invertCase, columns, script);
#endif
}

namespace {

constexpr std::size_t KeptBound = 64u << 20;  // more than this is not kept: a clipboard of a user's, not an archive's
constexpr unsigned FormatOemText = 7, FormatDib = 8, FormatFiles = 15, FormatDibV5 = 17;

// Whether the format is one a user pastes back, and so kept: text with its
// locale, files (with whether they were cut or copied), formatted text, and
// pictures where there is no text. A picture beside text is mostly the same
// cells or text drawn, and asking for it makes a program that renders on
// request (a spreadsheet) draw it, which can take seconds.
bool Keeps(unsigned format, bool text, bool& picture) {
    if (format == os::FormatUnicodeText || format == os::FormatLocale || format == FormatFiles) return true;
    if (!text && !picture && (format == FormatDibV5 || format == FormatDib)) return picture = true;
    const char* const named[] = {"Preferred DropEffect", "HTML Format", "Rich Text Format"};
    for (const char* name : named)
        if (format == os::ClipboardFormat(name)) return true;
    return !text && format == os::ClipboardFormat("PNG");
}

void ForgetKept() {
    if (exchange.bytes) os::Free(exchange.bytes);
    exchange.bytes = nullptr;
    exchange.count = 0;
}

}  // namespace

void KeepClipboard(os::Window owner, unsigned long application) {
    exchange = Exchange{};
    exchange.owner = owner;
    exchange.application = application;
    exchange.ours = exchange.keptSequence = os::ClipboardSequence();
    // An empty clipboard has nothing of the user's to lose.
    if (!os::ClipboardFormatCount() || !OpenClipboardPatiently(owner)) return;
    exchange.keptSequence = os::ClipboardSequence();
    // A password manager marks what it copies so, and clears it after a while:
    // put back by us, it would no longer be its owner's to clear.
    const bool secret = Offered("ExcludeClipboardContentFromMonitorProcessing") || Offered("Clipboard Viewer Ignore");
    const bool text = os::HasClipboardFormat(os::FormatUnicodeText) || os::HasClipboardFormat(os::FormatText) ||
                      os::HasClipboardFormat(FormatOemText);
    // Only the formats kept are asked for, and each only once: first their sizes.
    bool picture = false;
    std::size_t total = 0;
    bool fits = !secret;
    for (unsigned format = os::NextClipboardFormat(0); fits && format; format = os::NextClipboardFormat(format)) {
        if (!Keeps(format, text, picture)) continue;
        const os::ClipboardData data = os::LockClipboardData(format);
        if (!data.bytes) continue;
        fits = exchange.count < 16 && data.size <= KeptBound - total;
        if (fits) exchange.formats[exchange.count++] = {format, total, data.size};
        total += fits ? data.size : 0;
        os::UnlockClipboardData(data);
    }
    exchange.bytes = fits && total ? static_cast<unsigned char*>(os::Allocate(total)) : nullptr;
    fits = fits && (exchange.bytes || !total);
    for (int i = 0; fits && i < exchange.count; ++i) {
        const os::ClipboardData data = os::LockClipboardData(exchange.formats[i].format);
        fits = data.bytes && data.size == exchange.formats[i].size;
        if (fits) std::memcpy(exchange.bytes + exchange.formats[i].offset, data.bytes, data.size);
        if (data.bytes) os::UnlockClipboardData(data);
    }
    os::CloseClipboard();
    if (!fits) ForgetKept();
    // With nothing a user pastes back on it, nothing of theirs can be lost: the run goes as it always did.
    exchange.kept = !fits ? Exchange::Kept::Withheld : exchange.count ? Exchange::Kept::Copy : Exchange::Kept::Nothing;
    exchange.ours = exchange.keptSequence;
}

void RenderConverted(unsigned format) {
    if (format == 0) {
        // The window is going with formats not rendered: all of them now, while the clipboard is still ours.
        if (!os::OpenClipboard(exchange.owner)) return;
        if (os::ClipboardOwner() == exchange.owner) {
            if (exchange.unicode) os::SetClipboardData(os::FormatUnicodeText, exchange.unicode);
            if (exchange.ansi) os::SetClipboardData(os::FormatText, exchange.ansi);
            exchange.unicode = exchange.ansi = nullptr;
        }
        LeaveClipboard();
        return;
    }
    // The first program to read is the paste only where it is the application
    // the paste went to, and only once that has taken the paste keys.
    if (exchange.read == Exchange::Read::Not) {
        const bool paste = exchange.pasteSent && os::ClipboardOpenerProcess() == exchange.pasteProcess &&
                           PasteKeysTaken(exchange.pasteKeys);
        exchange.read = paste ? Exchange::Read::ByPaste : Exchange::Read::ByOther;
    }
    os::Block& block = format == os::FormatUnicodeText ? exchange.unicode : exchange.ansi;
    if ((format == os::FormatUnicodeText || format == os::FormatText) && block) {
        os::SetClipboardData(format, block);
        block = nullptr;
    }
    exchange.ours = os::ClipboardSequence();  // the reader has the clipboard open: nothing else can change it
}

namespace {

// Renders what is still only offered, so that the converted text stays when the run ends.
void RenderRest() {
    if ((exchange.unicode || exchange.ansi) && OpenClipboardPatiently(exchange.owner)) {
        if (os::ClipboardOwner() == exchange.owner) {
            if (exchange.unicode) os::SetClipboardData(os::FormatUnicodeText, exchange.unicode);
            if (exchange.ansi) os::SetClipboardData(os::FormatText, exchange.ansi);
            exchange.unicode = exchange.ansi = nullptr;
        }
        os::CloseClipboard();
    }
    for (os::Block block : {exchange.unicode, exchange.ansi})
        if (block) os::FreeBlock(block);  // the clipboard went elsewhere meanwhile
    exchange.unicode = exchange.ansi = nullptr;
}

// Copy keys that the application had not answered when the run last looked
// may still be: it copies once it gets to them, or in another thread. The run
// waits for those copies, within a bound, and takes them for its own, to make
// way for the kept copy too. Copies that come together show as one change: once
// one has come, the rest are given half a second more. A copy from another
// program, or once the user has pressed a key or a button, is left alone, and
// so is whatever comes after it: the user may be copying.
void WaitForLateCopies() {
    while (exchange.unanswered > 0 && os::Milliseconds() < exchange.lateCopiesUntil && !UserPressedSince()) {
        if (os::ClipboardSequence() == exchange.ours) {
            os::Sleep(WaitStepMilliseconds);
            continue;
        }
        // Noted once the application has made it and let go of the clipboard.
        bool theirs = false;
        if (OpenClipboardPatiently(exchange.owner)) {
            theirs = os::WindowProcess(os::ClipboardOwner()) == exchange.application && !UserPressedSince();
            if (theirs) exchange.ours = os::ClipboardSequence();
            os::CloseClipboard();
        }
        if (!theirs) return;
        --exchange.unanswered;
        const unsigned long long quiet = os::Milliseconds() + LateCopyQuietMilliseconds;
        if (quiet < exchange.lateCopiesUntil) exchange.lateCopiesUntil = quiet;
    }
}

// Puts the kept copy back, where the clipboard holds only what the run made it
// hold since: what the user or another program copied meanwhile stays.
void PutBack() {
    if (!exchange.copySeen && exchange.ours == exchange.keptSequence) return;  // the user's copy is there still
    if (!OpenClipboardPatiently(exchange.owner)) return RenderRest();
    // Ours, or (where it could not be read) the application's copy for our keys, as it made it: not once
    // the user has pressed a key or a button since, who may have copied something new in that application.
    const os::Window owner = os::ClipboardOwner();
    const bool pressed = !exchange.offered && UserPressedSince();
    const bool ours = exchange.offered ? os::ClipboardSequence() == exchange.ours && owner == exchange.owner
                                       : !(exchange.strayCopy && pressed) &&
                                             (os::ClipboardSequence() == exchange.ours ||
                                              (exchange.copySeen && os::WindowProcess(owner) == exchange.application &&
                                               !pressed));
    if (!ours) {
        os::CloseClipboard();
        return RenderRest();
    }
    os::EmptyClipboard();
    for (int i = 0; i < exchange.count; ++i) {
        const Exchange::Format& kept = exchange.formats[i];
        os::Block block = os::NewDataBlock(exchange.bytes + kept.offset, kept.size);
        if (block) os::SetClipboardData(kept.format, block);
    }
    // Clipboard histories have it already, from when the user copied it.
    PlaceMark("CanIncludeInClipboardHistory", 0);
    PlaceMark("CanUploadToCloudClipboard", 0);
    os::CloseClipboard();
    for (os::Block block : {exchange.unicode, exchange.ansi})
        if (block) os::FreeBlock(block);
    exchange.unicode = exchange.ansi = nullptr;
}

}  // namespace

// A program that reads every change at once, marked or not (a clipboard
// monitor that ignores the mark), holds the clipboard open while the converted
// text is rendered for it; the application's paste, finding it taken, would
// paste nothing. Such a reader is given a moment to come, and answered, first.
void LetEarlyReadersRead() {
    if (!exchange.offered) return;
    const unsigned long long start = os::Milliseconds();
    os::Sleep(EarlyReaderMilliseconds);
    while (os::ClipboardOpenerProcess() && os::Milliseconds() - start < EarlyReadWaitMilliseconds) os::Sleep(1);
}

void NotePaste(const Target& target) {
    exchange.pasteProcess = os::WindowProcess(target.focus.window);
    exchange.pastedOver = target.watched ? AskSelectionEnds(target) : SelectionEnds{0, 0, false};
    exchange.pasteKeys = NoteInsert();
    exchange.pasteSent = true;
}

namespace {

// An edit, rich edit or Scintilla control pastes as it handles the paste keys,
// and opens the clipboard for it once (Scintilla for an eighth of a second):
// where another program had it open just then (a monitor reading at once),
// nothing is pasted, and the selection stands as it was. The control says so
// once it has handled the keys; they go once more. (A selection that is not
// the same one, as an edit box's completion selects after a paste, is no
// paste undone.)
bool WaitForPasteKeysHandled() {
    const unsigned long long sent = os::Milliseconds();
    while (!PasteKeysHandled(exchange.pasteKeys) && os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Sleep(WaitStepMilliseconds);
    return PasteKeysHandled(exchange.pasteKeys);
}

void PasteOnceMoreWhereUndone(const Target& target) {
    if (!exchange.pasteSent || !target.watched || !target.knownCopier || !WaitForPasteKeysHandled()) return;
    // (A rich edit control past 65535 characters tells only whether anything is selected.)
    const SelectionEnds now = AskSelectionEnds(target), before = exchange.pastedOver;
    const bool same = now.known && before.known
                          ? now.start != now.end && now.start == before.start && now.end == before.end
                          : target.richEdit && ControlSelection(target) == Selected::Yes;
    if (!same || os::FocusedControl() != target.focus) return;
    LetEarlyReadersRead();
    exchange.pasteKeys = NoteInsert();
    SendPasteKeys();
    WaitForPasteKeysHandled();
}

}  // namespace

void FinishExchange(const Target& target) {
    PasteOnceMoreWhereUndone(target);
    const unsigned long long sent = os::Milliseconds();
    if (exchange.kept == Exchange::Kept::Copy && exchange.offered && exchange.pasteSent) {
        // The converted text stays where the paste does not read it in time (a program that ignores
        // Shift+Insert, or a very slow one), or where another program read it first and the paste's read
        // can no longer be seen: a late paste must never get the old clipboard in place of it.
        while (exchange.read == Exchange::Read::Not && os::Milliseconds() - sent < PasteReadMilliseconds)
            os::Sleep(WaitStepMilliseconds);
        if (exchange.read == Exchange::Read::ByPaste) {
            PutBack();
        } else {
            RenderRest();
        }
    } else if (exchange.kept == Exchange::Kept::Copy && !exchange.offered) {
        // Nothing placed: the application's copies for our keys, if any, make way, a late one too.
        WaitForLateCopies();
        PutBack();
    } else {
        RenderRest();  // the focus moved: the converted text waits, to be pasted by hand
    }
    // The run lives on until the application has taken the paste keys: once
    // the run lets go of its input, Wine gives that thread the system's key
    // state of the moment, with Shift up again, and an Insert not yet handled
    // would not paste.
    while (exchange.pasteSent && target.watched && !PasteKeysTaken(exchange.pasteKeys) &&
           os::Milliseconds() - sent < PasteReadMilliseconds)
        os::Sleep(WaitStepMilliseconds);
    ForgetKept();
}
