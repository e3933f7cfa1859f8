// What editors say of their copies in clipboard formats of their own: with
// nothing selected, many programmers' editors answer the copy keys by copying
// the line the caret is on, and VS Code also says when several cursors copied.
// These read the formats that carry data; every read is bounded by `size`, the
// block's size, and data that is truncated, oversized or malformed says nothing.
#pragma once

#include <cstddef>

// VS Code's editor metadata, JSON such as {"version":1,"isFromEmptySelection":true,...},
// as a directly registered "vscode-editor-data" format: UTF-8, or UTF-16LE.
bool EditorDataSaysWholeLine(const unsigned char* data, std::size_t size);
// Whether it says that several cursors copied, their texts joined: "multicursorText" is a list.
bool EditorDataSaysSeveralCursors(const unsigned char* data, std::size_t size);

// Chromium's "Chromium Web Custom MIME Data Format", where browsers and Electron
// keep web clipboard types: a pickle of a 32-bit payload size, a 32-bit count of
// pairs, then each type and its value as a 32-bit length in UTF-16 units and the
// units, padded to four bytes. True when its "vscode-editor-data" says so.
bool WebCustomDataSaysWholeLine(const unsigned char* data, std::size_t size);
bool WebCustomDataSaysSeveralCursors(const unsigned char* data, std::size_t size);
