// WideText: the installer's paths and messages, UTF-16 and NUL-terminated for
// the wide Win32 calls, over the process heap; a few KB of code instead of the
// C++ library's strings and the exception machinery they bring.
//
// Running out of memory is handled where it happens: the text becomes empty and
// stays so, marked failed, through everything made from it afterwards. So no
// call is ever handed a path cut short (one that could name another file, such
// as a bare "uninstall.lnk" in the current folder): an empty path is refused by
// the system, and that refusal is reported like any other.
#pragma once

#include <cstddef>

class WideText {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    WideText() = default;
    WideText(const char16_t* text);  // up to its NUL; null is empty
    WideText(const char16_t* text, std::size_t length);
    WideText(const WideText& other);
    WideText(WideText&& other) noexcept;
    WideText& operator=(WideText other) noexcept;
    ~WideText();

    const char16_t* c_str() const { return data_ ? data_ : u""; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool failed() const { return failed_; }
    char16_t operator[](std::size_t i) const { return data_[i]; }
    char16_t& operator[](std::size_t i) { return data_[i]; }
    char16_t back() const { return data_[size_ - 1]; }

    WideText& operator+=(const WideText& more) { return Append(more.c_str(), more.size(), more.failed()); }
    WideText& operator+=(const char16_t* more);
    WideText& operator+=(char16_t c) { return Append(&c, 1, false); }

    // Room for `length` units at the returned address, and a NUL after them,
    // for a system call to write; null when out of memory (the text has failed).
    char16_t* Resize(std::size_t length);
    void Truncate(std::size_t length);

    std::size_t find(char16_t c) const;
    std::size_t rfind(char16_t c) const;
    WideText substr(std::size_t from, std::size_t length = npos) const;

private:
    WideText& Append(const char16_t* more, std::size_t length, bool moreFailed);
    bool Reserve(std::size_t length);
    void Fail();

    char16_t* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
    bool failed_ = false;
};

WideText operator+(WideText left, const WideText& right);
WideText operator+(WideText left, const char16_t* right);
bool operator==(const WideText& left, const WideText& right);
bool operator==(const WideText& left, const char16_t* right);
inline bool operator!=(const WideText& left, const WideText& right) { return !(left == right); }
inline bool operator!=(const WideText& left, const char16_t* right) { return !(left == right); }

// The length of a NUL-terminated UTF-16 text.
std::size_t TextLength(const char16_t* text);
// `value` in hexadecimal, with at least `digits` digits.
WideText HexText(unsigned long long value, int digits, bool upperCase);
