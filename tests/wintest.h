// What the tests' own Windows programs share: their "name=value" options, UTF-8
// and UTF-16, whole files read and written, and the editor drivers' cases.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace wintest {

// The static lives inside an inline function, so every source file that includes this header
// shares one map, built on first use.
inline std::map<std::wstring, std::wstring>& Options() {
    static std::map<std::wstring, std::wstring> options;
    return options;
}

// Takes the arguments from `first` on that are "name=value"; others are left to the caller.
inline void ReadOptions(wchar_t** args, int count, int first) {
    for (int i = first; i < count; ++i) {
        const std::wstring arg = args[i];
        const auto equals = arg.find(L'=');
        // Splits at the first '=', so "a=b=c" stores "b=c" under "a". A repeated name keeps its
        // last value.
        if (equals != std::wstring::npos) Options()[arg.substr(0, equals)] = arg.substr(equals + 1);
    }
}

// A missing option and one given as "name=" both come back as empty text.
inline std::wstring Option(const wchar_t* name) {
    const auto found = Options().find(name);
    return found == Options().end() ? std::wstring() : found->second;
}

inline std::string ToUtf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // and embedded NULs are converted too; empty text gives size 0 and skips the second call.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    if (size) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &out[0], size, nullptr, nullptr);
    return out;
}

inline std::wstring FromUtf8(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    if (size) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

// A file that can't be opened gives the same empty result as an empty file.
inline std::string ReadFile(const std::wstring& path) {
    std::string data;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    // Reading ends at zero bytes or on an error, and what was read until then is returned. The ::
    // is needed because the plain name finds this wrapper.
    char block[65536];
    DWORD got;
    while (::ReadFile(file, block, sizeof block, &got, nullptr) && got) data.append(block, got);
    CloseHandle(file);
    return data;
}

// CREATE_ALWAYS discards the previous content of an existing file.
inline void WriteFile(const std::wstring& path, const std::string& data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// A driver's case, or what it records of one: fields "name=value".
using Fields = std::map<std::string, std::string>;

// The cases of a driver's file: split by 0x1E, their fields by 0x1F (values may hold line ends).
inline std::vector<Fields> ReadCases(const std::wstring& path) {
    std::vector<Fields> cases;
    for (const std::string& spec : Split(ReadFile(path), '\x1e')) {
        if (spec.empty()) continue;
        Fields fields;
        for (const std::string& part : Split(spec, '\x1f')) {
            const size_t equals = part.find('=');
            if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        cases.push_back(fields);
    }
    return cases;
}

}  // namespace wintest
