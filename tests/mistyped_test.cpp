// The run of words typed by mistake before the caret, in a copy of the text up
// to it: where it starts, when more of the text is needed, and how single words read.
#include <gtest/gtest.h>

#include <string>

#include "mistyped.h"
#include "textconv.h"

namespace {

using textconv::Conversion;
using textconv::MistypedRun;
using textconv::Typed;

// What a press with nothing selected and the caret at the end of `text` leaves.
std::u16string Press(const std::u16string& text, Conversion conversion) {
    const MistypedRun run = textconv::FindMistypedRun(text.data(), text.size(), true, false, conversion);
    if (run.outcome != MistypedRun::Found) return text;
    const std::u16string tail = text.substr(run.start);
    return text.substr(0, run.start) +
           (conversion == Conversion::SwapLayout ? textconv::SwapLayout(tail) : textconv::InvertCase(tail));
}

struct PressCase {
    std::u16string before, after;
};

void ExpectPresses(const PressCase* cases, std::size_t count, Conversion conversion) {
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(Press(cases[i].before, conversion), cases[i].after) << ::testing::PrintToString(cases[i].before);
}

TEST(MistypedRun, ALayoutFixTakesTheWholeMistypedRun) {
    const PressCase cases[] = {
        {u"Привет, rfr ltkf", u"Привет, как дела"},
        {u"I wrote ghbdtn vbh", u"I wrote привет мир"},
        {u"Z yt pyf.? xnj crfpfnm", u"Я не знаю, что сказать"},  // up to the line's start
        {u"руддщ цщкдв", u"hello world"},
        {u"Скачай git b gjcvjnhb", u"Скачай git и посмотри"},    // a right word of the other language ends it
        {u"ghbdtn", u"привет"},
        {u"I wrote ghbdtn vbh  ", u"I wrote привет мир  "},       // the whitespace after it goes with it
        {u"Я ghbdtn\u00A0vbh", u"Я привет\u00A0мир"},
        {u"ghbd", u"прив"},                                      // the caret inside a word
        {u"z regbk 5 rbkjuhfvv", u"я купил 5 килограмм"},        // a number between mistyped words
        {u"Он купил 5 rbkjuhfvv", u"Он купил 5 килограмм"},      // ... but not at the run's left edge
        {u"Курс вырос до 11/9? nfr xnj", u"Курс вырос до 11.9, так что"},  // unless it says so
        {u"Встреча 11/9 ntgthm", u"Встреча 11/9 теперь"},
        {u"I said hello", u"I said руддщ"},                       // the last word always
        {u"see http://example.com ghbdtn", u"see http://example.com привет"},
        {u"mail me@example.com ghbdtn", u"mail me@example.com привет"},
        {u"run ls --all ghbdtn", u"run ls --all привет"},
    };
    ExpectPresses(cases, sizeof cases / sizeof cases[0], Conversion::SwapLayout);
}

// Acronyms and capitals are read as what they are in their own script and in the other one, and
// in their sentence; a run is typed on one layout, so the other script ends it; the commonest
// short words join it.
TEST(MistypedRun, ALayoutFixTellsAcronymsCapitalsAndWordsOfBothScripts) {
    const PressCase latinBeforeTheRun[] = {
        {u"открой PDF d ,hfeptht", u"открой PDF в браузере"},
        {u"протокол HTTP yt hf,jnftn", u"протокол HTTP не работает"},
        {u"переведи в HSV gjckt ntcnf", u"переведи в HSV после теста"},
        {u"нажми Ctrl b ghjdthm", u"нажми Ctrl и проверь"},          // no vowel: letters of an acronym
        {u"собери gcc bp bc[jlybrjd", u"собери gcc из исходников"},
        {u"нажми Z xnj,s jnvtybnm", u"нажми Z чтобы отменить"},       // «Я» inside a sentence is rare
        {u"ось Y gjrfpsdftn dhtvz", u"ось Y показывает время"},
        {u"PDF d ,hfeptht", u"PDF в браузере"},                     // first in the line too
        {u"I said PDF шы куфвн", u"I said PDF is ready"},
    };
    const PressCase mistypedInTheRun[] = {
        {u"Ш ыфшв ЗВА шы куфвн", u"I said PDF is ready"},
        {u"d CIF ghjbpjikj", u"в США произошло"},
        {u"z ,sk d CIF ktnjv", u"я был в США летом"},
        {u"Z regbk GR gjckt hf,jns", u"Я купил ПК после работы"},
        {u"d W< ghbyzkb", u"в ЦБ приняли"},                         // «W<» is «ЦБ»
        {u"CIF ghjbpjikj", u"США произошло"},                       // first in the line
        {u"ЗВА шы куфвн", u"PDF is ready"},
        {u"Z yt pyf.", u"Я не знаю"},                               // a capital first in the line
        {u"Ghbdtn/ Z ghbitk", u"Привет. Я пришел"},                  // ... or after a sentence's end
    };
    const PressCase readBothWays[] = {
        {u"если руку gjlyznm", u"если руку поднять"},  // «руку» is «here» on the same keys
        {u"без рук ltkfnm", u"без рук делать"},        // «her»
        {u"и мы ,skb nfv", u"и мы были там"},          // «vs»
        {u"ищи jib,re", u"ищи ошибку"},                // «bob»
        {u"ну ghbdtn", u"ну привет"},                  // «ye»
    };
    const PressCase commonShortWords[] = {
        {u"Это было dfi gjnjv", u"Это было ваш потом"},
        {u"мне nen yhfdbncz", u"мне тут нравится"},
        {u"Скажи ns ujnjd", u"Скажи ты готов"},
        {u"Привет, lf ytn", u"Привет, да нет"},
        {u"Я ds pyftnt", u"Я вы знаете"},
    };
    ExpectPresses(latinBeforeTheRun, sizeof latinBeforeTheRun / sizeof latinBeforeTheRun[0], Conversion::SwapLayout);
    ExpectPresses(mistypedInTheRun, sizeof mistypedInTheRun / sizeof mistypedInTheRun[0], Conversion::SwapLayout);
    ExpectPresses(readBothWays, sizeof readBothWays / sizeof readBothWays[0], Conversion::SwapLayout);
    ExpectPresses(commonShortWords, sizeof commonShortWords / sizeof commonShortWords[0], Conversion::SwapLayout);
}

TEST(MistypedRun, ACaseFixTakesTheWordsTypedWithCapsLock) {
    const PressCase cases[] = {
        {u"say hELLO wORLD", u"say Hello World"},
        {u"пРИВЕТ", u"Привет"},
        {u"NASA hELLO", u"NASA Hello"},          // an all-capitals word before the run stays
        {u"Hello wORLD", u"Hello World"},
        {u"hELLO NASA wORLD", u"Hello nasa World"},  // ... and joins it between shaped words
        {u"x hELLO", u"x Hello"},                // so does a single letter
        {u"Say hello", u"Say HELLO"},            // the last word always
        {u"сКАЖИ 2 рАЗА", u"Скажи 2 Раза"},
    };
    ExpectPresses(cases, sizeof cases / sizeof cases[0], Conversion::InvertCase);
}

TEST(MistypedRun, OnlyTheCaretsLineCounts) {
    struct Case {
        std::u16string copy;
        bool wholeText;
        MistypedRun::Outcome outcome;
        std::size_t start;
    };
    const Case cases[] = {
        {u"ghbdtn\r\nghbdtn vbh", false, MistypedRun::Found, 8},
        {u"ghbdtn\nghbdtn vbh", false, MistypedRun::Found, 7},
        {u"ghbdtn\u2029vbh", false, MistypedRun::Found, 7},
        {u"ghbdtn vbh\r\n", false, MistypedRun::None, 0},      // nothing on the caret's line
        {u"hello\n   ", false, MistypedRun::None, 0},
        {u"   ", true, MistypedRun::None, 0},
        {u"", true, MistypedRun::None, 0},
        // Every word of the copy belongs to the run: the text before it decides.
        {u"ghbdtn vbh", false, MistypedRun::NeedsMore, 0},
        {u" ghbdtn vbh", false, MistypedRun::NeedsMore, 0},
        {u"5 ghbdtn", false, MistypedRun::NeedsMore, 0},
        {u"  ", false, MistypedRun::NeedsMore, 0},
        {u"ghbdtn vbh", true, MistypedRun::Found, 0},
        {u" hello ghbdtn vbh", false, MistypedRun::Found, 7},  // a right word ends it
        {u"lo ghbdtn", false, MistypedRun::NeedsMore, 0},      // ... where the copy holds all of it
        // A word of capitals may be first in the line, and a capital's sentence is told by the word before.
        {u" PDF d ,hfeptht", false, MistypedRun::NeedsMore, 0},
        {u"\nPDF d ,hfeptht", false, MistypedRun::Found, 5},
        {u" Z xnj,s", false, MistypedRun::NeedsMore, 0},
        {u"нажми Z xnj,s", false, MistypedRun::NeedsMore, 0},
        {u" нажми Z xnj,s", false, MistypedRun::Found, 9},
    };
    for (const Case& c : cases) {
        const MistypedRun run =
            textconv::FindMistypedRun(c.copy.data(), c.copy.size(), c.wholeText, false, Conversion::SwapLayout);
        EXPECT_EQ(run.outcome, c.outcome) << ::testing::PrintToString(c.copy);
        if (c.outcome == MistypedRun::Found) {
            EXPECT_EQ(run.start, c.start) << ::testing::PrintToString(c.copy);
        }
    }
}

TEST(MistypedRun, ACopyCutAtTheLookBackLeavesOutTheWordItCut) {
    std::u16string copy;
    while (copy.size() < textconv::MistypedRunLookBack) copy += u"ghbdtn ";
    copy = copy.substr(copy.size() - textconv::MistypedRunLookBack + 3);  // starts inside a word
    const MistypedRun run =
        textconv::FindMistypedRun(copy.data(), copy.size(), false, true, Conversion::SwapLayout);
    ASSERT_EQ(run.outcome, MistypedRun::Found);
    EXPECT_EQ(run.start, copy.find(u' ') + 1);
    // A last word longer than the look-back is taken as far as the copy goes.
    const std::u16string word(textconv::MistypedRunLookBack, u'g');
    const MistypedRun whole = textconv::FindMistypedRun(word.data(), word.size(), false, true, Conversion::SwapLayout);
    EXPECT_EQ(whole.outcome, MistypedRun::Found);
    EXPECT_EQ(whole.start, 0u);
}

TEST(MistypedRun, HowWordsRead) {
    struct Case {
        std::u16string word;
        Typed typed;
    };
    const Case cases[] = {
        {u"ghbdtn", Typed::Mistyped}, {u"hello", Typed::Right},     {u"руддщ", Typed::Mistyped},
        {u"привет", Typed::Right},    {u"yt", Typed::Mistyped},     {u"f", Typed::Mistyped},
        {u"d", Typed::Mistyped},      {u"a", Typed::Right},         {u"I", Typed::Right},
        {u"pyf.?", Typed::Mistyped},  {u"'nj", Typed::Mistyped},    {u"k.,jq", Typed::Mistyped},
        {u"в", Typed::Right},         {u"не", Typed::Right},        {u"шт", Typed::Mistyped},
        {u"11/9?", Typed::Mistyped},  {u"8ю3", Typed::Mistyped},    {u"2024", Typed::Unsure},
        {u"11/9", Typed::Unsure},     {u"—", Typed::Unsure},        {u"?", Typed::Unsure},
        // Mixed scripts, digits in words, addresses, options: never mistyped.
        {u"ghbдет", Typed::Right},    {u"http://ghbdtn.ru", Typed::Right}, {u"www.ghbdtn.ru", Typed::Right},
        {u"vbh@ghbdtn.ru", Typed::Right}, {u"--ghbdtn", Typed::Right}, {u"-l", Typed::Right},
        {u"ghbdtn2", Typed::Unsure},  {u"v10", Typed::Unsure},
        // A word of capitals never reads as right on its own: it may be an acronym of the other script.
        {u"PDF", Typed::Unsure},      {u"HTTP", Typed::Unsure},   {u"ЗВА", Typed::Mistyped},
        {u"CIF", Typed::Mistyped},    {u"W<", Typed::Mistyped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textconv::ReadWord(c.word.data(), c.word.size(), Conversion::SwapLayout), c.typed)
            << ::testing::PrintToString(c.word);
    const Case caseCases[] = {
        {u"hELLO", Typed::Mistyped}, {u"пРИВЕТ,", Typed::Mistyped}, {u"(hELLO)", Typed::Mistyped},
        {u"HELLO", Typed::Unsure},   {u"i", Typed::Unsure},         {u"A", Typed::Unsure},
        {u"42", Typed::Unsure},      {u"hello", Typed::Right},      {u"Hello", Typed::Right},
        {u"hElLo", Typed::Right},
    };
    for (const Case& c : caseCases)
        EXPECT_EQ(textconv::ReadWord(c.word.data(), c.word.size(), Conversion::InvertCase), c.typed)
            << ::testing::PrintToString(c.word);
}

}  // namespace
