// Throughput of the layout conversion: the linear scan over the key tables
// against the 256-entry table, on random Windows-1251 bytes and on mixed
// Russian and English text; and the time the search for the run of mistyped
// words takes over the copies a press makes. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "mistyped.h"
#include "textconv.h"

namespace {

// The reference scan: for each byte, the key positions in order, Latin column first.
std::string ScanSwapLayout(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        unsigned char result = c;
        for (std::size_t j = 0; j < textconv::KeyCount; ++j) {
            if (c == textconv::LatinKeys[j]) {
                result = textconv::CyrillicKeys[j];
                break;
            }
            if (c == textconv::CyrillicKeys[j]) {
                result = textconv::LatinKeys[j];
                break;
            }
        }
        out.push_back(static_cast<char>(result));
    }
    return out;
}

template <typename F>
double MegabytesPerSecond(const std::string& text, F convert) {
    double best = 1e30;
    std::size_t check = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::string out = convert(text);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        check += static_cast<unsigned char>(out[out.size() / 2]);
        if (seconds < best) best = seconds;
    }
    if (check == 1) std::puts("");  // keeps the work from being optimised away
    return text.size() / 1e6 / best;
}

void Report(const char* name, const std::string& text) {
    double scan = MegabytesPerSecond(text, ScanSwapLayout);
    double table = MegabytesPerSecond(text, [](const std::string& t) { return textconv::SwapLayout(t); });
    std::printf("%-28s scan %8.1f MB/s   table %8.1f MB/s   table/scan %6.1fx\n", name, scan, table, table / scan);
}

// The copies the converter reads for a run of eight mistyped words after two typed right: one
// character, then one, three, seven and fifteen words back with one character more (the last
// finds the run), each read by FindMistypedRun, as a press with nothing selected does.
void ReportRunSearch() {
    const std::u16string line = u"hello world ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn ghbdtn vbh";
    std::size_t starts[] = {line.size() - 1, 0, 0, 0, 0};
    for (std::size_t copy = 1, words = 0; copy < 5; ++copy) {
        words = words ? 2 * words + 1 : 1;
        std::size_t at = line.size(), seen = 0;
        while (at > 0 && seen <= words) {
            --at;
            if (line[at] == u' ' && at + 1 < line.size() && line[at + 1] != u' ') ++seen;
        }
        starts[copy] = seen > words ? at : 0;
    }
    const auto search = [&] {
        std::size_t found = 0;
        for (std::size_t start : starts) {
            const textconv::MistypedRun run = textconv::FindMistypedRun(
                line.data() + start, line.size() - start, start == 0, false, textconv::Conversion::SwapLayout);
            found += run.outcome == textconv::MistypedRun::Found ? start + run.start : 0;
        }
        return found;
    };
    const int rounds = 20000;
    double best = 1e30;
    std::size_t check = 0;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) check += search();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("the run of 8 mistyped words, its 5 copies searched: %.2f us a press (run found at %zu)\n",
                best / rounds * 1e6, check / (5 * rounds));
}

}  // namespace

int main() {
    const std::size_t size = 16u << 20;
    std::mt19937 random(1251);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    Report("random Windows-1251 bytes", bytes);

    // "Ghbdtn, vbh! Hello, world. Съешь же ещё этих мягких французских булок." in Windows-1251.
    const std::string sample =
        "Ghbdtn, vbh! Hello, world. \xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 "
        "\xEC\xFF\xE3\xEA\xE8\xF5 \xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA.\r\n";
    std::string text;
    while (text.size() < size) text += sample;
    Report("Russian and English text", text);
    ReportRunSearch();
    return 0;
}
