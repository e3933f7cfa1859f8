// WideText's storage, on the process heap, and the texts it builds.
#include "widetext.h"

#ifdef _WIN32
#include <windows.h>
#else
// Natively the tests supply the heap, so that they can make it run out.
void* WideTextAllocate(std::size_t bytes);
// Also called with null, for a text that has no block.
void WideTextRelease(void* memory);
#endif

namespace {

void* Allocate(std::size_t bytes) {
#ifdef _WIN32
    return HeapAlloc(GetProcessHeap(), 0, bytes);
#else
    return WideTextAllocate(bytes);
#endif
}

void Release(void* memory) {
#ifdef _WIN32
    if (memory) HeapFree(GetProcessHeap(), 0, memory);
#else
    WideTextRelease(memory);
#endif
}

void CopyUnits(char16_t* to, const char16_t* from, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
}

}  // namespace

// Null counts as empty, so a null pointer makes an empty text.
std::size_t TextLength(const char16_t* text) {
    std::size_t length = 0;
    if (text)
        while (text[length]) ++length;
    return length;
}

WideText::WideText(const char16_t* text) : WideText(text, TextLength(text)) {}

WideText::WideText(const char16_t* text, std::size_t length) { Append(text, length, false); }

// The copy has its own block, so it can run out of memory and be failed though other is not.
WideText::WideText(const WideText& other) { Append(other.c_str(), other.size_, other.failed_); }

WideText::WideText(WideText&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_), failed_(other.failed_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

// The argument is already a full copy, so assigning a text to itself works. The flag is swapped
// too: assigning a good text to a failed one makes it usable again.
WideText& WideText::operator=(WideText other) noexcept {
    // Swapped with the copy, which takes the old units away with it.
    char16_t* data = data_;
    const std::size_t size = size_, capacity = capacity_;
    const bool failed = failed_;
    data_ = other.data_, size_ = other.size_, capacity_ = other.capacity_, failed_ = other.failed_;
    other.data_ = data, other.size_ = size, other.capacity_ = capacity, other.failed_ = failed;
    return *this;
}

WideText::~WideText() { Release(data_); }

void WideText::Fail() {
    Release(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    failed_ = true;
}

bool WideText::Reserve(std::size_t length) {
    if (failed_) return false;
    // The test of data_ makes even a length of 0 allocate, since Resize needs a unit for its NUL.
    if (length <= capacity_ && data_) return true;
    // Room grows by half again, so that appending one piece after another stays linear.
    std::size_t capacity = capacity_ + capacity_ / 2;
    if (capacity < length) capacity = length;
    // capacity leaves out the NUL: the first block has room for 15 units and the NUL, and small
    // appends then grow it to 22 and 33.
    if (capacity < 15) capacity = 15;
    // Keeps the byte count below from wrapping round to a small block.
    if (capacity >= npos / sizeof(char16_t) - 1) {
        Fail();
        return false;
    }
    auto* data = static_cast<char16_t*>(Allocate((capacity + 1) * sizeof(char16_t)));
    if (!data) {
        Fail();
        return false;
    }
    // c_str() still reads the old block, so that is released only after the copy, which includes
    // the NUL.
    CopyUnits(data, c_str(), size_ + 1);
    Release(data_);
    data_ = data;
    capacity_ = capacity;
    return true;
}

WideText& WideText::Append(const char16_t* more, std::size_t length, bool moreFailed) {
    if (moreFailed) Fail();
    if (failed_ || length == 0) return *this;
    // Units of this very text stay readable when the room is made anew.
    const bool ownUnits = data_ && more >= data_ && more <= data_ + size_;
    const std::size_t offset = ownUnits ? static_cast<std::size_t>(more - data_) : 0;
    if (length > npos / 2 - size_ || !Reserve(size_ + length)) return *this;
    if (ownUnits) more = data_ + offset;
    CopyUnits(data_ + size_, more, length);
    size_ += length;
    data_[size_] = u'\0';
    return *this;
}

WideText& WideText::operator+=(const char16_t* more) { return Append(more, TextLength(more), false); }

// Units beyond the old size hold no set value until the caller fills them. The pointer lasts until
// the block is replaced or released. Null means that the text has failed.
char16_t* WideText::Resize(std::size_t length) {
    if (!Reserve(length)) return nullptr;
    size_ = length;
    data_[size_] = u'\0';
    return data_;
}

void WideText::Truncate(std::size_t length) {
    // Also covers a text with no block, whose size is 0, so data_ is not touched.
    if (length >= size_) return;
    size_ = length;
    data_[size_] = u'\0';
}

std::size_t WideText::find(char16_t c) const {
    for (std::size_t i = 0; i < size_; ++i)
        if (data_[i] == c) return i;
    return npos;
}

std::size_t WideText::rfind(char16_t c) const {
    // The test comes before the decrement, so index 0 is visited and the unsigned counter ends the
    // loop without being used as an index.
    for (std::size_t i = size_; i-- > 0;)
        if (data_[i] == c) return i;
    return npos;
}

WideText WideText::substr(std::size_t from, std::size_t length) const {
    // from is cut first so that size_ - from cannot wrap. In "abcdef", from 4 with length 10 gives
    // "ef"; from 9 gives an empty text.
    if (from > size_) from = size_;
    if (length > size_ - from) length = size_ - from;
    WideText part(c_str() + from, length);
    // A failed text has no units, so without this the part would pass for a genuine empty text.
    if (failed_) part.Fail();
    return part;
}

// += returns a reference, and the cast lets the result take over left's block; a plain return
// would copy it and could run out of memory.
WideText operator+(WideText left, const WideText& right) { return static_cast<WideText&&>(left += right); }
WideText operator+(WideText left, const char16_t* right) { return static_cast<WideText&&>(left += right); }

bool operator==(const WideText& left, const WideText& right) {
    // The failed flag is not compared, so a failed text equals an empty one.
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i]) return false;
    return true;
}

bool operator==(const WideText& left, const char16_t* right) {
    const std::size_t length = TextLength(right);
    if (left.size() != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (left[i] != right[i]) return false;
    return true;
}

WideText HexText(unsigned long long value, int digits, bool upperCase) {
    char16_t text[16];
    int length = 0;
    // Digits fill the buffer from its right end. 0x2F with digits 4 puts F in slot 15, 2 in slot
    // 14 and zeros in 13 and 12: "002F". digits is a minimum, held to 16, and the value 0 still
    // gives "0".
    do {
        const unsigned digit = value & 0xF;
        text[15 - length++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : (upperCase ? u'A' : u'a') + digit - 10);
        value >>= 4;
    } while (value || (length < digits && length < 16));
    return WideText(text + 16 - length, static_cast<std::size_t>(length));
}
