// Oracles for the conversions, built from other sources than the code under
// test: the key pairs as UTF-8 text read through iconv, the scan over them
// written out literally, and the C library's Unicode case rules (the caller
// sets a UTF-8 LC_CTYPE, such as C.UTF-8).
#pragma once

#include <iconv.h>

#include <cwchar>
#include <cwctype>
#include <string>

namespace oracle {

inline std::string Recode(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    char* o = &out[0];
    size_t inLeft = text.size(), outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) return "<invalid>";
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string Cp1251(const std::string& utf8) { return Recode(utf8, "UTF-8", "CP1251"); }
inline std::string Utf8(const std::string& cp1251) { return Recode(cp1251, "CP1251", "UTF-8"); }

// The keys of the two layouts as a person reads them off the keyboards.
inline const std::string LatinRow =
    "qwertyuiop[]asdfghjkl;zxcvbnm,.`'1234567890!#$%^*()-=_+QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<> ?\\.\r\n~";
inline const std::string CyrillicRow =
    "йцукенгшщзхъфывапролджячсмитьбюёэ1234567890!№;%:*()-=_+ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮ ,\\/\r\nЁ";

// The scan: the lowest position wins, the Latin column before the Cyrillic;
// a byte on no key is kept.
inline unsigned char ScanSwap(unsigned char c) {
    static const std::string latin = LatinRow;
    static const std::string cyrillic = Cp1251(CyrillicRow);
    for (size_t j = 0; j < latin.size(); ++j) {
        if (c == static_cast<unsigned char>(latin[j])) return cyrillic[j];
        if (c == static_cast<unsigned char>(cyrillic[j])) return latin[j];
    }
    return c;
}

// Case by the C library's Unicode rules, kept to what Windows-1251 holds.
inline unsigned char OracleCase(unsigned char b) {
    std::string u = Utf8(std::string(1, static_cast<char>(b)));
    if (u == "<invalid>" || u.empty()) return b;
    wchar_t w;
    std::mbstate_t state{};
    if (std::mbrtowc(&w, u.data(), u.size(), &state) != u.size()) return b;
    wchar_t swapped = std::iswupper(w) ? std::towlower(w) : std::iswlower(w) ? std::towupper(w) : w;
    char out[8];
    state = {};
    size_t n = std::wcrtomb(out, swapped, &state);
    std::string back = Cp1251(std::string(out, n));
    return back.size() == 1 ? static_cast<unsigned char>(back[0]) : b;
}

}  // namespace oracle
