// Fields the run leaves alone, told by what the control says of itself before
// any key goes out: read-only, password, and an edit control past its limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_fixture.h"
#include "run.h"

namespace {

class ConverterFields : public ConverterRun {};

const char* const WinFormsEdit = "WindowsForms10.EDIT.app.0.141b42a_r6_ad1";
const char* const WinFormsRichEdit = "WindowsForms10.RichEdit20W.app.0.141b42a_r6_ad1";
constexpr long EsMultiline = 0x0004, EsPassword = 0x0020, EsReadOnly = 0x0800;

TEST_F(ConverterFields, AFieldNotToBeCopiedOrChangedGetsNoKey) {
    // A read-only field takes no paste; a password field's text is not to stand
    // on the clipboard; an edit control holding more than its limit takes
    // nothing of a paste and deletes what it would replace. Each is told before
    // anything else is done: the run sends no key and never opens the
    // clipboard. The same style bits mean nothing in a window that is no edit
    // control.
    struct Case {
        const char* what;
        const char* controlClass = "Edit";
        long style = EsMultiline;
        bool readOnly = false;                 // Scintilla's
        unsigned textLimit = 0xFFFFFFFF;  // "hello ghbdtn" is 12 units
        std::vector<std::string> asked = {};   // empty where the run goes on
    };
    const Case cases[] = {
        {.what = "a read-only edit control", .style = EsMultiline | EsReadOnly, .asked = {"focus", "style"}},
        {.what = "a password field", .style = EsPassword, .asked = {"focus", "style"}},
        {.what = "a read-only rich edit control", .controlClass = "RICHEDIT50W", .style = EsReadOnly,
         .asked = {"focus", "style"}},
        {.what = "a read-only text box of Windows Forms", .controlClass = WinFormsEdit, .style = EsReadOnly,
         .asked = {"focus", "style"}},
        {.what = "a read-only rich text box of Windows Forms", .controlClass = WinFormsRichEdit,
         .style = EsReadOnly, .asked = {"focus", "style"}},
        {.what = "read-only Scintilla", .controlClass = "Scintilla", .style = 0, .readOnly = true,
         .asked = {"focus", "ask 2140"}},
        {.what = "an edit control past its limit", .textLimit = 11, .asked = {"focus", "style", "ask 14", "ask 213"}},
        {.what = "a text box of Windows Forms past its limit", .controlClass = WinFormsEdit, .textLimit = 11,
         .asked = {"focus", "style", "ask 14", "ask 213"}},
        // A paste of as many units as it replaces fits exactly.
        {.what = "an edit control at its limit", .textLimit = 12},
        {.what = "an edit control", .textLimit = 30000},
        // A rich edit control may count a line break as two units in its length, one against its limit: not asked.
        {.what = "a rich edit control", .controlClass = "RICHEDIT50W", .style = 0, .textLimit = 11},
        {.what = "Scintilla, its style's bits no edit control's", .controlClass = "Scintilla", .style = EsReadOnly},
        {.what = "a program's own control", .controlClass = "Chrome_RenderWidgetHostHWND", .style = EsReadOnly},
    };
    for (const Case& c : cases) {
        for (bool selected : {false, true}) {
            const std::string what = std::string(c.what) + (selected ? ", selected" : ", typed");
            TypedOrSelected(u"hello ghbdtn", selected);
            world.controlClass = c.controlClass;
            world.style = c.style;
            world.readOnly = c.readOnly;
            world.textLimit = c.textLimit;
            const unsigned sequence = world.sequence;
            EXPECT_EQ(RunConverter("2"), 0) << what;
            if (c.asked.empty()) {
                EXPECT_EQ(world.document, selected ? u"руддщ привет" : u"hello привет") << what;
                continue;
            }
            // No key, and the clipboard never opened: what the user had copied is as it was.
            EXPECT_EQ(world.calls, Join({Start, {"destroy"}})) << what;
            EXPECT_EQ(world.questions, c.asked) << what;
            EXPECT_EQ(world.document, u"hello ghbdtn") << what;
            EXPECT_EQ(world.anchor, selected ? 0u : 12u) << what;
            EXPECT_EQ(world.caret, 12u) << what;
            EXPECT_EQ(world.sequence, sequence) << what;
        }
    }
}

}  // namespace
