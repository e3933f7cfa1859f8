// textconv: the two conversions as a filter from standard input to standard output.
#include <cstdio>
#include <cstring>
#include <string>

#include "textconv.h"

namespace {

const char Usage[] = "usage: textconv case|layout [--cp1251]\n";

const char Help[] =
    "usage: textconv case|layout [--cp1251]\n"
    "\n"
    "Reads text from standard input and writes it converted to standard output.\n"
    "  case     swaps the letter case of every Latin and Cyrillic letter\n"
    "  layout   re-reads the text as typed on the other keyboard layout,\n"
    "           US QWERTY against Russian JCUKEN (ghbdtn -> привет and back)\n"
    "  --cp1251 input and output are Windows-1251 bytes instead of UTF-8\n"
    "Characters the conversion does not know are kept as they are;\n"
    "bytes that are not UTF-8 are copied through unchanged.\n";

bool WriteAll(const char* data, std::size_t size) {
    return std::fwrite(data, 1, size, stdout) == size;
}

// A write that failed (a full disk, a closed pipe) is an error, for the help as for the text.
int WriteFailed() {
    std::perror("textconv: writing standard output");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool cp1251 = false;
    const char* verb = nullptr;
    bool usageError = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            if (std::fputs(Help, stdout) == EOF || std::fflush(stdout) != 0) return WriteFailed();
            return 0;
        }
        if (std::strcmp(argv[i], "--cp1251") == 0) {
            cp1251 = true;
        } else if (!verb && (std::strcmp(argv[i], "case") == 0 || std::strcmp(argv[i], "layout") == 0)) {
            verb = argv[i];
        } else {
            usageError = true;
        }
    }
    if (!verb || usageError) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const bool invertCase = std::strcmp(verb, "case") == 0;
    const auto conversion = invertCase ? textconv::Conversion::InvertCase : textconv::Conversion::SwapLayout;
    const unsigned char* table = invertCase ? textconv::InvertCaseTable() : textconv::SwapLayoutTable();

    static char block[1 << 16];
    std::string pending;  // an incomplete UTF-8 sequence from the end of the last block
    std::string out;
    bool ok = true;
    std::size_t got;
    while (ok && (got = std::fread(block, 1, sizeof block, stdin)) > 0) {
        if (cp1251) {
            for (std::size_t i = 0; i < got; ++i) block[i] = static_cast<char>(table[static_cast<unsigned char>(block[i])]);
            ok = WriteAll(block, got);
            continue;
        }
        out.clear();
        const char* data = block;
        std::size_t size = got;
        if (!pending.empty()) {
            pending.append(block, got);
            data = pending.data();
            size = pending.size();
        }
        std::size_t used = textconv::ConvertUtf8(conversion, data, size, true, out);
        std::string rest(data + used, size - used);
        pending.swap(rest);
        ok = WriteAll(out.data(), out.size());
    }
    if (ok && !pending.empty()) {
        out.clear();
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
