// With nothing selected, the mistyped words before the caret: taken in with the keys,
// made sure of through copies, converted and pasted, or let go, the caret back where it was.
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

class ConverterWords : public ConverterRun {};

// How an application sees words: at spaces, stopping at punctuation too, or
// going to the start of the line with Ctrl+Left; and how it steps over
// characters: a surrogate pair in one press or in two, a character with its
// marks whole or not.
enum Words { Spaces, Punctuation, Home };
enum Steps { Characters, Units, Groups };

// Text typed into such an application, the caret after it (or at `caretAt`),
// and what a press of the key (`argument`) makes of it.
struct Typed {
    const char* argument = "2";
    std::u16string typed;
    std::u16string result;
    std::size_t caretAt = std::u16string::npos;
    Words words = Spaces;
    Steps steps = Characters;
};

// A program that copies in another thread, 50 ms after the keys, but its copy
// for the `late`th copy keys 400 ms after them, past its grace; Right lets a
// selection go to its end, as such programs have it.
void CopiesInAnotherThreadLateAt(std::size_t late) {
    world.rightCollapses = true;
    world.copyDelay = 50;
    world.copyDelays.assign(late, 50);
    world.copyDelays.back() = 400;
}

void TypeAsTheRowSays(const Typed& row) {
    TypedInto(row.typed, row.caretAt);
    world.wordsStopAtPunctuation = row.words == Punctuation;
    world.wordLeftGoesHome = row.words == Home;
    world.pairSteps = row.steps == Units ? 2 : 1;
    world.stepsOverGroups = row.steps == Groups;
}

TEST_F(ConverterWords, AControlWhoseInputStateHidesTheCopyKeysStillGetsItsLastWordConverted) {
    // Wine does not always give a new thread's input state the system's toggle
    // for Insert: the copy keys never show as taken. An edit control that answers
    // at once when their bound comes has taken them, and made no copy.
    TypedInto(u"hello ghbdtn");
    world.controlClass = "Edit";
    world.insertToggleHidden = true;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_TRUE(NothingSelected());
}

TEST_F(ConverterWords, TheLastWordIsSelectedCopiedConvertedAndPasted) {
    TypedInto(u"hello ghbdtn");
    EXPECT_EQ(RunConverter("2"), 0);
    // The copy keys are taken at once and copy nothing: a grace later nothing is
    // selected. Shift+Left takes in one character, whose copy must be one
    // character; Ctrl+Shift+Left the rest of the word and Shift+Left the space
    // before it; twice as many words and a character more, a word typed right
    // (that may go on before), and once more, the start of the text; Shift+Right
    // lets that word and its space go, and the copy is the word: converted.
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait,
                                 ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 WordLefts(1), ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 WordLefts(2), ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 WordLefts(4), ShiftLeft, CtrlInsert, {"open", "read 13", "close"},
                                 ShiftArrows("27 4D", 6), CtrlInsert,
                                 {"open", "read 13", "read 13", "block 13 7", "block 1 7", "empty", "set 13", "set 1", "close"},
                                 ShiftInsert, {"destroy"}}));
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_EQ(world.caret, world.document.size());
    EXPECT_TRUE(NothingSelected());
    EXPECT_EQ(world.clipboardUnicode, u"привет");
    EXPECT_FALSE(world.attached);
    // No fixed sleep while a selection of ours stands.
    const auto firstWordKey = std::find(world.calls.begin(), world.calls.end(), "key 25 4B 1");
    EXPECT_EQ(std::count_if(firstWordKey, world.calls.end(), [](const std::string& c) { return c.rfind("sleep", 0) == 0; }), 0);
    // An edit control has copied by the time it has taken the keys: no grace at all.
    TypedInto(u"hello ghbdtn");
    world.controlClass = "EDIT";
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello привет");
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "sleep 10"), 0);
}

TEST_F(ConverterWords, LastWordsAsTheyAreTyped) {
    // The last word, however the application sees words and steps over characters.
    using Case = Typed;
    const std::size_t end = std::u16string::npos;
    const Case cases[] = {
        {.typed = u"hello ghbdtn", .result = u"hello привет"},
        {.typed = u"ghbdtn", .result = u"привет"},  // the start of the text ends it
        {.typed = u"hello ghbdtn  ", .result = u"hello привет  "},  // with its spaces
        {.typed = u"hello ghbdtn\t", .result = u"hello привет\t"},
        {.typed = u"hello ghbdtn\u00A0", .result = u"hello привет\u00A0"},  // and a no-break space
        {.typed = u"say ;tkfnm", .result = u"say желать", .words = Punctuation},  // punctuation is a letter typed wrong
        {.typed = u"ghbdtn?", .result = u"привет,", .words = Punctuation},
        {.typed = u"line\r\nghbdtn", .result = u"line\r\nпривет"},  // a line break ends it
        {.typed = u"hello\u00A0ghbdtn", .result = u"hello\u00A0привет"},  // a no-break space too
        {.typed = u"ghbdtn vbh", .result = u"приdtn vbh", .caretAt = 3},  // what stands before a caret inside a word
        {.typed = u"a \U0001F600ghbdtn", .result = u"a \U0001F600привет"},  // what is on neither layout stays
        {.typed = u"a \U0001F600ghbdtn", .result = u"a \U0001F600привет", .steps = Units},
        {.typed = u"\U0001F600 ghbdtn", .result = u"\U0001F600 привет"},
        {.typed = u"one two ghbdtn", .result = u"one two привет", .words = Home},  // the characters before it let go
        {.typed = u"\U0001F600 ghbdtn", .result = u"\U0001F600 привет", .words = Home},
        {.typed = u"\U0001F600 ghbdtn", .result = u"\U0001F600 привет", .words = Home, .steps = Units},
        {.typed = u"ok \U0001F44D\U0001F3FD ghbdtn", .result = u"ok \U0001F44D\U0001F3FD привет", .words = Home,
         .steps = Groups},
        {.typed = u"ok \U0001F44D\U0001F3FD ghbdtn", .result = u"ok \U0001F44D\U0001F3FD привет", .words = Home,
         .steps = Units},
        {.typed = u"a\u0301 ;tkfnm", .result = u"a\u0301 желать", .words = Punctuation},  // a combining mark before it
        {.typed = u"a\u0301 ;tkfnm", .result = u"a\u0301 желать", .words = Home, .steps = Groups},
        {.typed = u"x\u200D ;tkfnm", .result = u"x\u200D желать", .words = Home},  // a joiner
        // A variation selector
        {.typed = u"\u2764\uFE0F ;tkfnm", .result = u"\u2764\uFE0F желать", .words = Home, .steps = Units},
        {.typed = u"Руддщ цщкдв", .result = u"Hello world"},  // the whole run typed on the wrong layout
        {.argument = "1", .typed = u"Hello wORLD", .result = u"Hello World"},
    };
    for (const Case& c : cases) {
        TypeAsTheRowSays(c);
        EXPECT_EQ(RunConverter(c.argument), 0);
        EXPECT_EQ(world.document, c.result) << ::testing::PrintToString(c.typed) << c.steps;
        EXPECT_TRUE(NothingSelected()) << ::testing::PrintToString(c.typed);
        const std::size_t caret = c.caretAt == end ? c.result.size() : c.caretAt;
        EXPECT_EQ(world.caret, caret) << ::testing::PrintToString(c.typed);
        EXPECT_EQ(LoneRights(world.calls), 0);
    }
}

TEST_F(ConverterWords, TheWholeMistypedRunIsConvertedAndNothingBeforeIt) {
    // The run of words typed by mistake before the caret, found from the copies
    // the keys made and let go of exactly, however the program sees words (at
    // spaces, at punctuation too) and steps over characters.
    using Case = Typed;
    const std::size_t end = std::u16string::npos;
    const std::u16string longLine = Repeated(u"the quick brown fox jumps over the lazy dog ", 25);  // 1,100 units
    const Case cases[] = {
        {.typed = u"Привет, rfr ltkf", .result = u"Привет, как дела"},
        {.typed = u"I wrote ghbdtn vbh", .result = u"I wrote привет мир"},
        {.typed = u"Z yt pyf.? xnj crfpfnm", .result = u"Я не знаю, что сказать"},
        {.typed = u"Z yt pyf.? xnj crfpfnm", .result = u"Я не знаю, что сказать", .words = Punctuation},
        {.typed = u"руддщ цщкдв", .result = u"hello world"},
        {.typed = u"Скачай git b gjcvjnhb", .result = u"Скачай git и посмотри"},
        {.typed = u"Скачай git b gjcvjnhb", .result = u"Скачай git и посмотри", .words = Punctuation},
        {.typed = u"first line\r\nghbdtn vbh", .result = u"first line\r\nпривет мир"},  // to the line's start
        {.typed = u"ok ghbdtn 42 vbh", .result = u"ok привет 42 мир"},  // a number between mistyped words
        {.typed = u"hello ghbdtn vbh", .result = u"hello приdtn vbh", .caretAt = 9},  // the caret inside a word
        {.typed = u"ok \U0001F600 ghbdtn vbh", .result = u"ok \U0001F600 привет мир", .steps = Units},
        {.typed = u"ok \U0001F44D\U0001F3FD ghbdtn vbh", .result = u"ok \U0001F44D\U0001F3FD привет мир",
         .steps = Groups},
        {.typed = longLine + u"ghbdtn vbh", .result = longLine + u"привет мир"},  // longer than the search looks at
        {.typed = u"hello world " + Repeated(u"ghbdtn ", 8) + u"vbh",
         .result = u"hello world " + Repeated(u"привет ", 8) + u"мир"},
        {.argument = "1", .typed = u"say hELLO wORLD", .result = u"say Hello World"},
        {.argument = "1", .typed = u"NASA hELLO", .result = u"NASA Hello"},
    };
    for (const Case& c : cases) {
        TypeAsTheRowSays(c);
        UserCopied();
        EXPECT_EQ(RunConverter(c.argument), 0);
        const std::string what = ::testing::PrintToString(c.typed.substr(0, 40));
        EXPECT_EQ(world.document, c.result) << what;
        EXPECT_TRUE(NothingSelected()) << what;
        EXPECT_EQ(world.caret, c.caretAt == end ? c.result.size() : c.caretAt) << what;
        EXPECT_EQ(LoneRights(world.calls), 0) << what;
        world.now += 10000;
        os::Sleep(0);
        EXPECT_EQ(OnClipboard(), PutBack()) << what;
    }
}

TEST_F(ConverterWords, GivingUpPutsTheCaretBackWithNothingSelected) {
    // Nothing to convert before the caret, or a copy that says the keys did not
    // do what they were to: the caret goes back whole, however the program steps
    // over characters, and nothing is converted.
    const std::size_t end = std::u16string::npos;
    struct Case {
        const char* what;
        std::u16string typed;
        std::size_t caretAt = end;
        void (*arrange)() = [] {};
        int wordKeys;  // Ctrl+Shift+Left presses sent: a copy with one, then twice as many each, until the start
    };
    const Case cases[] = {
        {.what = "the caret at the start of the text", .typed = u"ghbdtn", .caretAt = 0, .wordKeys = 0},
        {.what = "nothing typed", .typed = u"", .wordKeys = 0},
        {.what = "only spaces before the caret", .typed = u"   ", .wordKeys = 3},
        {.what = "an empty line before the caret", .typed = u"hello\r\n", .wordKeys = 0},
        {.what = "spaces on a line of their own", .typed = u"hello\r\n  ", .wordKeys = 1},
        // In a program whose words stop at punctuation, a word of many such stops, longer than the search looks at.
        {.what = "a word longer than the search looks at, of many words to the program",
         .typed = u"see " + LongWordOfStops(), .arrange = [] { world.wordsStopAtPunctuation = true; },
         .wordKeys = 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256},
        {.what = "a word the conversion leaves as it is", .typed = u"hello 2024", .wordKeys = 7},
        {.what = "an emoji, in a program that steps a pair in two", .typed = u"ok \U0001F642",
         .arrange = [] { world.pairSteps = 2; }, .wordKeys = 7},
        {.what = "an emoji, in a program that steps a pair in one", .typed = u"ok \U0001F642", .wordKeys = 3},
        {.what = "an emoji with a skin tone, stepped over whole", .typed = u"ok \U0001F44D\U0001F3FD",
         .arrange = [] { world.stepsOverGroups = true; }, .wordKeys = 3},
        {.what = "... and stepped unit by unit", .typed = u"ok \U0001F44D\U0001F3FD",
         .arrange = [] { world.pairSteps = 2; }, .wordKeys = 7},
        {.what = "a pair inside a word that stays as it is", .typed = u"hello 12\U0001F60034",
         .arrange = [] { world.pairSteps = 2; }, .wordKeys = 7},
        {.what = "a combining mark, stepped over whole", .typed = u"ok 2\u0301",
         .arrange = [] { world.stepsOverGroups = true; }, .wordKeys = 3},
        {.what = "eight emoji, stepped unit by unit",
         .typed = u"ok \U0001F642\U0001F642\U0001F642\U0001F642\U0001F642\U0001F642"
         u"\U0001F642\U0001F642", .arrange = [] { world.pairSteps = 2; }, .wordKeys = 7},
        {.what = "a word in a script written right to left",
         .typed = u"hello \u05E9\u05DC\u05D5\u05DD\u05DC\u05DB\u05D5\u05DC\u05DD"
         u"\u05D7\u05D1\u05E8\u05D9\u05DD", .wordKeys = 7},
        {.what = "a word in ideographs", .typed = u"ok \u4F60\u597D\u4E16\u754C\u4F60\u597D\u4E16\u754C\u4F60\u597D",
         .wordKeys = 7},
        {.what = "the clipboard held elsewhere in the middle of the search", .typed = u"hello 2024",
         .arrange = [] {
             world.opensBeforeFailures = 2;
             world.openFailures = 600;  // longer than the run waits for it
         }, .wordKeys = 3},
    };
    for (const Case& c : cases) {
        TypedInto(c.typed, c.caretAt);
        c.arrange();
        EXPECT_EQ(RunConverter("2"), 0) << c.what;
        EXPECT_EQ(world.document, c.typed) << c.what;
        EXPECT_TRUE(NothingSelected()) << c.what;
        EXPECT_EQ(world.caret, c.caretAt == end ? c.typed.size() : c.caretAt) << c.what;
        EXPECT_FALSE(world.pastedSomething) << c.what;
        EXPECT_EQ(WordLeftPresses(world.calls), c.wordKeys) << c.what;
        EXPECT_FALSE(world.attached) << c.what;
        EXPECT_EQ(LoneRights(world.calls), 0) << c.what;
    }
}

TEST_F(ConverterWords, AWordLongerThanTheSearchLooksAtIsLeftAloneAndLetGoAtOnce) {
    // A URL or base64 text: the search sees more than it looks at, and lets go
    // with a few keys, not a press a character (each of which, in some programs,
    // takes longer than the last over a long line): Shift+End, and Shift+Left
    // over what it took in past the caret.
    // Where the control wraps lines, Shift+End stops at the end of the line on the screen: Shift+Right and
    // Shift+End take it on, a few lines at a time, never past the caret's line.
    struct Case {
        std::u16string typed;
        std::size_t caretAt = std::u16string::npos;
        std::size_t wrapsAt = 0;
    };
    const std::u16string longWord = std::u16string(5000, u'a');
    const Case cases[] = {
        {.typed = u"see " + longWord},
        {.typed = u"see " + std::u16string(20000, u'b')},
        {.typed = u"see " + longWord + u" and more", .caretAt = 5004},  // the caret after it, more on its line
        // The caret at the end of its line, one more after it
        {.typed = u"see " + longWord + u"\r\nnext", .caretAt = 5004},
        {.typed = u"see " + longWord, .wrapsAt = 75},  // lines wrapped, as Notepad's with Word Wrap on
        {.typed = u"see " + longWord + u" and more", .caretAt = 5004, .wrapsAt = 75},
        // More than the search copies
        {.typed = u"see " + longWord + u" and more" + std::u16string(3000, u'c'), .caretAt = 5004, .wrapsAt = 75},
        {.typed = u"see " + std::u16string(20000, u'b'), .wrapsAt = 75},
    };
    for (const Case& c : cases) {
        TypedInto(c.typed, c.caretAt);
        world.controlClass = "Edit";
        world.wrapsAt = c.wrapsAt;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(world.document, c.typed);
        EXPECT_TRUE(NothingSelected());
        EXPECT_EQ(world.caret, c.caretAt == std::u16string::npos ? c.typed.size() : c.caretAt);
        EXPECT_FALSE(world.pastedSomething);
        // (Where lines are wrapped, a Right for each line on the screen, and the last line's steps.)
        EXPECT_LT(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1") +
                      std::count(world.calls.begin(), world.calls.end(), "key 25 4B 1"),
                  20 + (c.wrapsAt ? 2 * c.typed.size() / c.wrapsAt : 0));
        EXPECT_EQ(LoneRights(world.calls), 0);
    }
}

TEST_F(ConverterWords, WithoutACaretOnlyTheCopyKeysGoOut) {
    // A file list, a button: Ctrl+Shift+Left there would select files.
    // The copy keys' copy may yet come (the program copies in another thread):
    // it is waited for, for no later run to take it for its own.
    TypedInto(u"hello ghbdtn");
    world.focus.caret = nullptr;
    EXPECT_EQ(RunConverter("2"), 0);
    const std::string lateWait = "wait " + std::to_string(200 + LateCopyMilliseconds - 450) + " yielding";
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait, {lateWait, "destroy"}}));
    EXPECT_EQ(world.document, u"hello ghbdtn");
}

TEST_F(ConverterWords, AProgramThatDoesNotCopyWithCtrlInsertGetsItsCaretBack) {
    // Shift+Left selects a character, Ctrl+Insert copies nothing: Shift+Right
    // takes the caret back to where it was (Right, as such programs have it,
    // would too). The copies may yet come, from a program that copies in
    // another thread: they are waited for.
    TypedInto(u"hello ghbdtn");
    world.ignoresCopyKeys = true;
    world.rightCollapses = true;
    EXPECT_EQ(RunConverter("2"), 0);
    const std::string lateWait = "wait " + std::to_string(450 + LateCopyMilliseconds - 650) + " yielding";
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait, ShiftLeft, CtrlInsert,
                                 GraceWait, ShiftArrows("27 4D", 1), {lateWait, "destroy"}}));
    EXPECT_EQ(world.document, u"hello ghbdtn");
    EXPECT_EQ(world.caret, 12u);
    EXPECT_TRUE(NothingSelected());
    // A page that copies later than its grace (600 ms after the keys) had the user's selection, taken for none
    // by the first copy keys: the Shift+Left made it shorter, and Shift+Right makes it what it was (Right would
    // have let it go, the caret a character short of its end). Its late copies come, and make way.
    SelectedIn(u"hello ghbdtn");
    world.focus.caret = Caret;
    world.copyDelay = 600;
    world.rightCollapses = true;
    UserCopied();
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.document, u"hello ghbdtn");
    EXPECT_EQ(std::make_pair(world.anchor, world.caret), std::make_pair(std::size_t{0}, std::size_t{12}));
    EXPECT_EQ(LoneRights(world.calls), 0);
    EXPECT_EQ(OnClipboard(), PutBack());
    EXPECT_FALSE(world.pastedSomething);
    // With the caret at the start of the text nothing was selected, and it does not move.
    TypedInto(u"ghbdtn", 0);
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1"), 0);
    EXPECT_EQ(world.caret, 0u);
    // A control known to copy with Ctrl+Insert is never taken for such a program, though the caret it
    // shows seems to move: Scintilla shows a caret a program has put only at its next blink.
    for (const char* controlClass : {"Scintilla", ""}) {
        TypedInto(u"ghbdtn", 0);
        world.controlClass = controlClass;
        world.caretShownLate = true;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1"), controlClass[0] ? 0 : 1)
            << controlClass;
    }
    // Such a control whose copy does not come (the clipboard held elsewhere, or Wine's rich edit, which ignores
    // Ctrl+Insert) says it has a character selected: Shift+Right takes it back, to the caret where it was.
    for (const char* controlClass : {"Edit", "RICHEDIT50W", "Scintilla"}) {
        TypedInto(u"hello ghbdtn");
        world.controlClass = controlClass;
        world.ignoresCopyKeys = true;
        EXPECT_EQ(RunConverter("2"), 0);
        EXPECT_EQ(LoneRights(world.calls), 0) << controlClass;
        EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "key 27 4D 1"), 1) << controlClass;
        EXPECT_EQ(world.caret, 12u) << controlClass;
        EXPECT_TRUE(NothingSelected()) << controlClass;
    }
}

TEST_F(ConverterWords, TheFocusMovingDuringTheSearchStopsEveryKey) {
    // The user clicks elsewhere while the word's first copy is made (each takes
    // 5 ms here, seen as it comes): nothing more goes out. (That copy stands for
    // the first keys' too, which may yet come: the clipboard is looked at once.)
    TypedInto(u"hello ghbdtn");
    world.copyDelay = 5;
    world.focusChangesAt = 250 + CopyGraceMilliseconds + 5;  // the search starts a grace after the first look
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_EQ(world.calls, Join({Start, CtrlInsert, {"sleep 50"}, GraceWait, ShiftLeft, CtrlInsert, GraceWait,
                                 {"open", "close", "destroy"}}));
    EXPECT_FALSE(world.pastedSomething);
    EXPECT_EQ(world.document, u"hello ghbdtn");
}

TEST_F(ConverterWords, ASelectionOfOursIsLetGoHoweverSlowTheApplication) {
    // Copying the selection takes 1.1 s, and no key is taken meanwhile: the run
    // goes no further, and lets go of what its keys selected once it knows how
    // much; an application that takes 5 s gets Right after the keys before it.
    for (unsigned lag : {1100u, 5000u}) {
        TypedInto(u"hello ghbdtn");
        world.controlClass = "Edit";
        world.copyLag = lag;
        EXPECT_EQ(RunConverter("2"), 0);
        world.now += 10000;
        TakeKeys();
        EXPECT_EQ(world.document, u"hello ghbdtn") << lag;
        EXPECT_TRUE(NothingSelected()) << lag;
        EXPECT_EQ(world.caret, 12u) << lag;
        EXPECT_EQ(Occurrences(world.calls, WordLeft), 0) << lag;
        EXPECT_EQ(LoneRights(world.calls), lag == 5000 ? 1 : 0) << lag;
        EXPECT_FALSE(world.pastedSomething) << lag;
    }
    // A program that copies in another thread, one of whose copies in the
    // search comes past its grace: what is selected is then not known, and
    // Right lets it go, as such programs have it.
    for (std::size_t late = 1; late <= 5; ++late) {
        TypedInto(u"hello ghbdtn");
        CopiesInAnotherThreadLateAt(late);
        EXPECT_EQ(RunConverter("2"), 0);
        world.now += 10000;
        TakeKeys();
        EXPECT_TRUE(world.document == u"hello ghbdtn" || world.document == u"hello привет") << late;
        EXPECT_TRUE(NothingSelected()) << late;
        EXPECT_EQ(world.caret, 12u) << late;
    }
}

TEST_F(ConverterWords, ACopyLateInTheSearchOfAProgramThatCopiesInAnotherThread) {
    // One of its copies comes past its grace, wherever in the search, with a
    // copy of the user's kept: what was selected is let go (Right, as such
    // programs have it, where what is selected is not known), the caret back
    // at the end, and the user's copy back after the late one.
    for (const std::u16string typed : {u"hello ghbdtn", u"hello 2024", u"hello 12\u0301"}) {
        for (std::size_t late = 1; late <= 6; ++late) {
            TypedInto(typed);
            UserCopied();
            CopiesInAnotherThreadLateAt(late);
            EXPECT_EQ(RunConverter("2"), 0);
            world.now += 10000;
            os::Sleep(0);
            EXPECT_TRUE(world.document == typed || world.document == u"hello привет") << late;
            EXPECT_TRUE(NothingSelected()) << late;
            EXPECT_EQ(world.caret, typed.size()) << late;
            EXPECT_EQ(OnClipboard(), PutBack()) << late;
        }
    }
    // Where every copy came in time, a run that converts nothing waits half a
    // second at most for the last one, which did not come (nothing was
    // selected), not the three seconds for a program that has never answered.
    TypedInto(u"hello 2024");
    UserCopied();
    world.copyDelay = 50;
    EXPECT_EQ(RunConverter("2"), 0);
    EXPECT_LT(world.now, 2500u);
    EXPECT_EQ(OnClipboard(), PutBack());
}

}  // namespace
