// The readers of VS Code's editor metadata (a copy of the caret's line, several
// cursors), over the data they really carry and over data cut short, oversized
// or made up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editordata.h"
#include "webdata.h"

namespace {

using Bytes = std::vector<unsigned char>;

const std::string TrueData = webdata::EditorData(true), FalseData = webdata::EditorData(false);

Bytes Utf8(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Utf16(const std::string& ascii) { return Utf8(webdata::Utf16(ascii)); }
Bytes Pickle(const std::vector<std::pair<std::string, std::string>>& pairs) { return Utf8(webdata::Pickle(pairs)); }

bool Editor(const Bytes& data) { return EditorDataSaysWholeLine(data.data(), data.size()); }
bool Web(const Bytes& data) { return WebCustomDataSaysWholeLine(data.data(), data.size()); }

TEST(EditorData, EditorMetadataAsJson) {
    struct Case {
        const char* json;
        bool wholeLine;
    };
    const Case cases[] = {
        {TrueData.c_str(), true},
        {FalseData.c_str(), false},
        {R"({ "isFromEmptySelection" : true })", true},
        {"{\r\n\t\"version\": 1,\r\n\t\"isFromEmptySelection\":\ttrue\r\n}", true},
        {R"({"multicursorText":["{\"isFromEmptySelection\":true}"],"isFromEmptySelection":false})", false},
        {R"({"nested":{"isFromEmptySelection":true},"mode":"x"})", false},  // only the top level counts
        {R"({"list":[1,[2,{"a":"]"}]],"isFromEmptySelection":true})", true},
        {R"({"isFromEmptySelection":"true"})", false},
        {R"({"isFromEmptySelection":trueish})", false},
        {R"({"isFromEmptySelection":1})", false},
        {R"({"isFromEmptySelectionX":true})", false},
        {R"({"\u0069sFromEmptySelection":true})", false},
        {R"(["isFromEmptySelection",true])", false},
        {R"({"version":1,"isFromEmptySelection")", false},         // cut short
        {R"({"version":"1,"isFromEmptySelection":true})", false},  // a string that swallows the key
        {R"({"version":,"isFromEmptySelection":true})", false},    // a value missing
        {R"({"version":1 "isFromEmptySelection":true})", false},   // a comma missing
        {"", false},
        {"{", false},
        {"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Editor(Utf8(c.json)), c.wholeLine) << c.json;
        EXPECT_EQ(Editor(Utf16(c.json)), c.wholeLine) << c.json << " as UTF-16";
    }
    // A NUL after the JSON, as clipboard text often has, changes nothing.
    Bytes terminated = Utf8(TrueData);
    terminated.push_back(0);
    EXPECT_TRUE(Editor(terminated));
    EXPECT_FALSE(EditorDataSaysWholeLine(nullptr, 0));
}

TEST(EditorData, EditorMetadataInChromiumWebCustomData) {
    const Bytes vscodeTrue = Pickle({{"text/plain", "ghbdtn vbh\r\n"}, {"vscode-editor-data", TrueData}});
    EXPECT_TRUE(Web(vscodeTrue));
    EXPECT_TRUE(Web(Pickle({{"vscode-editor-data", TrueData}})));
    EXPECT_FALSE(Web(Pickle({{"vscode-editor-data", FalseData}})));
    EXPECT_FALSE(Web(Pickle({{"text/html", TrueData}})));  // another type says nothing
    EXPECT_FALSE(Web(Pickle({{"vscode-editor-dat", TrueData}})));
    EXPECT_FALSE(Web(Pickle({})));
    // The first "vscode-editor-data" is the one that counts.
    EXPECT_FALSE(Web(Pickle({{"vscode-editor-data", FalseData}, {"vscode-editor-data", TrueData}})));

    // Every cut of a pickle that says so, short of its padding, says nothing.
    for (size_t size = 0; size + 2 < vscodeTrue.size(); ++size) {
        Bytes cut(vscodeTrue.begin(), vscodeTrue.begin() + size);
        EXPECT_FALSE(Web(cut)) << "cut to " << size;
        // With its payload size left as it was, reads stay within the block.
        EXPECT_FALSE(WebCustomDataSaysWholeLine(vscodeTrue.data(), size)) << "block of " << size;
    }
    // A block larger than the pickle (blocks come in rounded sizes) reads the same.
    Bytes padded = vscodeTrue;
    padded.resize(padded.size() + 13, 0xCC);
    EXPECT_TRUE(Web(padded));
}

TEST(EditorData, SeveralCursorsSayTheirTextsAreJoined) {
    // VS Code's "multicursorText" is a list of the cursors' texts, null with one cursor.
    struct Case {
        const char* json;
        bool several;
    };
    const Case cases[] = {
        {R"({"version":1,"isFromEmptySelection":false,"multicursorText":["ghbdtn","vbh"],"mode":"plaintext"})", true},
        {R"({"isFromEmptySelection":true,"multicursorText":["a\r\n","b\r\n"]})", true},
        {R"({"multicursorText" : [ ]})", true},
        {R"({"version":1,"isFromEmptySelection":false,"multicursorText":null,"mode":"plaintext"})", false},
        {R"({"multicursorText":"[\"a\"]"})", false},
        {R"({"nested":{"multicursorText":["a","b"]}})", false},  // only the top level counts
        {R"({"multicursorText":["a","b")", false},                 // cut short
        {"", false},
    };
    for (const Case& c : cases) {
        const Bytes data = Utf8(c.json);
        EXPECT_EQ(EditorDataSaysSeveralCursors(data.data(), data.size()), c.several) << c.json;
        const Bytes web = Pickle({{"text/plain", "x"}, {"vscode-editor-data", c.json}});
        EXPECT_EQ(WebCustomDataSaysSeveralCursors(web.data(), web.size()), c.several) << c.json;
    }
    EXPECT_FALSE(EditorDataSaysSeveralCursors(nullptr, 0));
    EXPECT_FALSE(WebCustomDataSaysSeveralCursors(nullptr, 0));
}

TEST(EditorData, MalformedPicklesSayNothing) {
    const Bytes good = Pickle({{"vscode-editor-data", TrueData}});
    auto with = [&good](size_t at, std::uint32_t value) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * i));
        return b;
    };
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"payload larger than the block", with(0, static_cast<std::uint32_t>(good.size()))},
        {"payload of 4 GiB", with(0, 0xFFFFFFFF)},
        {"payload too small for the pairs", with(0, 40)},
        {"a billion pairs", with(4, 1000000000)},
        {"type length negative", with(8, 0xFFFFFFFF)},
        {"type length past the end", with(8, 0x7FFFFFFF)},
        {"type length off by one", with(8, 19)},
        {"value length past the end", with(8 + 4 + 36, 0x40000000)},
        {"value length negative", with(8 + 4 + 36, 0x80000000)},
        {"garbage", Bytes(64, 0xFF)},
        {"zeros", Bytes(64, 0)},
    };
    for (const Case& c : cases) EXPECT_FALSE(Web(c.data)) << c.what;
    EXPECT_FALSE(WebCustomDataSaysWholeLine(nullptr, 0));
}

}  // namespace
