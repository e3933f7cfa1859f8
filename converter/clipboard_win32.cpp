// The clipboard in the Win32 layer: its formats and data, the blocks and
// pictures placed on it, its text through the code page, and the memory of
// what is kept of it.
#include <windows.h>

#include <climits>
#include <cstdint>

#include "platform.h"

namespace os {
namespace {

// Holds a global memory block locked for as long as it lives.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    ~LockedBlock() {
        if (data_) GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    void* data() const { return data_; }
    SIZE_T size() const { return data_ ? GlobalSize(block_) : 0; }

private:
    HGLOBAL block_;
    void* data_;
};

constexpr UINT ClipboardBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

// A new block of `size` bytes for the clipboard, written by `fill` while it is
// locked; none when out of memory (what was allocated is freed as it goes).
template <typename Fill>
Block NewBlock(SIZE_T size, Fill fill) {
    Block block(GlobalAlloc(ClipboardBlockFlags, size));
    LockedBlock locked(block.handle());
    if (!locked.data()) return Block();
    fill(locked.data());
    return block;
}

}  // namespace

unsigned ClipboardSequence() { return GetClipboardSequenceNumber(); }
bool OpenClipboard(Window owner) { return ::OpenClipboard(static_cast<HWND>(owner)) != FALSE; }

Window ClipboardOwner() { return GetClipboardOwner(); }

unsigned long ClipboardOpenerProcess() {
    HWND opener = GetOpenClipboardWindow();
    return opener ? WindowProcess(opener) : 0;
}

std::size_t ClipboardFormatCount() {
    const int count = CountClipboardFormats();
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

unsigned NextClipboardFormat(unsigned format) { return EnumClipboardFormats(format); }

ClipboardData LockClipboardData(unsigned format) {
    HANDLE handle = GetClipboardData(format);
    const void* bytes = handle ? GlobalLock(handle) : nullptr;
    if (!bytes) return {nullptr, 0, nullptr};
    return {bytes, GlobalSize(handle), handle};
}

void UnlockClipboardData(const ClipboardData& data) {
    if (data.handle) GlobalUnlock(data.handle);
}

namespace {

bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The numbers of the formats the run has named so far. (In .bss by name: with a section an object, the
// compiler puts zeroes in .data on Windows, a section of a file block of its own for these few bytes.)
struct {
    const char* name;
    unsigned format;
} knownFormats[24] __attribute__((section(".bss")));

}  // namespace

// The run asks for the same few names again and again (each a call to the
// system): their numbers, which do not change in a session, are kept by name
// (by its letters: the same name in two files may be two copies of it).
unsigned ClipboardFormat(const char* name) {
    auto& known = knownFormats;
    for (const auto& entry : known)
        if (entry.name && SameName(entry.name, name)) return entry.format;
    const unsigned format = RegisterClipboardFormatA(name);
    for (auto& entry : known) {
        if (entry.name) continue;
        if (format) entry = {name, format};
        break;
    }
    return format;
}
bool HasClipboardFormat(unsigned format) { return IsClipboardFormatAvailable(format) != FALSE; }

bool ClipboardDataPasses(unsigned format, bool (*test)(const unsigned char* data, std::size_t size)) {
    LockedBlock block(GetClipboardData(format));
    return block.data() && test(static_cast<const unsigned char*>(block.data()), block.size());
}

ClipboardText LockClipboardText(unsigned format) {
    HANDLE handle = GetClipboardData(format);
    const void* data = handle ? GlobalLock(handle) : nullptr;
    if (!data) return {nullptr, 0, nullptr};
    // The block's size bounds the read: a text without its NUL is not read past its end.
    const SIZE_T size = GlobalSize(handle);
    std::size_t length = 0;
    if (format == FormatUnicodeText) {
        const auto* units = static_cast<const char16_t*>(data);
        while (length < size / sizeof(char16_t) && units[length]) ++length;
    } else {
        const auto* bytes = static_cast<const char*>(data);
        while (length < size && bytes[length]) ++length;
    }
    return {data, length, handle};
}

void UnlockClipboardText(const ClipboardText& text) {
    if (text.handle) GlobalUnlock(text.handle);
}

std::size_t AnsiTextLength(const ClipboardText& ansi) {
    if (!ansi.length || ansi.length > INT_MAX) return 0;  // MultiByteToWideChar counts in int
    const int length =
        MultiByteToWideChar(CP_ACP, 0, static_cast<const char*>(ansi.units), static_cast<int>(ansi.length), nullptr, 0);
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}

void AnsiTextToUnicode(const ClipboardText& ansi, char16_t* out, std::size_t length) {
    MultiByteToWideChar(CP_ACP, 0, static_cast<const char*>(ansi.units), static_cast<int>(ansi.length),
                        reinterpret_cast<wchar_t*>(out), static_cast<int>(length));
}

unsigned AnsiCodePage() { return GetACP(); }
unsigned InputLocale() { return LOWORD(reinterpret_cast<std::uintptr_t>(GetKeyboardLayout(0))); }
unsigned SystemLocale() { return GetSystemDefaultLCID(); }

unsigned LocaleCodePage(unsigned locale) {
    DWORD codePage = 0;
    if (!GetLocaleInfoW(locale, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&codePage),
                        sizeof codePage / sizeof(WCHAR)))
        return 0;
    return codePage;
}

Block NewLocaleBlock(unsigned locale) {
    return NewBlock(sizeof(LCID), [locale](void* data) { *static_cast<LCID*>(data) = locale; });
}

Block NewByteBlock(unsigned char value) {
    return NewBlock(1, [value](void* data) { *static_cast<unsigned char*>(data) = value; });
}

Block NewDataBlock(const void* bytes, std::size_t size) {
    return NewBlock(size, [bytes, size](void* data) { CopyMemory(data, bytes, size); });
}

Picture CopyPicture(unsigned format) {
    HANDLE handle = GetClipboardData(format);
    if (!handle) return nullptr;
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP:
            return CopyImage(handle, IMAGE_BITMAP, 0, 0, 0);
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            return CopyEnhMetaFileW(static_cast<HENHMETAFILE>(handle), nullptr);
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            // A block that holds the metafile's handle, beside its mapping mode and extent.
            METAFILEPICT picture;
            {
                LockedBlock block(handle);
                if (!block.data() || block.size() < sizeof picture) return nullptr;
                picture = *static_cast<const METAFILEPICT*>(block.data());
            }
            picture.hMF = CopyMetaFileW(picture.hMF, nullptr);
            if (!picture.hMF) return nullptr;
            Block copy = NewBlock(sizeof picture, [&picture](void* data) {
                *static_cast<METAFILEPICT*>(data) = picture;
            });
            if (!copy) DeleteMetaFile(picture.hMF);
            return copy.Release();
        }
        case CF_PALETTE: {
            const UINT count = GetPaletteEntries(static_cast<HPALETTE>(handle), 0, 0, nullptr);
            if (!count || count > 256) return nullptr;
            struct {
                LOGPALETTE header;
                PALETTEENTRY more[255];
            } palette;
            palette.header.palVersion = 0x300;
            palette.header.palNumEntries = static_cast<WORD>(count);
            GetPaletteEntries(static_cast<HPALETTE>(handle), 0, count, palette.header.palPalEntry);
            return CreatePalette(&palette.header);
        }
    }
    return nullptr;
}

std::size_t PictureBytes(unsigned format, Picture picture) {
    switch (format) {
        case CF_BITMAP:
        case CF_DSPBITMAP: {
            BITMAP bitmap;
            if (!GetObjectW(picture, sizeof bitmap, &bitmap)) return 0;
            return static_cast<std::size_t>(bitmap.bmWidthBytes) * static_cast<std::size_t>(bitmap.bmHeight);
        }
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            return GetEnhMetaFileBits(static_cast<HENHMETAFILE>(picture), 0, nullptr);
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            LockedBlock block(static_cast<HGLOBAL>(picture));
            if (!block.data()) return 0;
            return GetMetaFileBitsEx(static_cast<const METAFILEPICT*>(block.data())->hMF, 0, nullptr);
        }
    }
    return 256 * sizeof(PALETTEENTRY);
}

void FreePicture(unsigned format, Picture picture) {
    switch (format) {
        case CF_ENHMETAFILE:
        case CF_DSPENHMETAFILE:
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(picture));
            return;
        case CF_METAFILEPICT:
        case CF_DSPMETAFILEPICT: {
            {
                LockedBlock block(static_cast<HGLOBAL>(picture));
                if (block.data()) DeleteMetaFile(static_cast<const METAFILEPICT*>(block.data())->hMF);
            }
            GlobalFree(static_cast<HGLOBAL>(picture));
            return;
        }
    }
    DeleteObject(picture);  // a bitmap, a palette
}

void PlacePicture(unsigned format, Picture picture) {
    if (!::SetClipboardData(format, static_cast<HANDLE>(picture))) FreePicture(format, picture);
}

void* Allocate(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }
void Free(void* memory) { HeapFree(GetProcessHeap(), 0, memory); }

Block NewUnicodeBlock(std::size_t units, char16_t*& locked) {
    locked = nullptr;
    if (units > SIZE_MAX / sizeof(char16_t)) return Block();
    Block block(GlobalAlloc(ClipboardBlockFlags, units * sizeof(char16_t)));
    if (block) locked = static_cast<char16_t*>(GlobalLock(block.handle()));
    if (!locked) return Block();
    return block;
}

void UnlockBlock(const Block& block) { GlobalUnlock(block.handle()); }
void FreeBlock(BlockHandle block) { GlobalFree(block); }

Block NewAnsiBlock(const Block& unicode, std::size_t units, unsigned ansiFlags) {
    if (units > INT_MAX) return Block();  // WideCharToMultiByte counts in int
    LockedBlock text(unicode.handle());
    if (!text.data()) return Block();
    const auto* wide = static_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(units);
    const int size = WideCharToMultiByte(CP_ACP, ansiFlags, wide, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return Block();
    return NewBlock(static_cast<SIZE_T>(size), [wide, count, size, ansiFlags](void* data) {
        WideCharToMultiByte(CP_ACP, ansiFlags, wide, count, static_cast<char*>(data), size, nullptr, nullptr);
    });
}

bool EmptyClipboard() { return ::EmptyClipboard() != FALSE; }

bool SetClipboardData(unsigned format, Block&& block) {
    Block placed = static_cast<Block&&>(block);  // freed as it goes, unless the clipboard takes it
    if (!::SetClipboardData(format, placed.handle())) return false;
    placed.Release();
    return true;
}

bool OfferClipboardFormat(unsigned format) {
    // A null handle, as Windows takes it: the data comes once a program asks for it.
    ::SetClipboardData(format, nullptr);
    return IsClipboardFormatAvailable(format) != FALSE;
}

void CloseClipboard() { ::CloseClipboard(); }

}  // namespace os
