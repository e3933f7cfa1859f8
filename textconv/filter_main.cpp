// textconv: the two conversions as a filter from standard input to standard output,
// of the whole text or, with --last, of what a press at the end of each line converts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mistyped.h"
#include "textconv.h"

namespace {

const char Usage[] = "usage: textconv case|layout [--last] [--cp1251]\n";

const char Help[] =
    "usage: textconv case|layout [--last] [--cp1251]\n"
    "\n"
    "Reads text from standard input and writes it converted to standard output.\n"
    "  case     swaps the letter case of every Latin and Cyrillic letter\n"
    "  layout   re-reads the text as typed on the other keyboard layout,\n"
    "           US QWERTY against Russian JCUKEN (ghbdtn -> привет and back)\n"
    "  --last   converts in each line only what the converter's key converts\n"
    "           with nothing selected and the caret at the line's end: the run\n"
    "           of words typed by mistake before it, the last word always\n"
    "           (layout: I wrote ghbdtn vbh -> I wrote привет мир;\n"
    "           case: say hELLO wORLD -> say Hello World)\n"
    "  --cp1251 input and output are Windows-1251 bytes instead of UTF-8\n"
    "Characters the conversion does not know are kept as they are;\n"
    "bytes that are not UTF-8 are copied through unchanged.\n";

// fwrite only fills the stream's buffer, so success here does not mean the bytes have arrived. A
// full disk may show up only at a later write or at the fflush that main does before it returns 0.
bool WriteAll(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, stdout) == size;
}

// A write that failed (a full disk, a closed pipe) is an error, for the help as for the text.
int WriteFailed() {
    std::perror("textconv: writing standard output");
    return 1;
}

// The units of a line of UTF-8 (or Windows-1251) text, each with the offset of
// the byte its character starts at; a byte that is not UTF-8 stands as U+FFFD.
void Decode(const std::string& line, bool cp1251, std::vector<char16_t>& units, std::vector<std::size_t>& at) {
    units.clear();
    at.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        char32_t c = s[i];
        std::size_t length = 1;
        if (cp1251) {
            c = textconv::Cp1251ToUnicode(s[i]);
        } else if (c >= 0x80) {
            // Zero marks a byte that cannot start a character: a continuation byte (0x80 to 0xBF),
            // or 0xC0 and 0xC1, which could only begin overlong forms.
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // Keeps the payload bits of the lead byte; each continuation byte then adds six. For
            // D0 BF: 0xD0 & 0x1F is 0x10, and 0x10 << 6 | 0x3F gives U+043F, «п».
            c &= length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F;
            for (std::size_t k = 1; k < length; ++k) {
                // Setting the length to 0 also ends the loop and keeps the next line from reading
                // past the end of the text.
                if (i + k >= line.size() || (s[i + k] & 0xC0) != 0x80) length = 0;
                if (length) c = c << 6 | (s[i + k] & 0x3F);
            }
            if (length == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (length == 3 && c < 0x800) ||
                (length == 4 && c < 0x10000)) {
                // Only the one byte is consumed, so decoding resumes at the very next byte, and a
                // length of 1 keeps the outer loop moving.
                c = 0xFFFD, length = 1;
            }
        }
        // Both halves of a surrogate pair get the same byte offset, so a run that starts at either
        // never cuts the character's bytes. U+1F600 becomes D83D DE00.
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            at.push_back(i);
            c = 0xDC00 + ((c - 0x10000) & 0x3FF);
        }
        units.push_back(static_cast<char16_t>(c));
        at.push_back(i);
        i += length;
    }
}

// One line, its line break kept, as a press at its end would leave it.
std::string ConvertRun(const std::string& line, bool cp1251, textconv::Conversion conversion,
                       const unsigned char* table) {
    // The line break is left out of the search, since a text ending in one has no last word and
    // nothing would be converted. LF has to go before CR for CR LF to be removed whole.
    std::size_t body = line.size();
    if (body > 0 && line[body - 1] == '\n') --body;
    if (body > 0 && line[body - 1] == '\r') --body;
    // Static only to reuse their memory from line to line; Decode empties them first.
    static std::vector<char16_t> units;
    static std::vector<std::size_t> at;
    Decode(line.substr(0, body), cp1251, units, at);
    // Exactly one of the two flags below is true, so the search never answers NeedsMore. With 1500
    // units, `from` is 476 and the line counts as cut at the look-back.
    const std::size_t from = units.size() > textconv::MistypedRunLookBack ? units.size() - textconv::MistypedRunLookBack : 0;
    const textconv::MistypedRun run =
        textconv::FindMistypedRun(units.data() + from, units.size() - from, from == 0, from > 0, conversion);
    // An empty or blank line comes back unchanged. Past this point the run holds at least one
    // unit, so the index into `at` is in range.
    if (run.outcome != textconv::MistypedRun::Found) return line;
    // `run.start` counts from `from`, in units, while the output is cut in bytes: in «я ghbdtn»
    // the run starts at unit 2 but at byte 3.
    const std::size_t start = at[from + run.start];
    std::string out = line.substr(0, start);
    if (cp1251) {
        for (std::size_t i = start; i < body; ++i) out += static_cast<char>(table[static_cast<unsigned char>(line[i])]);
    } else {
        // Appends to the prefix already in `out`. The false says that no more bytes follow, unlike
        // in main's block loop.
        textconv::ConvertUtf8(conversion, line.data() + start, body - start, false, out);
    }
    return out + line.substr(body);
}

// --last: line by line, each held whole.
bool ConvertRuns(bool cp1251, textconv::Conversion conversion, const unsigned char* table) {
    static char block[1 << 16];
    std::string line;
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, stdin)) > 0) {
        for (std::size_t i = 0; i < got;) {
            // Splitting at the LF byte cannot cut a character, as no multibyte UTF-8 sequence
            // contains that byte.
            const void* found = std::memchr(block + i, '\n', got - i);
            const std::size_t end = found ? static_cast<const char*>(found) - block + 1 : got;
            line.append(block + i, end - i);
            i = end;
            // No LF in the rest of the block: the partial line stays in `line` and the next block
            // continues it.
            if (!found) break;
            const std::string out = ConvertRun(line, cp1251, conversion, table);
            if (!WriteAll(out.data(), out.size())) return false;
            line.clear();
        }
    }
    // Input need not end in a line break; what is left over is converted as a line too.
    if (line.empty()) return true;
    const std::string out = ConvertRun(line, cp1251, conversion, table);
    return WriteAll(out.data(), out.size());
}

}  // namespace

int main(int argc, char** argv) {
    bool cp1251 = false, last = false;
    const char* verb = nullptr;
    bool usageError = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            if (std::fputs(Help, stdout) == EOF || std::fflush(stdout) != 0) return WriteFailed();
            return 0;
        }
        if (std::strcmp(argv[i], "--cp1251") == 0) {
            cp1251 = true;
        } else if (std::strcmp(argv[i], "--last") == 0) {
            last = true;
        } else if (!verb && (std::strcmp(argv[i], "case") == 0 || std::strcmp(argv[i], "layout") == 0)) {
            verb = argv[i];
        } else {
            // Only noted here, so that a --help further on still wins. A second verb also ends up
            // here.
            usageError = true;
        }
    }
    if (!verb || usageError) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const bool invertCase = std::strcmp(verb, "case") == 0;
    const auto conversion = invertCase ? textconv::Conversion::InvertCase : textconv::Conversion::SwapLayout;
    // Used for Windows-1251 only; UTF-8 goes through ConvertUtf8.
    const unsigned char* table = invertCase ? textconv::InvertCaseTable() : textconv::SwapLayoutTable();

    if (last) {
        const bool ok = ConvertRuns(cp1251, conversion, table);
        // A read error ends the loop just as the end of input does, so it has to be asked for, and
        // it is reported ahead of a failed write.
        if (std::ferror(stdin)) {
            std::perror("textconv: reading standard input");
            return 1;
        }
        if (!ok || std::fflush(stdout) != 0) return WriteFailed();
        return 0;
    }

    static char block[1 << 16];
    std::string pending;  // an incomplete UTF-8 sequence from the end of the last block
    std::string out;
    bool ok = true;
    std::size_t got;
    while (ok && (got = std::fread(block, 1, sizeof block, stdin)) > 0) {
        if (cp1251) {
            for (std::size_t i = 0; i < got; ++i) block[i] = static_cast<char>(table[static_cast<unsigned char>(block[i])]);
            ok = WriteAll(block, got);
            // `pending` stays empty for Windows-1251, so the step after the loop does nothing.
            continue;
        }
        out.clear();
        const char* data = block;
        std::size_t size = got;
        // A character split between blocks, D0 at the end of one and BF at the start of the next,
        // is joined here before conversion.
        if (!pending.empty()) {
            pending.append(block, got);
            data = pending.data();
            size = pending.size();
        }
        std::size_t used = textconv::ConvertUtf8(conversion, data, size, true, out);
        // `data` may point into `pending`, so the unconverted tail is copied out before `pending`
        // is replaced. An empty tail empties it.
        std::string rest(data + used, size - used);
        pending.swap(rest);
        ok = WriteAll(out.data(), out.size());
    }
    if (ok && !pending.empty()) {
        out.clear();
        // No further block can complete the sequence, so the call is told that this is the end.
        textconv::ConvertUtf8(conversion, pending.data(), pending.size(), false, out);
        ok = WriteAll(out.data(), out.size());
    }
    if (std::ferror(stdin)) {
        std::perror("textconv: reading standard input");
        return 1;
    }
    if (!ok || std::fflush(stdout) != 0) return WriteFailed();
    return 0;
}
