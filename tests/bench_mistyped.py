#!/usr/bin/env python3
"""How well the filter's --last finds the run of words typed by mistake: prints figures, asserts nothing.

The lines come from running text that the word tables were not made from: the Debian FAQ in
Russian and in English (debian-faq-ru, debian-faq), and fortune cookies that make-word-tables
holds out of the tables (its HELD_OUT, the first list of each language), for talk. The tables
take their letters from the spelling dictionaries and their short words from the manual pages
and the other fortune cookies.
Each line of 2-12 words comes out once for each k from 1 to all, its last k words typed on the
wrong layout (each word's keys on the other layout: SwapLayout's inverse), and is run through
`textconv layout --last`: exact where the press gives the line back. Beside it, what converting
only the last word, or the whole line, would give on the same lines.
Russian lines that mix in Latin words:
  - lines of the text with Latin words in them: the words after the last one mistyped;
  - a Latin acronym or term (PDF, HTTP, Ctrl, Z, HSV, ...) put into a Russian line: all the
    words after it mistyped (it stands right before the run), or fewer;
  - a Cyrillic acronym (США, ОС, ...) put into a Russian line inside the mistyped run, which
    types it as Latin capitals.
The terms and acronyms put in are the text's own (the Latin words and the Cyrillic capitals
of its Russian lines) and half of a list below; the other half goes with --dev.
The Pause side: lines whose last k words were typed with Caps Lock on, through `textconv case --last`.
With --before, each figure stands beside that of another build of the filter (scripts/bench
builds main's).

usage: bench_mistyped.py TEXTCONV [--before TEXTCONV] [--dev] [--errors]
  --dev     the maintainers' guide (maint-guide-ru, maint-guide) and the second held-out fortune
            files instead: the text the thresholds were tuned on
  --errors  also prints some of the lines the run got wrong
"""
import gzip
import html.parser
import glob
import importlib.machinery
import importlib.util
import os
import random
import re
import subprocess
import sys

ARGS = sys.argv[1:]
FILTER = ARGS[0]
BEFORE = ARGS[ARGS.index("--before") + 1] if "--before" in ARGS else None
DEV = "--dev" in ARGS
HERE = os.path.dirname(os.path.abspath(__file__))


def load_generator():
    path = os.path.join(HERE, "..", "scripts", "make-word-tables")
    loader = importlib.machinery.SourceFileLoader("make_word_tables", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


HELD_OUT = load_generator().HELD_OUT
FORTUNES = {"ru": "/usr/share/games/fortunes/ru/", "en": "/usr/share/games/fortunes/"}
TEXTS = {  # source: language: files
    "faq": {"ru": ["/usr/share/doc/debian/FAQ/debian-faq.ru.txt.gz"],
            "en": ["/usr/share/doc/debian/FAQ/debian-faq.en.txt.gz"]},
    "fortunes": {lang: [FORTUNES[lang] + name for name in HELD_OUT[lang][0]] for lang in ("ru", "en")},
}
DEV_TEXTS = {
    "guide": {"ru": sorted(glob.glob("/usr/share/doc/maint-guide-ru/html/*.ru.html")),
              "en": sorted(glob.glob("/usr/share/doc/maint-guide/html/*.en.html"))},
    "fortunes": {lang: [FORTUNES[lang] + name for name in HELD_OUT[lang][1]] for lang in ("ru", "en")},
}
# Put into Russian lines: Latin acronyms and terms, Cyrillic acronyms. Every other one goes with --dev,
# the rest with the test text; the first five of the Latin ones go with both.
LATIN_TERMS = ["PDF", "HTTP", "Ctrl", "Z", "HSV",
               "USB", "CPU", "Alt", "Enter", "Shift", "Esc", "Tab", "SSH", "DNS", "IP", "JSON", "XML", "HTML",
               "CSS", "SQL", "API", "URL", "GPU", "RAM", "SSD", "Git", "Python", "Linux", "Windows", "Excel",
               "Word", "Google", "X", "Y", "A", "B", "RGB", "CMYK", "Java", "Debian", "GNOME", "KDE", "Qt", "OK",
               "Docker", "nginx", "root", "sudo", "bash", "vim", "gcc", "DVD", "Wi-Fi", "iPhone", "GitHub",
               "LaTeX", "MySQL", "PHP", "Firefox", "Chrome", "Del", "Home", "F"]
CYRILLIC_ACRONYMS = ["США", "РФ", "СССР", "ОС", "ПО", "ПК", "МВД", "ООО", "ЗАО", "ВУЗ", "СМИ", "ГОСТ", "ЖКХ", "ДТП",
                     "ИНН", "НДС", "МГУ", "ФСБ", "ЕГЭ", "ЦБ", "ТВ", "КПД", "ОЗУ", "СНГ", "ИП", "ГИБДД", "РЖД", "МЧС",
                     "АЭС", "ЧП", "БД", "ЭВМ"]


def half(names, first_both=0):
    return names[:first_both] + names[first_both:][1 if DEV else 0::2]


CYRILLIC = re.compile("[А-яЁё]")
LATIN = re.compile("[A-Za-z]")
EDGE = "()[]{}<>\"'«»„“”‘’,.;:!?…"


def run(program, args, lines):
    data = "".join(line + "\n" for line in lines).encode()
    out = subprocess.run([program] + args, input=data, capture_output=True, check=True).stdout.decode()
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
    elif path.endswith(".html"):
        parser = Text()
        parser.feed(open(path, encoding="utf-8").read())
        text = "".join(parser.parts)
    else:  # fortune cookies: each between lines of "%", without the lines that name who said it
        text = open(path, encoding="utf-8", errors="replace").read()
        text = "\n\n".join("\n".join(line for line in cookie.split("\n") if not re.match(r"\s*--", line))
                           for cookie in re.split(r"\n%\n", text))
    for block in re.split(r"\n\s*\n", text):
        yield " ".join(block.split())


# The layout's keys, from the filter itself: what SwapLayout makes of each character, and back.
KEYS = "".join(chr(c) for c in range(0x21, 0x7F)) + "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ№"


def key_maps():
    swapped = run(FILTER, ["layout"], [KEYS])[0]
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


def lines_of(texts, lang, rng):
    for path in texts[lang]:
        for paragraph in paragraphs(path):
            for sentence in re.split(r"(?<=[.!?…])\s+", paragraph):
                words = sentence.split()
                while words:
                    n = rng.randint(2, 12)
                    line, words = words[:n], words[n:]
                    if len(line) >= 2:
                        yield line


def kind_of(line, lang):
    text = " ".join(line)
    if re.search(r"://|www\.|@|\\", text):
        return None  # addresses are not what people type in a sentence
    if lang == "en":
        return "en" if not CYRILLIC.search(text) and LATIN.search(text) else None
    latin = [i for i, w in enumerate(line) if LATIN.search(w)]
    if not latin:
        return "ru" if CYRILLIC.search(text) else None
    if latin[-1] < len(line) - 1 and CYRILLIC.search(" ".join(line[latin[-1] + 1:])) and \
            not any(CYRILLIC.search(line[i]) for i in latin):
        return "ru+latin"
    return None


def own_terms(lines):
    """The Latin words standing in the Russian lines, and the Cyrillic acronyms of 2-6 letters."""
    latin, cyrillic = set(), set()
    for line in lines:
        for w in line:
            w = w.strip(EDGE)
            if re.fullmatch(r"[A-Za-z][A-Za-z+#-]*", w) and re.search("[A-Z]", w):
                latin.add(w)
            if re.fullmatch("[А-ЯЁ]{2,6}", w):
                cyrillic.add(w)
    return sorted(latin), sorted(cyrillic)


def cases():
    """(source, kind, k, n, line, typed): the line, and the same line as typed with its last k words mistyped."""
    rng = random.Random(2024)
    out = []
    skipped = 0
    for source, texts in sorted((DEV_TEXTS if DEV else TEXTS).items()):
        for lang in ("ru", "en"):
            lines = list(lines_of(texts, lang, rng))
            latin_own, cyrillic_own = own_terms(lines) if lang == "ru" else ([], [])
            latin_terms = half(LATIN_TERMS, 5) + latin_own
            acronyms = half(CYRILLIC_ACRONYMS) + cyrillic_own
            for line in lines:
                kind = kind_of(line, lang)
                if not kind:
                    continue
                typed = [mistype(w, lang) for w in line]
                first = max(i for i, w in enumerate(line) if LATIN.search(w)) + 1 if kind == "ru+latin" else 0
                if any(t is None for t in typed[first:]):
                    skipped += 1
                    continue
                for k in range(1, len(line) - first + 1):
                    out.append((source, kind, k, len(line), line, line[: len(line) - k] + typed[len(line) - k:]))
                if kind != "ru":
                    continue
                # A Latin term put in: right before the run, and further before it. A single capital goes after a
                # word: first in a line before words typed on the US layout, it is «Я» or «В» far more often.
                term = rng.choice(latin_terms)
                at = rng.randrange(1 if len(term) == 1 else 0, len(line))
                made = line[:at] + [term] + line[at:]
                n = len(made)
                for k in sorted({n - at - 1, rng.randint(1, n - at - 1)}):
                    out.append((source, "ru+term", k, n, made, made[: n - k] + typed[n - 1 - k:]))
                # A Cyrillic acronym put in, typed on the wrong layout inside the run (its first word only at the
                # line's start: after a word typed right, the layout would have changed for no reason).
                at = rng.randrange(len(line))
                acronym = rng.choice(acronyms)
                if mistype(acronym, lang) is None:
                    continue
                made = line[:at] + [acronym] + line[at:]
                made_typed = typed[:at] + [mistype(acronym, lang)] + typed[at:]
                n = len(made)
                k = n - (rng.randint(max(0, at - 3), at - 1) if at else 0)
                out.append((source, "ru+acronym", k, n, made, made[: n - k] + made_typed[n - k:]))
    return out, skipped


def score(all_cases, outputs):
    """Per case: (exact, right words changed, right words, mistyped words kept, mistyped words)."""
    results = []
    for (source, kind, k, n, line, typed), out in zip(all_cases, outputs):
        got = out.split(" ")
        if len(got) != n:
            got = (got + [""] * n)[:n]
        changed = sum(got[i] != line[i] for i in range(n - k))
        kept = sum(got[i] != line[i] for i in range(n - k, n))
        results.append((got == line, changed, n - k, kept, k))
    return results


def percent(results):
    return 100.0 * sum(r[0] for r in results) / max(1, len(results))


def summary(results):
    only_last = [r for r, c in results if c[2] == 1]
    rs = [r for r, _ in results]
    return (percent(rs), len(rs), 1000.0 * sum(r[1] for r in rs) / max(1, sum(r[2] for r in rs)),
            1000.0 * sum(r[3] for r in rs) / max(1, sum(r[4] for r in rs)), percent(only_last))


def report(name, now, before=None):
    line = ("%-18s %6.2f%% of %d lines exact; right words converted %5.2f per 1,000; mistyped words missed %6.2f"
            " per 1,000; only the last word mistyped: %6.2f%% exact")
    a = summary(now)
    print(line % ((name,) + a))
    if before is not None:
        b = summary(before)
        print("  %-16s %6.2f%%                 %5.2f                                  %6.2f"
              "                                      %6.2f%%" % ("before:", b[0], b[2], b[3], b[4]))


def table(title, picks, product, before):
    print(title)
    for name, pick in picks:
        now = [r for r, c in product if pick(c)]
        text = "  %-46s %6d lines  %6.2f%% exact" % (name, len(now), percent(now))
        if before is not None:
            text += "   before %6.2f%%" % percent([r for r, c in before if pick(c)])
        print(text)


CAPITALS = re.compile(r"^\W*[A-ZА-ЯЁ]{2,}\W*$")


def main():
    all_cases, skipped = cases()
    typed = [" ".join(c[5]) for c in all_cases]
    outputs = run(FILTER, ["layout", "--last"], typed)
    product = list(zip(score(all_cases, outputs), all_cases))
    before = None
    if BEFORE:
        before = list(zip(score(all_cases, run(BEFORE, ["layout", "--last"], typed)), all_cases))
    lasts = run(FILTER, ["layout"], [c[5][-1] for c in all_cases])
    last_only = list(zip(score(all_cases, [" ".join(c[5][:-1] + [last]) for c, last in zip(all_cases, lasts)]),
                         all_cases))
    whole = list(zip(score(all_cases, run(FILTER, ["layout"], typed)), all_cases))
    if DEV:
        text = ("the development text: the maintainers' guide (maint-guide-ru, maint-guide) and the fortune files"
                " %s, %s" % (", ".join(HELD_OUT["ru"][1]), ", ".join(HELD_OUT["en"][1])))
    else:
        text = ("text the tables were not made from: the Debian FAQ (debian-faq-ru, debian-faq) and the fortune"
                " files %s (fortunes-ru), %s (fortunes), which make-word-tables holds out"
                % (", ".join(HELD_OUT["ru"][0]), ", ".join(HELD_OUT["en"][0])))
    print("%s; lines of 2-12 words; %d lines left out, where SwapLayout cannot give a mistyped word back"
          " (a ? or quotes typed on the other layout)" % (text, skipped))
    if BEFORE:
        print("before: %s, on the same lines" % BEFORE)
    print("goals: 99% of lines exact, at most 0.3 right words in 1,000 converted, 99.8% exact with only the last word"
          " mistyped, 97% of the Russian lines that mix in Latin words")
    if "--errors" in ARGS:
        shown = [(c, o) for c, o, (r, _) in zip(all_cases, outputs, product) if not r[0]]
        for c, o in random.Random(1).sample(shown, min(80, len(shown))):
            print("  %s %s k=%d  %s\n      -> %s" % (c[0], c[1], c[2], " ".join(c[5]), o))
    mixed = ("ru+latin", "ru+term", "ru+acronym")
    of_text = lambda results: [(r, c) for r, c in results if c[1] not in ("ru+term", "ru+acronym")]
    print("the lines of the text (Russian, English, Russian with Latin words of its own):")
    report("the run (--last)", of_text(product), before and of_text(before))
    report("last word only", of_text(last_only))
    report("whole line", of_text(whole))
    print("Russian lines that mix in Latin words (of the text, and with terms and acronyms put in):")
    of_mixed = lambda results: [(r, c) for r, c in results if c[1] in mixed]
    report("the run (--last)", of_mixed(product), before and of_mixed(before))
    table("the run, by language:", [
        ("Russian lines", lambda c: c[1] == "ru"),
        ("English lines", lambda c: c[1] == "en"),
        ("  a word of capitals in the run", lambda c: c[1] == "en" and any(CAPITALS.match(w) for w in c[4][-c[2]:])),
        ("Russian lines that mix in Latin words, all", lambda c: c[1] in mixed),
        ("  Latin words of the text, the run after them", lambda c: c[1] == "ru+latin"),
        ("  a Latin term right before the run", lambda c: c[1] == "ru+term" and not CYRILLIC.search(c[4][c[3] - c[2] - 1])),
        ("  a Latin term further before", lambda c: c[1] == "ru+term" and CYRILLIC.search(c[4][c[3] - c[2] - 1])),
        ("  a Cyrillic acronym mistyped in the run", lambda c: c[1] == "ru+acronym"),
    ] + [("from %s" % source, lambda c, s=source: c[0] == s and c[1] in ("ru", "en"))
         for source in sorted({c[0] for c in all_cases})], product, before)
    table("the run, by k (the last k words mistyped), Russian and English lines:",
          [("k = %d" % k, lambda c, k=k: c[2] == k and c[1] in ("ru", "en")) for k in range(1, 13)] +
          [("whole line mistyped", lambda c: c[2] == c[3] and c[1] in ("ru", "en"))], product, before)
    # Caps Lock: the last k words typed with it on, on fewer lines.
    caps = [c for c in all_cases if c[1] in ("ru", "en")][::10]
    tails = run(FILTER, ["case"], [" ".join(c[4][c[3] - c[2]:]) for c in caps])
    typed = [" ".join(c[4][: c[3] - c[2]] + [tail]) for c, tail in zip(caps, tails)]
    caps_cases = [c[:5] + (None,) for c in caps]
    results = list(zip(score(caps_cases, run(FILTER, ["case", "--last"], typed)), caps))
    caps_before = None
    if BEFORE:
        caps_before = list(zip(score(caps_cases, run(BEFORE, ["case", "--last"], typed)), caps))
    capital = re.compile(r"^\W*[A-ZА-ЯЁ][a-zа-яё]")
    table("Caps Lock (case --last), every tenth line; a small word typed with it reads as all capitals, which"
          " cannot tell and joins no run at its left edge:", [
              ("all", lambda c: True),
              ("k = 1", lambda c: c[2] == 1),
              ("k = all, the first word Capitalised", lambda c: c[2] == c[3] and capital.match(c[4][0])),
              ("k >= 2, the run's first word Capitalised", lambda c: c[2] >= 2 and capital.match(c[4][c[3] - c[2]])),
              ("k >= 2, the run's first word small", lambda c: c[2] >= 2 and not capital.match(c[4][c[3] - c[2]])),
          ], results, caps_before)


if __name__ == "__main__":
    main()
