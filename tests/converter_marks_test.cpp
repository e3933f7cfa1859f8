// What editors' marks on a copy say: a copy of the caret's line, lines selected in
// Scintilla's line mode, a rectangle, several selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "bounds.h"
#include "converter_fixture.h"
#include "run.h"
#include "textconv.h"
#include "webdata.h"

namespace {

class ConverterMarks : public ConverterRun {};

TEST_F(ConverterMarks, AWholeLineCopyIsNeitherConvertedNorPasted) {
    // Nothing selected, and the editor copied the line the caret is on, saying so.
    struct Case {
        const char* what;
        FakeWorld::Mark mark;
    };
    const Case cases[] = {
        {.what = "Scintilla's mark, no data", .mark = BareMark("MSDEVLineSelect")},
        {.what = "Scintilla's mark with data", .mark = DataMark("MSDEVLineSelect", std::string(1, '\0'))},
        {.what = "Visual Studio's mark, no data",
         .mark = BareMark("VisualStudioEditorOperationsLineCutCopyClipboardTag")},
        {.what = "VS Code's metadata as web data",
         .mark = DataMark(WebData, webdata::Pickle({{"text/plain", "ghbdtn vbh\r\n"},
                                                    {"vscode-editor-data", webdata::EditorData(true)}}))},
        {.what = "VS Code's metadata registered directly",
         .mark = DataMark("vscode-editor-data", webdata::EditorData(true))},
        {.what = "VS Code's metadata as UTF-16",
         .mark = DataMark("vscode-editor-data", webdata::Utf16(webdata::EditorData(true)))},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn vbh\r\n";
        world.copyMarks = {c.mark};
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        // Both line marks stand on Scintilla's line-mode selections too: how many lines were copied tells.
        const bool readsText = c.mark.name == "MSDEVLineSelect" || c.mark.name == VisualStudioTag;
        auto expected = Join({Start, CtrlInsert, {"sleep 50", "open", "sleep 100"},
                              readsText ? std::vector<std::string>{"read 13"} : std::vector<std::string>{},
                              {"close", "destroy"}});
        EXPECT_EQ(world.calls, expected) << c.what;
        EXPECT_FALSE(world.pastedSomething) << c.what;
        // The clipboard keeps the editor's copy, marks and all.
        EXPECT_EQ(world.clipboardUnicode, u"ghbdtn vbh\r\n") << c.what;
        ASSERT_EQ(world.clipboardMarks.size(), 1u) << c.what;
        EXPECT_EQ(world.clipboardMarks[0].name, c.mark.name) << c.what;
    }
}

TEST_F(ConverterMarks, ScintillaLineModeSelectionsOfManyLinesConvert) {
    // Selected in line mode, Scintilla's copy carries both its line marks, as
    // its copy of the caret's line does: that copy is one line with its break,
    // while a line-mode selection, of one line or many, ends with the last
    // line's last character. Whichever of the marks is there.
    struct Case {
        std::u16string copied;
        bool converts;
    };
    const Case cases[] = {
        {.copied = u"ghbdtn\r\nvbh", .converts = true},
        {.copied = u"ghbdtn\nvbh", .converts = true},
        {.copied = u"ghbdtn\rvbh", .converts = true},
        {.copied = u"ghbdtn vbh", .converts = true},
        {.copied = u"ghbdtn\r\nvbh\r\n", .converts = true},
        {.copied = u"\r\n", .converts = false},
        {.copied = u"ghbdtn vbh\r\n", .converts = false},
        {.copied = u"ghbdtn vbh\n", .converts = false},
        {.copied = u"ghbdtn vbh\r", .converts = false},
    };
    const FakeWorld::Mark lineMark = BareMark("MSDEVLineSelect"), tag = BareMark(VisualStudioTag);
    for (const auto& marks : {std::vector<FakeWorld::Mark>{lineMark, tag}, {lineMark}, {tag}}) {
        for (const Case& c : cases) {
            world = FakeWorld();
            world.selection = c.copied;
            world.copyMarks = marks;
            EXPECT_EQ(RunConverter("2"), 0);
            EXPECT_EQ(world.pastedSomething, c.converts) << ::testing::PrintToString(c.copied) << marks.size();
            EXPECT_EQ(world.textsLocked, 0);
            if (c.converts) {
                EXPECT_EQ(world.pasted, textconv::SwapLayout(c.copied));
            }
        }
    }
}

TEST_F(ConverterMarks, CopiesThatAreNoWholeLineConvertAsUsual) {
    // A real selection copied with metadata that says so, a mark that carries
    // no data where data is what counts, and web data that is cut short or garbage.
    const std::string whole = webdata::Pickle({{"vscode-editor-data", webdata::EditorData(true)}});
    struct Case {
        const char* what;
        std::vector<FakeWorld::Mark> marks;
    };
    const Case cases[] = {
        {.what = "VS Code's metadata saying false",
         .marks = {DataMark(WebData, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(false)}}))}},
        {.what = "metadata saying false, registered directly",
         .marks = {DataMark("vscode-editor-data", webdata::EditorData(false))}},
        {.what = "web data without the metadata",
         .marks = {DataMark(WebData, webdata::Pickle({{"text/html", webdata::EditorData(true)}}))}},
        {.what = "web data offered without data", .marks = {BareMark(WebData)}},
        {.what = "web data cut short", .marks = {DataMark(WebData, whole.substr(0, whole.size() - 8))}},
        {.what = "web data of garbage", .marks = {DataMark(WebData, std::string(40, '\xFF'))}},
        {.what = "an unrelated format", .marks = {DataMark("HTML Format", "isFromEmptySelection")}},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtn";
        world.copyMarks = c.marks;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.calls, Join({Start, CtrlInsert, ConvertsSixUnits, ShiftInsert, {"destroy"}})) << c.what;
        EXPECT_EQ(world.pasted, u"привет") << c.what;
    }
    // The marks are asked after the clipboard is opened: both marks by presence, the metadata by its data.
    // (The focus last: where the caret stands after the paste, for the note a second press reads.)
    EXPECT_EQ(world.questions,
              (std::vector<std::string>{"focus", "focus", "has MSDEVLineSelect", "has " + VisualStudioTag, "data " + WebData,
                                        "data vscode-editor-data", "data " + WebData, "data vscode-editor-data",
                                        "has MSDEVColumnSelect", "data Borland IDE Block Type", "focus", "focus"}));
}

TEST_F(ConverterMarks, ARectangleGoesBackWithItsColumnMarks) {
    // Scintilla copies a rectangle as its lines, each with its line break, and
    // marks it so; it pastes text so marked line by line, one below the other.
    const FakeWorld::Mark columns = BareMark("MSDEVColumnSelect"), borland = DataMark("Borland IDE Block Type", "\x02");
    struct Case {
        const char* what;
        std::vector<FakeWorld::Mark> marks;
        bool rectangle;
    };
    const Case cases[] = {
        {.what = "Scintilla's marks", .marks = {columns, borland}, .rectangle = true},
        {.what = "Visual Studio's mark", .marks = {columns}, .rectangle = true},
        {.what = "Borland's mark", .marks = {borland}, .rectangle = true},
        {.what = "Borland's mark of a stream", .marks = {DataMark("Borland IDE Block Type", "\x01")},
         .rectangle = false},
        {.what = "no mark", .marks = {}, .rectangle = false},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghb\r\nvbh\r\n";
        world.copyMarks = c.marks;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.pasted, u"при\r\nмир\r\n") << c.what;
        std::vector<std::string> placed;
        for (const auto& mark : world.clipboardMarks) placed.push_back(mark.name + "=" + mark.data);
        const std::vector<std::string> expected = {"MSDEVColumnSelect=" + std::string(1, '\0'), "Borland IDE Block Type=\x02"};
        EXPECT_EQ(placed, c.rectangle ? expected : std::vector<std::string>{}) << c.what;
    }
    // Without its marks a rectangle would be pasted whole into every line: where they cannot be made, nothing is placed.
    world = FakeWorld();
    world.selection = u"ghb\r\nvbh\r\n";
    world.copyMarks = {columns, borland};
    world.nullBlock = 0xB;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.clipboardUnicode, u"ghb\r\nvbh\r\n");
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "empty"), 0);
}

TEST_F(ConverterMarks, SeveralSelectionsAreLeftAlone) {
    // Their texts run together on the clipboard, and a paste would put all of it
    // into each: Scintilla says how many there are when asked, VS Code on the clipboard.
    struct Case {
        const char* what;
        std::string controlClass = "Scintilla";
        long selections = 2;
        bool rectangle;
        std::vector<FakeWorld::Mark> marks;
        bool converts;
    };
    const std::string several = R"({"version":1,"isFromEmptySelection":false,"multicursorText":["ghbdtn","vbh"]})";
    const Case cases[] = {
        {.what = "two selections in Scintilla", .rectangle = false, .marks = {}, .converts = false},
        {.what = "one selection in Scintilla", .selections = 1, .rectangle = false, .marks = {}, .converts = true},
        {.what = "a rectangle of two lines in Scintilla", .rectangle = true, .marks = {}, .converts = true},
        {.what = "a control that is no Scintilla", .controlClass = "Edit", .rectangle = false, .marks = {},
         .converts = true},
        {.what = "two cursors in VS Code", .controlClass = "Chrome_RenderWidgetHostHWND", .selections = 1,
         .rectangle = false, .marks = {DataMark(WebData, webdata::Pickle({{"vscode-editor-data", several}}))},
         .converts = false},
        {.what = "two cursors, metadata registered directly", .controlClass = "", .selections = 1, .rectangle = false,
         .marks = {DataMark("vscode-editor-data", several)}, .converts = false},
    };
    for (const Case& c : cases) {
        world = FakeWorld();
        world.selection = u"ghbdtnvbh";
        world.controlClass = c.controlClass;
        world.selections = c.selections;
        world.rectangle = c.rectangle;
        world.copyMarks = c.marks;
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.pastedSomething, c.converts) << c.what;
        EXPECT_EQ(world.clipboardUnicode, c.converts ? u"приветмир" : u"ghbdtnvbh") << c.what;
    }
    // Several carets and nothing selected: no key that selects goes out.
    TypedInto(u"hello ghbdtn");
    world.controlClass = "Scintilla";
    world.selections = 3;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50", "destroy"}}));
}

TEST_F(ConverterMarks, AnEditorsWholeLineCopyLeadsIntoTheLastWord) {
    // VS Code with nothing selected copies the line and says so; with the word
    // selected it copies the word and says that it was a selection.
    TypedInto(u"hello ghbdtn");
    world.copiesLines = true;
    world.lineMarks = {DataMark(WebData, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(true)}}))};
    world.copyMarks = {DataMark(WebData, webdata::Pickle({{"vscode-editor-data", webdata::EditorData(false)}}))};
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_TRUE(NothingSelected());
    // With the caret at the start of the text the first copy of the search is the line again: nothing more.
    TypedInto(u"ghbdtn", 0);
    world.copiesLines = true;
    world.lineMarks = {BareMark("MSDEVLineSelect")};
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(Occurrences(world.calls, ShiftLeft), 1);
    EXPECT_EQ(Occurrences(world.calls, WordLeft), 0);
    EXPECT_EQ(world.document, u"ghbdtn");
    EXPECT_TRUE(NothingSelected());
    EXPECT_EQ(world.caret, 0u);
}

}  // namespace
