// libFuzzer targets for the conversions (and, over UTF-16, the word before the
// caret and the run of mistyped words before it); FUZZ_INPUT picks what the
// input is: 1 Windows-1251 bytes, 2 UTF-8 (often invalid), 3 UTF-16 code units.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lastword.h"
#include "mistyped.h"
#include "oracle.h"
#include "textconv.h"
#include "undo.h"

namespace {

struct Oracles {
    unsigned char swap[256], invert[256];
    Oracles() {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        for (int b = 0; b < 256; ++b) {
            swap[b] = oracle::ScanSwap(static_cast<unsigned char>(b));
            invert[b] = oracle::OracleCase(static_cast<unsigned char>(b));
        }
    }
};

const Oracles& Expected() {
    static const Oracles oracles;
    return oracles;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void FuzzBytes(const std::string& text) {
    const std::string swapped = textconv::SwapLayout(text), inverted = textconv::InvertCase(text);
    Check(swapped.size() == text.size() && inverted.size() == text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        Check(static_cast<unsigned char>(swapped[i]) == Expected().swap[b]);
        Check(static_cast<unsigned char>(inverted[i]) == Expected().invert[b]);
    }
    Check(textconv::InvertCase(inverted) == text);
}

void FuzzUtf8(const std::string& text) {
    for (auto conversion : {textconv::Conversion::InvertCase, textconv::Conversion::SwapLayout}) {
        const std::string whole = textconv::ConvertUtf8(conversion, text);
        // Streamed in two blocks, cut where the first byte says, the result is the same.
        size_t cut = text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
        std::string out, pending = text.substr(0, cut);
        size_t used = textconv::ConvertUtf8(conversion, pending.data(), pending.size(), true, out);
        Check(used <= pending.size() && pending.size() - used <= 3);
        pending = pending.substr(used) + text.substr(cut);
        textconv::ConvertUtf8(conversion, pending.data(), pending.size(), false, out);
        Check(out == whole);
        if (conversion == textconv::Conversion::InvertCase)
            Check(textconv::ConvertUtf8(conversion, whole) == text);
    }
}

bool IsWordSpace(char16_t c) { return c == u' ' || c == u'\t' || c == 0xA0; }
bool IsLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The run of mistyped words: on the copy's last line, at a character's and a word's
// start, never after the last word's; with more of the text in front of the copy,
// a run found in it stays where it was.
void FuzzMistypedRun(const std::u16string& text) {
    std::size_t lineStart = text.size();
    while (lineStart > 0 && !IsLineBreak(text[lineStart - 1])) --lineStart;
    const textconv::LastWord last = textconv::FindLastWord(text.data() + lineStart, text.size() - lineStart, true);
    for (auto conversion : {textconv::Conversion::SwapLayout, textconv::Conversion::InvertCase}) {
        for (bool wholeText : {false, true}) {
            for (bool cutAtLookBack : {false, true}) {
                const textconv::MistypedRun run =
                    textconv::FindMistypedRun(text.data(), text.size(), wholeText, cutAtLookBack, conversion);
                if (run.outcome != textconv::MistypedRun::Found) continue;
                Check(last.outcome == textconv::LastWord::Found);
                Check(run.start >= lineStart && run.start <= lineStart + last.start);
                Check(run.start == lineStart || IsWordSpace(text[run.start - 1]));
            }
        }
        std::size_t cut = text.size() < 2 ? 0 : text[1] % text.size();
        const std::u16string copy = text.substr(cut);
        const textconv::MistypedRun shorter = textconv::FindMistypedRun(copy.data(), copy.size(), false, false, conversion);
        if (shorter.outcome != textconv::MistypedRun::Found) continue;
        for (bool wholeText : {false, true}) {
            const textconv::MistypedRun longer =
                textconv::FindMistypedRun(text.data(), text.size(), wholeText, false, conversion);
            Check(longer.outcome == textconv::MistypedRun::Found && longer.start == cut + shorter.start);
        }
    }
}

void FuzzUtf16(const std::u16string& text) {
    const std::u16string swapped = textconv::SwapLayout(text), inverted = textconv::InvertCase(text);
    Check(swapped.size() == text.size() && inverted.size() == text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char b;
        if (!textconv::UnicodeToCp1251(text[i], b)) {
            Check(swapped[i] == text[i] && inverted[i] == text[i]);  // kept as it is
            continue;
        }
        Check(swapped[i] == textconv::Cp1251ToUnicode(Expected().swap[b]));
        Check(inverted[i] == textconv::Cp1251ToUnicode(Expected().invert[b]));
    }
    Check(textconv::InvertCase(inverted) == text);
    // The spans the converter uses: whether anything would change, and in place.
    Check(textconv::SwapLayout(text.data(), text.size(), nullptr) == (swapped != text));
    Check(textconv::InvertCase(text.data(), text.size(), nullptr) == (inverted != text));
    std::u16string inPlace = text;
    textconv::SwapLayout(inPlace.data(), inPlace.size(), &inPlace[0]);
    Check(inPlace == swapped);
    // A second press gives the text back exactly, where it has at most MaxChoices characters that two keys make
    // alike (as any text within the look-back has).
    const textconv::LayoutChoices choices = textconv::ChoicesOf(text.data(), text.size());
    std::u16string back = swapped;
    const bool undone = textconv::UndoSwapLayout(swapped.data(), swapped.size(), choices, &back[0]);
    Check(undone == (choices.count <= textconv::MaxChoices));
    if (undone) Check(back == text);
    // The word before the caret lies within the copy, its start a character's start.
    for (bool wholeText : {false, true}) {
        const textconv::LastWord word = textconv::FindLastWord(text.data(), text.size(), wholeText);
        Check(word.start <= text.size());
        Check(!(word.start > 0 && word.start < text.size() && text[word.start] >= 0xDC00 && text[word.start] <= 0xDFFF &&
                text[word.start - 1] >= 0xD800 && text[word.start - 1] <= 0xDBFF));
        if (word.outcome == textconv::LastWord::Found) Check(word.start < text.size());
    }
    FuzzMistypedRun(text);
    // The steps sure to be needed: never more than units, what one press steps
    // over needs one at most, and a text cut in two needs as many as its parts.
    const std::size_t steps = textconv::SureSteps(text.data(), text.size(), 0);
    Check(steps <= text.size());
    if (textconv::IsOneStep(text.data(), text.size())) Check(steps <= 1);
    std::size_t cut = text.empty() ? 0 : text[0] % (text.size() + 1);
    // The run cuts between characters only, never inside a surrogate pair.
    if (cut > 0 && cut < text.size() && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF && text[cut] >= 0xDC00 &&
        text[cut] <= 0xDFFF)
        --cut;
    const char16_t next = cut < text.size() ? text[cut] : 0;
    Check(textconv::SureSteps(text.data(), cut, next) + textconv::SureSteps(text.data() + cut, text.size() - cut, 0) ==
          steps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (FUZZ_INPUT == 1) FuzzBytes(bytes);
    if (FUZZ_INPUT == 2) FuzzUtf8(bytes);
    if (FUZZ_INPUT == 3) {
        std::u16string units(size / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
        FuzzUtf16(units);
    }
    return 0;
}
