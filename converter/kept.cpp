// The user's clipboard kept, and put back.
#include "kept.h"

#include <cstring>
#include <utility>

#include "bounds.h"
#include "clipboard.h"

namespace {

constexpr unsigned FormatBitmap = 2, FormatMetafilePicture = 3, FormatOemText = 7, FormatDib = 8, FormatPalette = 9,
                   FormatEnhancedMetafile = 14, FormatDibV5 = 17, FormatOwnerDisplay = 0x80,
                   FormatDisplayBitmap = 0x82, FormatDisplayMetafilePicture = 0x83, FormatDisplayEnhancedMetafile = 0x8E,
                   FormatPrivateFirst = 0x200, FormatGdiObjectLast = 0x3FF, FormatRegisteredFirst = 0xC000;

// What a format's data is, for keeping it.
enum class Data {
    Bytes,    // a memory block
    Picture,  // the handle of a bitmap, a metafile or a palette, copied with its own copy function
    Owners,   // a handle only its owner can use, or data only its owner can draw: no one can keep it
};

Data DataOf(unsigned format) {
    if (format == FormatBitmap || format == FormatMetafilePicture || format == FormatPalette ||
        format == FormatEnhancedMetafile || format == FormatDisplayBitmap || format == FormatDisplayMetafilePicture ||
        format == FormatDisplayEnhancedMetafile)
        return Data::Picture;
    if (format == FormatOwnerDisplay || (format >= FormatPrivateFirst && format <= FormatGdiObjectLast))
        return Data::Owners;
    return Data::Bytes;
}

// Windows makes each of the text formats from any other of them, and so each
// picture format of its kind: only the first of a kind that the clipboard gives
// is the one that was placed.
int KindOf(unsigned format) {
    if (format == os::FormatUnicodeText || format == os::FormatText || format == FormatOemText) return 1;
    if (format == FormatBitmap || format == FormatDib || format == FormatDibV5) return 2;
    if (format == FormatMetafilePicture || format == FormatEnhancedMetafile) return 3;
    return 0;
}

// Reads every format, in the clipboard's order, its sizes first and then its
// bytes into one block; false where a format cannot be kept, or the deadline
// came first.
bool KeepFormats(KeptClipboard& kept, unsigned long long deadline) {
    bool madeFrom[4] = {};
    std::size_t total = 0;
    bool fits = true;
    for (unsigned format = os::NextClipboardFormat(0); fits && format; format = os::NextClipboardFormat(format)) {
        const int kind = KindOf(format);
        if (kind && madeFrom[kind]) continue;
        madeFrom[kind] = true;
        const Data data = DataOf(format);
        fits = data != Data::Owners && kept.count < KeptFormatsBound && os::Milliseconds() < deadline;
        if (!fits) break;
        KeptClipboard::Format& keeping = kept.formats[kept.count];
        keeping = {format, total, 0, nullptr, false};
        if (data == Data::Picture) {
            keeping.picture = os::CopyPicture(format);
            if (!keeping.picture) continue;  // the owner gave nothing: nothing to lose
            keeping.size = os::PictureBytes(format, keeping.picture);
        } else {
            // A program's own format offered without data is a mark, which says what the copy is by being
            // there (Scintilla's of whole lines, of a rectangle); any other format without data: nothing to lose.
            const os::ClipboardData block = os::LockClipboardData(format);
            keeping.bare = !block.bytes && format >= FormatRegisteredFirst;
            if (!block.bytes && !keeping.bare) continue;
            keeping.size = block.size;
            if (block.bytes) os::UnlockClipboardData(block);
        }
        ++kept.count;
        fits = keeping.size <= KeptBytesBound - total;
        if (!keeping.picture) total += fits ? keeping.size : 0;
    }
    kept.bytes = fits && total ? static_cast<unsigned char*>(os::Allocate(total)) : nullptr;
    fits = fits && (kept.bytes || !total);
    for (int i = 0; fits && i < kept.count; ++i) {
        const KeptClipboard::Format& keeping = kept.formats[i];
        if (keeping.picture || keeping.bare) continue;
        const os::ClipboardData block = os::LockClipboardData(keeping.format);
        fits = block.bytes && block.size == keeping.size;
        if (fits) std::memcpy(kept.bytes + keeping.offset, block.bytes, block.size);
        if (block.bytes) os::UnlockClipboardData(block);
    }
    return fits;
}

struct Keeping {
    KeptClipboard kept;
    os::HiddenWindow* ours;
    unsigned long long deadline;  // by when the keeping stops by itself, wherever it can
};

// The keeping proper, on a thread of its own: it may wait on a program that renders on request.
void Keep(void* context) {
    Keeping& keeping = *static_cast<Keeping*>(context);
    KeptClipboard& kept = keeping.kept;
    const unsigned long long now = os::Milliseconds();
    if (now >= keeping.deadline) return;
    OpenedClipboard clipboard = OpenClipboardPatiently(*keeping.ours, keeping.deadline - now);
    if (!clipboard) return;
    kept.sequence = os::ClipboardSequence();
    // A password manager marks what it copies so, and clears it after a while:
    // put back by us, it would no longer be its owner's to clear.
    const bool secret = Offered("ExcludeClipboardContentFromMonitorProcessing") || Offered("Clipboard Viewer Ignore");
    const bool fits = !secret && KeepFormats(kept, keeping.deadline);
    clipboard.Close();
    kept.kind = secret ? KeptClipboard::Kind::Withheld
                       : !fits ? KeptClipboard::Kind::Unkeepable
                               : kept.count ? KeptClipboard::Kind::Copy : KeptClipboard::Kind::Nothing;
}

// A keeping given up on frees what it kept as it ends.
void Abandon(void* context) {
    Keeping* keeping = static_cast<Keeping*>(context);
    ForgetKept(keeping->kept);
    os::Free(keeping);
}

}  // namespace

void ForgetKept(KeptClipboard& kept) {
    for (int i = 0; i < kept.count; ++i)
        if (kept.formats[i].picture) os::FreePicture(kept.formats[i].format, kept.formats[i].picture);
    if (kept.bytes) os::Free(kept.bytes);
    kept.bytes = nullptr;
    kept.count = 0;
}

void KeepClipboard(KeptClipboard& kept, os::HiddenWindow& ours) {
    ForgetKept(kept);
    kept = KeptClipboard{};
    kept.sequence = os::ClipboardSequence();
    // An empty clipboard has nothing of the user's to lose.
    if (!os::ClipboardFormatCount()) return;
    kept.kind = KeptClipboard::Kind::Unkeepable;  // until it is known to be kept
    auto* keeping = static_cast<Keeping*>(os::Allocate(sizeof(Keeping)));
    if (!keeping) return;
    *keeping = {kept, &ours, os::Milliseconds() + KeepMilliseconds};
    // Where the keeping did not end in time, what it keeps is not to be trusted: it is left, to free it as it ends.
    if (!os::RunWithin(Keep, Abandon, keeping, KeepMilliseconds)) return;
    kept = keeping->kept;
    os::Free(keeping);
    if (kept.kind == KeptClipboard::Kind::Unkeepable || kept.kind == KeptClipboard::Kind::Withheld) ForgetKept(kept);
}

bool MayBeReplaced(const KeptClipboard& kept) {
    return kept.kind == KeptClipboard::Kind::Copy || kept.kind == KeptClipboard::Kind::Nothing;
}

void RestoreKept(KeptClipboard& kept, OpenedClipboard&) {
    os::EmptyClipboard();
    for (int i = 0; i < kept.count; ++i) {
        KeptClipboard::Format& format = kept.formats[i];
        if (format.picture) {
            os::PlacePicture(format.format, format.picture);  // the clipboard's now, or freed
            format.picture = nullptr;
            continue;
        }
        // Offered without data again, the mark would go with our window: Windows drops what its owner has not
        // rendered when the owner goes. (Such marks are read by whether they are there, as ours of a rectangle.)
        os::Block block = format.bare ? os::NewByteBlock(0) : os::NewDataBlock(kept.bytes + format.offset, format.size);
        if (block) os::SetClipboardData(format.format, std::move(block));
    }
    // Clipboard histories have it already, from when the user copied it.
    PlaceMark("CanIncludeInClipboardHistory", 0);
    PlaceMark("CanUploadToCloudClipboard", 0);
}
