#!/usr/bin/env python3
"""How well the filter's --last finds the run of words typed by mistake: prints figures, asserts nothing.

The lines come from running text that the word tables were not made from: the Debian FAQ in
Russian and in English (debian-faq-ru, debian-faq), while the tables take their letters from
the spelling dictionaries and their short words from the manual pages and fortune cookies.
Each line of 2-12 words comes out once for each k from 1 to all, its last k words typed on the
wrong layout (each word's keys on the other layout: SwapLayout's inverse), and is run through
`textconv layout --last`: exact where the press gives the line back. Beside it, what converting
only the last word, or the whole line, would give on the same lines. Russian lines with one
English word typed right in them have their words after it mistyped. The Pause side: lines
whose last k words were typed with Caps Lock on, through `textconv case --last`.

usage: bench_mistyped.py TEXTCONV [--dev] [--errors]
  --dev     the maintainers' guide (maint-guide-ru, maint-guide) instead, the text the thresholds were tuned on
  --errors  also prints some of the lines the run got wrong
"""
import gzip
import html.parser
import glob
import random
import re
import subprocess
import sys

FILTER = sys.argv[1]
DEV = "--dev" in sys.argv[2:]
TEXTS = {
    "ru": ["/usr/share/doc/debian/FAQ/debian-faq.ru.txt.gz"],
    "en": ["/usr/share/doc/debian/FAQ/debian-faq.en.txt.gz"],
}
DEV_TEXTS = {
    "ru": sorted(glob.glob("/usr/share/doc/maint-guide-ru/html/*.ru.html")),
    "en": sorted(glob.glob("/usr/share/doc/maint-guide/html/*.en.html")),
}
CYRILLIC = re.compile("[А-яЁё]")
LATIN = re.compile("[A-Za-z]")


def run(args, lines):
    data = "".join(line + "\n" for line in lines).encode()
    out = subprocess.run([FILTER] + args, input=data, capture_output=True, check=True).stdout.decode()
    return out.split("\n")[: len(lines)]


class Text(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        self.skip += tag in ("pre", "script", "style", "code", "tt")
        if tag in ("p", "li", "div", "h1", "h2", "h3", "td", "br", "dt", "dd"):
            self.parts.append("\n\n")

    def handle_endtag(self, tag):
        self.skip -= tag in ("pre", "script", "style", "code", "tt") and self.skip > 0

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def paragraphs(path):
    if path.endswith(".gz"):
        text = gzip.open(path, "rt", encoding="utf-8").read()
    else:
        parser = Text()
        parser.feed(open(path, encoding="utf-8").read())
        text = "".join(parser.parts)
    for block in re.split(r"\n\s*\n", text):
        yield " ".join(block.split())


# The layout's keys, from the filter itself: what SwapLayout makes of each character, and back.
KEYS = "".join(chr(c) for c in range(0x21, 0x7F)) + "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ№"


def key_maps():
    swapped = run(["layout"], [KEYS])[0]
    swap = dict(zip(KEYS, swapped))
    typed = {"ru": {}, "en": {}}  # a character of the language: what the other layout gives on its key
    for c, s in sorted(swap.items()):
        if s == c:
            continue
        # The keys of a Russian text typed on the US layout are never Cyrillic, and back.
        if CYRILLIC.match(c) or c in "№":
            typed["en"].setdefault(s, c)
        else:
            typed["ru"].setdefault(s, c)
    return swap, typed


SWAP, TYPED = key_maps()


def mistype(word, lang):
    """The word typed on the other layout, or None where SwapLayout would not give it back."""
    out = "".join(TYPED[lang].get(c, c) for c in word)
    return out if "".join(SWAP.get(c, c) for c in out) == word else None


def lines_of(lang, rng):
    for path in (DEV_TEXTS if DEV else TEXTS)[lang]:
        for paragraph in paragraphs(path):
            for sentence in re.split(r"(?<=[.!?…])\s+", paragraph):
                words = sentence.split()
                while words:
                    n = rng.randint(2, 12)
                    line, words = words[:n], words[n:]
                    if len(line) >= 2:
                        yield line


def wanted(line, lang):
    text = " ".join(line)
    if re.search(r"://|www\.|@|\\", text):
        return None  # addresses are not what people type in a sentence
    if lang == "en":
        return "en" if not CYRILLIC.search(text) and LATIN.search(text) else None
    latin = [i for i, w in enumerate(line) if LATIN.search(w)]
    if not latin:
        return "ru" if CYRILLIC.search(text) else None
    if len(latin) == 1 and not CYRILLIC.search(line[latin[0]]) and latin[0] < len(line) - 1:
        return "ru+en"
    return None


def cases():
    rng = random.Random(2024)
    out = []
    skipped = 0
    for lang in ("ru", "en"):
        for line in lines_of(lang, rng):
            kind = wanted(line, lang)
            if not kind:
                continue
            right_word = next((i for i, w in enumerate(line) if LATIN.search(w)), -1) if kind == "ru+en" else -1
            typed = [mistype(w, lang) for w in line]
            first = right_word + 1
            if any(t is None for t in typed[first:]):
                skipped += 1
                continue
            for k in range(1, len(line) - first + 1):
                out.append((kind, k, len(line), line, line[: len(line) - k] + typed[len(line) - k:]))
    return out, skipped


def figures(title, results):
    lines = len(results)
    exact = sum(r[0] for r in results)
    print("  %-42s %6d lines  %6.2f%% exact" % (title, lines, 100.0 * exact / max(1, lines)))


def report(name, results):
    """results: (kind, k, n, exact, right words changed, right words, mistyped words kept, mistyped words)"""
    lines = len(results)
    exact = sum(r[3] for r in results)
    changed, right = sum(r[4] for r in results), sum(r[5] for r in results)
    kept, mistyped = sum(r[6] for r in results), sum(r[7] for r in results)
    only_last = [r for r in results if r[1] == 1]
    print("%-18s %6.2f%% of %d lines exact; right words converted %5.2f per 1,000; mistyped words missed %5.2f per 1,000;"
          " only the last word mistyped: %6.2f%% exact"
          % (name, 100.0 * exact / lines, lines, 1000.0 * changed / max(1, right), 1000.0 * kept / max(1, mistyped),
             100.0 * sum(r[3] for r in only_last) / max(1, len(only_last))))


def score(all_cases, outputs):
    results = []
    for (kind, k, n, line, typed), out in zip(all_cases, outputs):
        got = out.split(" ")
        if len(got) != n:
            got = (got + [""] * n)[:n]
        changed = sum(got[i] != line[i] for i in range(n - k))
        kept = sum(got[i] != line[i] for i in range(n - k, n))
        results.append((kind, k, n, got == line, changed, n - k, kept, k))
    return results


def main():
    all_cases, skipped = cases()
    typed = [" ".join(c[4]) for c in all_cases]
    product = score(all_cases, run(["layout", "--last"], typed))
    lasts = run(["layout"], [c[4][-1] for c in all_cases])
    last_only = score(all_cases, [" ".join(c[4][:-1] + [last]) for c, last in zip(all_cases, lasts)])
    whole = score(all_cases, run(["layout"], typed))
    text = "the maintainers' guide (maint-guide-ru, maint-guide)" if DEV else "the Debian FAQ (debian-faq-ru, debian-faq)"
    print("test text: %s, lines of 2-12 words; %d lines left out, where SwapLayout cannot give a mistyped word back"
          " (a ? or quotes typed on the other layout)" % (text, skipped))
    print("goals: 97% of lines exact, at most 1 right word in 1,000 converted, 99.5% exact with only the last word mistyped")
    if "--errors" in sys.argv:
        shown = [(c, o) for c, o, r in zip(all_cases, run(["layout", "--last"], typed), product) if not r[3]]
        for c, o in random.Random(1).sample(shown, min(60, len(shown))):
            print("  %s k=%d  %s\n      -> %s" % (c[0], c[1], " ".join(c[4]), o))
    report("the run (--last)", product)
    report("last word only", last_only)
    report("whole line", whole)
    print("the run, by language:")
    for kind, title in (("ru", "Russian lines"), ("en", "English lines"), ("ru+en", "Russian lines, an English word right")):
        figures(title, [(r[3],) for r in product if r[0] == kind])
    print("the run, by k (the last k words mistyped):")
    for k in range(1, 13):
        figures("k = %d" % k, [(r[3],) for r in product if r[1] == k])
    print("the run, k = all the line's words:")
    figures("whole line mistyped", [(r[3],) for r in product if r[1] == r[2]])
    # Caps Lock: the last k words typed with it on, on fewer lines.
    caps = [c for c in all_cases if c[0] != "ru+en"][::10]
    tails = run(["case"], [" ".join(c[3][c[2] - c[1]:]) for c in caps])
    typed = [" ".join(c[3][: c[2] - c[1]] + [tail]) for c, tail in zip(caps, tails)]
    results = score([(c[0], c[1], c[2], c[3], None) for c in caps], run(["case", "--last"], typed))
    capital = re.compile(r"^\W*[A-ZА-ЯЁ][a-zа-яё]")
    print("Caps Lock (case --last), every tenth line; a small word typed with it reads as all capitals, which"
          " cannot tell and joins no run at its left edge:")
    figures("all", [(r[3],) for r in results])
    figures("k = 1", [(r[3],) for r in results if r[1] == 1])
    figures("k = all, the first word Capitalised", [(r[3],) for r, c in zip(results, caps)
                                                    if r[1] == r[2] and capital.match(c[3][0])])
    figures("k >= 2, the run's first word Capitalised", [(r[3],) for r, c in zip(results, caps)
                                                         if r[1] >= 2 and capital.match(c[3][c[2] - c[1]])])
    figures("k >= 2, the run's first word small", [(r[3],) for r, c in zip(results, caps)
                                                   if r[1] >= 2 and not capital.match(c[3][c[2] - c[1]])])

if __name__ == "__main__":
    main()
