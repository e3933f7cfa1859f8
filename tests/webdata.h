// Clipboard data as editors write it, for the tests and the helper that acts
// out such an editor: VS Code's metadata, and Chromium's web custom data that
// carries it (a pickle: payload size, pair count, then each type and value as a
// 32-bit length in UTF-16 units and the units, padded to four bytes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace webdata {

inline std::string EditorData(bool fromEmptySelection) {
    return std::string(R"({"version":1,"isFromEmptySelection":)") + (fromEmptySelection ? "true" : "false") +
           R"(,"multicursorText":null,"mode":"plaintext"})";
}

inline void Put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// ASCII text as UTF-16LE units.
inline std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

inline std::string Pickle(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string payload;
    Put32(payload, static_cast<std::uint32_t>(pairs.size()));
    for (const auto& pair : pairs) {
        for (const std::string* text : {&pair.first, &pair.second}) {
            Put32(payload, static_cast<std::uint32_t>(text->size()));
            payload += Utf16(*text);
            while (payload.size() % 4) payload += '\0';
        }
    }
    std::string out;
    Put32(out, static_cast<std::uint32_t>(payload.size()));
    return out + payload;
}

}  // namespace webdata
