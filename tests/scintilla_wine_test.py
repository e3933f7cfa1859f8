#!/usr/bin/env python3
"""The real converter under Wine in a real Scintilla editor: SciTE's Sc1.exe, driven by scitedriver.

In the documents of the tables, "|" is where the caret is, and "[...]" a selection made from its
start to its end (the caret at the end). Scintilla's positions are bytes of UTF-8.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import winetools  # noqa: E402

winetools.ensure_wine()
CONVERTER = winetools.win(os.path.join(winetools.PROGRAMS, "Tessarovin.exe"))
SCITE = os.environ.get("TESSAROVIN_SCITE", os.path.join(winetools.ROOT, "build", "scite", "Sc1.exe"))
DRIVER = os.environ.get("TESSAROVIN_SCITE_DRIVER", os.path.join(winetools.ROOT, "build", "win64", "scitedriver.exe"))
assert os.path.exists(SCITE), SCITE + " is missing: scripts/scite builds it"

# SciTE as every case has it: UTF-8 documents; maximized, which brings it to the front where no
# window manager does; drawn with GDI (its default on Windows, DirectWrite, draws nothing through
# Wine's Direct2D on Xvfb and measures letters as 0 wide, which breaks rectangles and clicks); no
# question when it closes, and no other instance to hand the start over to.
PROPERTIES = {
    "code.page": "65001",
    "position.maximize": "1",
    "technology": "0",
    "are.you.sure": "0",
    "check.if.already.open": "0",
    "save.session": "0",
    "save.recent": "0",
}
# Scintilla's selection modes (SCI_GETSELECTIONMODE).
STREAM, RECTANGLE, LINES = 0, 1, 2
TYPED = "x"


def unmark(marked):
    """The document of a marked text, and its selection for the driver."""
    def offset(mark):
        return len(marked[:marked.index(mark)].replace("[", "").replace("]", "").replace("|", "").encode())

    plain = marked.replace("|", "").replace("[", "").replace("]", "")
    if "[" in marked:
        return plain, "stream %d %d" % (offset("["), offset("]"))
    return plain, "caret %d" % offset("|")


def caret_of(marked):
    """The document of a marked text and the byte position of its caret."""
    return marked.replace("|", ""), len(marked[:marked.index("|")].encode())


def typed_into(text, ranges):
    """The document once TYPED is typed over each of the selections (an empty one: at its caret)."""
    data = text.encode()
    for start, end in sorted(ranges, reverse=True):
        data = data[:start] + TYPED.encode() + data[end:]
    return data.decode()


class Selection:
    """A selection as the driver reports it: "CARET ANCHOR MODE MAIN START-END,..."."""

    def __init__(self, report):
        caret, anchor, mode, main, ranges = report.split(" ")
        self.caret, self.anchor, self.mode, self.main = int(caret), int(anchor), int(mode), int(main)
        self.ranges = [tuple(int(n) for n in r.split("-")) for r in ranges.split(",")]

    def __eq__(self, other):
        return vars(self) == vars(other)

    def __repr__(self):
        return "Selection(%r)" % vars(self)


class Result:
    def __init__(self, record):
        fields = dict(field.split("=", 1) for field in record.split("\x1f"))
        self.error = fields.get("error", "")
        assert "before" in fields, "the driver reported nothing: %s" % self.error
        self.codes = [int(c) if c.isdigit() else c for c in fields["codes"].split(",") if c]
        self.elapsed = [int(ms) for ms in fields.get("ms", "").split(",") if ms]
        self.stood = [int(ms) for ms in fields.get("stood", "").split(",") if ms]
        self.before, self.after = Selection(fields["before"]), Selection(fields["after"])
        self.text, self.typed = fields["text"], fields.get("typed")
        self.keys = fields.get("keys", "")
        self.formats = [[line.split("\t")[0]] + line.split("\t")[1].split(" ")
                        for line in fields.get("formats", "").split("\n") if line]

    def __repr__(self):
        return "text %r, selection %r, keys %s, error %r" % (self.text, self.after, self.keys, self.error)


def in_scite(cases, **properties):
    """Runs the cases, in order, in one SciTE with PROPERTIES and `properties`; a Result for each.

    A case is a dict: text (a marked document, or with select= a plain one), select (the driver's
    selection), key (the converter's argument), runs, copy, list, stood.
    """
    scratch = winetools.Scratch()
    try:
        settings = dict(PROPERTIES, **properties)
        scratch.file("SciTEUser.properties", "".join("%s=%s\n" % item for item in settings.items()).encode())
        records = []
        for case in cases:
            text, select = (case["text"], case["select"]) if "select" in case else unmark(case["text"])
            fields = {"text": text, "select": select, "eol": "2" if "\n" in text and "\r\n" not in text else "0",
                      "type": TYPED}
            if "key" in case:
                fields["run"] = '"%s" %s' % (CONVERTER, case["key"])
            for name in ("runs", "copy", "list", "stood"):
                if name in case:
                    fields[name] = str(case[name])
            records.append("\x1f".join("%s=%s" % item for item in fields.items()))
        scratch.file("cases", "\x1e".join(records).encode())
        done = winetools.wine(DRIVER, "editor=" + winetools.win(SCITE), "home=" + winetools.win(scratch.path),
                              "cases=" + winetools.win(scratch.file("cases")),
                              "out=" + winetools.win(scratch.file("out")), timeout=600)
        out = (scratch.read("out") or b"").decode()
        results = [Result(record) for record in out.split("\x1e") if record]
        assert len(results) == len(cases), "the driver ran %d of %d cases: %s\nWine said: %s" % (
            len(results), len(cases), out, done.stderr.decode("utf-8", "replace"))
        return results
    finally:
        scratch.remove()


class ScintillaUnderWine(unittest.TestCase):
    def assertRan(self, result, runs=1):
        self.assertEqual(result.error, "", result)
        self.assertEqual(result.codes, [0] * runs, result)

    def assertSettled(self, result, expected, runs=1, mode=STREAM):
        """The document is `expected`, the caret where it marks it, nothing selected, and a key typed
        afterwards lands at the caret."""
        text, caret = caret_of(expected)
        self.assertRan(result, runs)
        self.assertEqual(result.text, text, result)
        self.assertEqual((result.after.caret, result.after.anchor, result.after.ranges),
                         (caret, caret, [(caret, caret)]), "the caret is elsewhere, or a selection stays: %r" % result)
        if mode is not None:
            self.assertEqual(result.after.mode, mode, result)
        self.assertEqual(result.typed, typed_into(text, [(caret, caret)]), "the key typed afterwards went elsewhere")

    def assertLeftAlone(self, result, text):
        """The document is as it was, and so is the user's selection, which a key typed afterwards replaces."""
        self.assertRan(result)
        self.assertEqual(result.text, text, result)
        self.assertEqual(result.after, result.before, "the user's selection changed")
        self.assertEqual(result.typed, typed_into(text, result.after.ranges), "the key typed afterwards went elsewhere")

    def test_a_selection_with_each_key(self):
        cases = [
            ("2", "hello [ghbdtn] vbh", "hello привет| vbh"),
            ("1", "[hELLO wORLD]", "Hello World|"),
            ("2", "[Ghbdtn vbh\r\nrfr ltkf?]", "Привет мир\r\nкак дела,|"),
        ]
        results = in_scite([{"text": text, "key": key} for key, text, _ in cases])
        for (key, text, expected), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, expected)

    def test_the_last_word_after_punctuation_scintilla_steps_over_on_its_own(self):
        # Ctrl+Left stops between a word and punctuation, and between punctuation and a space, where
        # a word typed on the wrong layout is one word: ; ' , . are Russian letters there.
        cases = [
            ("2", "hello ;tkfnm|", "hello желать|"),
            ("2", "hello ghbdtn?|", "hello привет,|"),
            ("2", "hello 'nj|", "hello это|"),
            ("2", "hello rjt-xnj|", "hello кое-что|"),
            ("2", "hello ,kby|", "hello блин|"),
            ("1", "hello dON'T|", "hello Don't|"),
            ("1", "hello wELL-kNOWN!|", "hello Well-Known!|"),
        ]
        results = in_scite([{"text": text, "key": key} for key, text, _ in cases])
        for (key, text, expected), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, expected)

    def test_the_last_word_on_a_second_line(self):
        # Ctrl+Left steps over a line end, CR LF or LF, as one.
        cases = [
            ("2", "vbh\r\nghbdtn|", "vbh\r\nпривет|"),
            ("2", "vbh\nghbdtn|", "vbh\nпривет|"),
            ("1", "Hello\r\nwORLD|", "Hello\r\nWorld|"),
            ("1", "Hello\nwORLD|", "Hello\nWorld|"),
            ("2", "vbh\r\nghbdtn|\r\nnjn", "vbh\r\nпривет|\r\nnjn"),
        ]
        results = in_scite([{"text": text, "key": key} for key, text, _ in cases])
        for (key, text, expected), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, expected)

    def test_a_second_press_turns_it_back(self):
        cases = [("2", "hello ghbdtn|"), ("1", "hello wORLD|"), ("2", "[ghbdtn]")]
        results = in_scite([{"text": text, "key": key, "runs": 2} for key, text in cases])
        for (key, text), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, text.replace("[", "").replace("]", "|"), runs=2)

    def test_nothing_before_the_caret_changes_nothing(self):
        cases = [("2", "|hello"), ("1", "|hello"), ("2", "hello\r\n|vbh"), ("2", "   |"), ("2", "|")]
        results = in_scite([{"text": text, "key": key} for key, text in cases])
        for (key, text), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, text)

    def test_a_rectangle(self):
        # «ghb» over «vbh», a rectangle of 2 × 3 (as Alt+Shift+Down and three Alt+Shift+Right make it):
        # each line's part converted in place, the caret at the rectangle's top left as Scintilla's own
        # paste of a rectangle leaves it.
        cases = [
            ("2", "ghb xxx\r\nvbh yyy", "rect 0 12", "|при xxx\r\nмир yyy"),
            ("2", "ghb xxx\nvbh yyy", "rect 0 11", "|при xxx\nмир yyy"),
            ("1", "xx aBC\r\nyy dEF", "rect 3 14", "xx |Abc\r\nyy Def"),
        ]
        results = in_scite([{"text": text, "select": rectangle, "key": key} for key, text, rectangle, _ in cases])
        for (key, text, _, wanted), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertEqual(result.before.mode, RECTANGLE)
                self.assertSettled(result, wanted, mode=None)

    def test_several_selections(self):
        # «ghbdtn» and «vbh» selected at once (Ctrl+drag, selection.multiple=1), «vbh» the main one:
        # their texts would be pasted run together into each («приветмир приветмир»). The converter asks
        # Scintilla how many selections there are, and leaves them alone, both still selected; with
        # several carets and nothing selected, no key that selects goes out.
        text = "ghbdtn vbh"
        several, carets = in_scite([{"text": text, "select": "multi 0 6 7 10", "key": "2"},
                                    {"text": text, "select": "multi 6 6 10 10", "key": "2"}])
        self.assertEqual(len(several.before.ranges), 2)
        self.assertLeftAlone(several, text)
        self.assertEqual(len(carets.before.ranges), 2)
        self.assertLeftAlone(carets, text)

    def test_line_mode(self):
        # SCI_SETSELECTIONMODE(SC_SEL_LINES), as a program sets it: the selection is the whole lines,
        # without the last line end. Its copy carries Scintilla's whole-line marks, as the copy of the
        # caret's line does, which ends with its line end: one line or several convert, the caret after
        # them (the editor stays in line mode). So does a line followed by the empty last line, whose
        # copy holds the line end just as the caret's line's would: the control says it is a selection.
        one, several, before_empty = "ghbdtn\r\nvbh", "ghbdtn\r\nvbh\r\nnjn", "ghbdtn\r\n"
        results = in_scite([{"text": one, "select": "lines 0 0", "key": "2"},
                            {"text": several, "select": "lines 0 9", "key": "2"},
                            {"text": before_empty, "select": "lines 0 8", "key": "2"}])
        for result in results:
            self.assertEqual(result.before.mode, LINES)
        with self.subTest(lines=1):
            self.assertSettled(results[0], "привет|\r\nvbh", mode=None)
        with self.subTest(lines=2):
            self.assertSettled(results[1], "привет\r\nмир|\r\nnjn", mode=None)
        with self.subTest(lines="1 and the empty last one"):
            self.assertSettled(results[2], "привет\r\n|", mode=None)

    def test_a_line_picked_by_a_click_in_the_margin(self):
        # A real click in the margin selects the line with its line end, as an ordinary selection.
        text = "hello\r\nghbdtn vbh\r\nnjn"
        result, = in_scite([{"text": text, "select": "click 1", "key": "2"}])
        line = (len("hello\r\n"), len("hello\r\nghbdtn vbh\r\n"))
        self.assertEqual((result.before.mode, result.before.ranges), (STREAM, [line]), "the click selected no line")
        self.assertSettled(result, "hello\r\nпривет мир\r\n|njn")

    def test_ctrl_insert_bound_to_scintillas_copy_that_takes_the_line(self):
        # SCI_COPYALLOWLINE (2519), as Notepad++ users bind it: with nothing selected it copies the
        # caret's line with its line end and the whole-line mark; that line is left alone, and the
        # word before the caret converted. A selection is copied as ever.
        cases = [
            ("2", "ghbdtn vbh\r\nbyfxt|", "ghbdtn vbh\r\nиначе|"),
            ("2", "ghbdtn| vbh\r\nbyfxt", "привет| vbh\r\nbyfxt"),
            ("1", "hello wORLD|\r\n", "hello World|\r\n"),
            ("2", "[ghbdtn] vbh", "привет| vbh"),
        ]
        results = in_scite([{"text": text, "key": key} for key, text, _ in cases],
                           **{"user.shortcuts": "Ctrl+Insert|2519|"})
        for (key, text, expected), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, expected)

    def test_scintillas_own_copies_carry_the_marks_the_converter_reads(self):
        # What winhelper's copy=msdev stands in for, seen in the real editor: the formats Scintilla
        # offers after Ctrl+Insert (NAME, then SIZE HEX, or null for a format offered without data).
        # The system adds CF_TEXT, CF_OEMTEXT and CF_LOCALE from CF_UNICODETEXT.
        def utf16(text):
            data = (text + "\0").encode("utf-16-le")
            return "%d %s" % (len(data), data.hex())

        line_marks = [["MSDEVLineSelect", "null"], ["VisualStudioEditorOperationsLineCutCopyClipboardTag", "null"]]
        rectangle_marks = [["MSDEVColumnSelect", "null"], ["Borland IDE Block Type", "1", "02"]]
        cases = [
            ("ghb xxx\r\nvbh yyy", "rect 0 12", "ghb\r\nvbh\r\n", rectangle_marks),
            ("ghb xxx\nvbh yyy", "rect 0 11", "ghb\nvbh\n", rectangle_marks),
            ("ghbdtn\r\nvbh\r\nnjn", "lines 0 9", "ghbdtn\r\nvbh", line_marks),
            ("ghbdtn\r\nvbh", "lines 0 0", "ghbdtn", line_marks),
            ("ghbdtn vbh", "multi 7 10 0 6", "vbhghbdtn", []),  # in the order they were made, nothing between
            ("hello\r\nghbdtn vbh\r\nnjn", "click 1", "ghbdtn vbh\r\n", []),
        ]
        results = in_scite([{"text": text, "select": select, "copy": 1} for text, select, _, _ in cases])
        whole_line, = in_scite([{"text": "ghbdtn vbh\r\nbyfxt|", "copy": 1}], **{"user.shortcuts": "Ctrl+Insert|2519|"})
        cases.append(("ghbdtn vbh\r\nbyfxt|", "nothing, Ctrl+Insert as 2519", "byfxt\r\n", line_marks))
        for (text, select, copied, marks), result in zip(cases, results + [whole_line]):
            with self.subTest(text=text, select=select):
                self.assertEqual(result.error, "")
                formats = [f for f in result.formats if f[0] not in ("#1", "#7", "#16")]
                self.assertEqual(formats, [["#13"] + utf16(copied).split(" ")] + marks)

    def test_the_whole_run_typed_on_the_wrong_layout(self):
        # Every word typed on the wrong layout before the caret, back to the first one typed right or the
        # line's start, in one press; a second press at once gives it back exactly as it was typed.
        cases = [
            ("2", "Привет, rfr ltkf|", "Привет, как дела|"),
            ("2", "I wrote ghbdtn vbh|", "I wrote привет мир|"),
            ("2", "Z yt pyf.? xnj crfpfnm|", "Я не знаю, что сказать|"),
            ("2", "руддщ цщкдв|", "hello world|"),
            ("2", "Скачай git b gjcvjnhb|", "Скачай git и посмотри|"),
            ("2", "hello\r\nghbdtn vbh|", "hello\r\nпривет мир|"),
            ("2", "ok ghbdtn 42 vbh|", "ok привет 42 мир|"),
            ("1", "say hELLO wORLD|", "say Hello World|"),
        ]
        results = in_scite([{"text": text, "key": key} for key, text, _ in cases] +
                           [{"text": text, "key": key, "runs": 2} for key, text, _ in cases])
        for (key, text, expected), result in zip(cases + cases, results):
            with self.subTest(key=key, text=text, runs=result.codes and len(result.codes)):
                self.assertSettled(result, expected if len(result.codes) == 1 else text, runs=len(result.codes))

    def test_the_users_copy_of_lines_or_a_rectangle_keeps_scintillas_marks(self):
        # The user copied lines in line mode, or a rectangle, then converted a word: what comes back is their
        # copy with the marks Scintilla offers without data (a line copy is pasted as lines, above the caret's
        # line; a rectangle as a rectangle).
        for text, select, marks in (("ghbdtn\r\nvbh\r\nnjn", "lines 0 9",
                                     ["MSDEVLineSelect", "VisualStudioEditorOperationsLineCutCopyClipboardTag"]),
                                    ("ghb xxx\r\nvbh yyy", "rect 0 12", ["MSDEVColumnSelect", "Borland IDE Block Type"])):
            with self.subTest(select=select):
                copied, converted = in_scite([{"text": text, "select": select, "copy": 1},
                                              {"text": "[ghbdtn] vbh", "key": "2", "list": 1}])
                self.assertSettled(converted, "привет| vbh")
                names = [f[0] for f in converted.formats]
                for mark in marks:
                    self.assertIn(mark, [f[0] for f in copied.formats])
                    self.assertIn(mark, names)


if __name__ == "__main__":
    unittest.main(verbosity=2)
