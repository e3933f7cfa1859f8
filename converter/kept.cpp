// The user's clipboard kept, and put back.
#include "kept.h"

#include <cstring>

#include "clipboard.h"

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

}  // namespace

void ForgetKept(KeptClipboard& kept) {
    if (kept.bytes) os::Free(kept.bytes);
    kept.bytes = nullptr;
    kept.count = 0;
}

void KeepClipboard(KeptClipboard& kept, os::Window owner) {
    kept = KeptClipboard{};
    kept.sequence = os::ClipboardSequence();
    // An empty clipboard has nothing of the user's to lose.
    if (!os::ClipboardFormatCount() || !OpenClipboardPatiently(owner)) return;
    kept.sequence = os::ClipboardSequence();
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
        fits = kept.count < 16 && data.size <= KeptBound - total;
        if (fits) kept.formats[kept.count++] = {format, total, data.size};
        total += fits ? data.size : 0;
        os::UnlockClipboardData(data);
    }
    kept.bytes = fits && total ? static_cast<unsigned char*>(os::Allocate(total)) : nullptr;
    fits = fits && (kept.bytes || !total);
    for (int i = 0; fits && i < kept.count; ++i) {
        const os::ClipboardData data = os::LockClipboardData(kept.formats[i].format);
        fits = data.bytes && data.size == kept.formats[i].size;
        if (fits) std::memcpy(kept.bytes + kept.formats[i].offset, data.bytes, data.size);
        if (data.bytes) os::UnlockClipboardData(data);
    }
    os::CloseClipboard();
    if (!fits) ForgetKept(kept);
    // With nothing a user pastes back on it, nothing of theirs can be lost: the run goes as it always did.
    kept.kind = !fits ? KeptClipboard::Kind::Withheld
                      : kept.count ? KeptClipboard::Kind::Copy : KeptClipboard::Kind::Nothing;
}

void RestoreKept(const KeptClipboard& kept) {
    os::EmptyClipboard();
    for (int i = 0; i < kept.count; ++i) {
        const KeptClipboard::Format& format = kept.formats[i];
        os::Block block = os::NewDataBlock(kept.bytes + format.offset, format.size);
        if (block) os::SetClipboardData(format.format, block);
    }
    // Clipboard histories have it already, from when the user copied it.
    PlaceMark("CanIncludeInClipboardHistory", 0);
    PlaceMark("CanUploadToCloudClipboard", 0);
}
