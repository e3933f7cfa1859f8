// UTF-16 texts handed to the wide Win32 calls, where wchar_t is 16 bits.
#pragma once

#include <windows.h>

#include "widetext.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "the wide Win32 calls take UTF-16");

inline const wchar_t* Wide(const WideText& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline WideText FromWide(const wchar_t* text, size_t length) {
    return WideText(reinterpret_cast<const char16_t*>(text), length);
}
inline WideText FromWide(const wchar_t* text) { return WideText(reinterpret_cast<const char16_t*>(text)); }
