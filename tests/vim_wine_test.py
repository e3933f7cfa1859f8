#!/usr/bin/env python3
"""The real converter under Wine in a real gvim (Vim's GUI for Windows) in its easy mode, driven by vimdriver.

gvim draws its own cursor and shows no system caret; it copies and pastes through the clipboard opened for no
window of its own, once it has taken the keys. Easy mode (gvim -y) always inserts: Shift and the arrows
select (Select mode), Ctrl+Insert copies a selection and Shift+Insert pastes over it.

In the buffers of the tables, "|" is where the caret is and "[...]" a selection made with Shift+Right from its
start to its end. Positions are characters, a line break one. After a paste over a selection, gvim's own paste
(paste#Paste of its runtime) leaves the caret after the pasted text, or before its last character where that
ends its line: the cursor in Normal mode, where the paste is made, cannot stand past a line's end.
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import winetools  # noqa: E402

winetools.ensure_wine()
CONVERTER = winetools.win(os.path.join(winetools.PROGRAMS, "Tessarovin.exe"))
GVIM = os.environ.get("TESSAROVIN_GVIM", os.path.join(winetools.ROOT, "build", "gvim", "gvim.exe"))
DRIVER = os.environ.get("TESSAROVIN_GVIM_DRIVER", os.path.join(winetools.ROOT, "build", "win64", "vimdriver.exe"))
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vimdriver.vim")
assert os.path.exists(GVIM), GVIM + " is missing: scripts/gvim builds it"
TYPED = "x"
# What the user had copied before the press: another program's copy (the driver's: "the link" as text, its
# HTML and a format of that program's own), or a word copied in gvim itself (its text and Vim's own format,
# VimClipboard2, which says how it was selected).
ANOTHER_PROGRAMS_COPY = "program"
COPIED_IN_GVIM = "vim:the copy"
# The marks that keep a copy put back out of the clipboard history once more; Windows' own text formats, which
# it makes from CF_UNICODETEXT where they were not placed, and lists where it makes them.
HISTORY_MARKS = ("CanIncludeInClipboardHistory", "CanUploadToCloudClipboard")
MADE_FROM_TEXT = ("#1", "#7", "#16")


def unmark(marked):
    """The buffer of a marked text, its caret and how many characters are selected from there."""
    plain = marked.replace("|", "").replace("[", "").replace("]", "")
    if "[" in marked:
        start = marked.index("[")
        return plain, start, marked.index("]") - start - 1
    return plain, marked.index("|"), 0


class State:
    """gvim's mode, cursor and buffer, as DriverState() of vimdriver.vim says them."""

    def __init__(self, report):
        head, _, self.text = report.partition("\n")
        mode, caret, anchor, modified = head.split(" ")
        self.mode, self.caret, self.anchor, self.modified = mode, int(caret), int(anchor), modified == "1"

    def __repr__(self):
        return "%s %r caret %d anchor %d" % (self.mode, self.text, self.caret, self.anchor)


def listing(report):
    """The clipboard's formats in its order: [(NAME, bytes or None), ...] (standard formats as #NUMBER)."""
    formats = []
    for line in report.split("\n"):
        if line:
            name, data = line.split("\t")
            formats.append((name, None if data == "null" else bytes.fromhex(data.split(" ")[1])))
    return formats


def described(formats):
    """A clipboard's formats to read: text as text, other data as hex."""
    def data(name, value):
        if value is None:
            return "null"
        if name == "#13":
            return repr(value.decode("utf-16-le").rstrip("\0"))
        if name in ("#1", "#7"):
            return repr(value.rstrip(b"\0"))
        return value.hex()
    return "[%s]" % ", ".join("%s %s" % (name, data(name, value)) for name, value in formats)


class Result:
    def __init__(self, record):
        fields = dict(field.split("=", 1) for field in record.split("\x1f"))
        self.error = fields.get("error", "")
        assert "before" in fields and fields["before"], "the driver reported nothing: %s" % self.error
        self.codes = [int(c) if c.isdigit() else c for c in fields["codes"].split(",") if c]
        self.elapsed = [int(ms) for ms in fields.get("ms", "").split(",") if ms]
        self.before, self.after = State(fields["before"]), State(fields["after"])
        self.typed = fields.get("typed")
        self.thief_placed = int(fields.get("thiefplaced", "-1"))
        self.clipboard_before, self.clipboard_after = listing(fields["clipbefore"]), listing(fields["clipafter"])
        # [[(ms, "down 2D"), ...] for each run], ms after the first run started; and the clipboard's changes,
        # [[(ms, sequence, owner), ...] for each run].
        self.keys = [[(int(ms), event + " " + key) for ms, event, key in zip(*[iter(run.split())] * 3)]
                     for run in fields.get("keys", "").split(" | ")]
        self.changes = [[(int(ms), int(sequence), owner) for ms, sequence, owner in zip(*[iter(run.split())] * 3)]
                        for run in fields.get("changes", "").split(" | ")]

    def story(self):
        """The keys the runs sent (Ctrl 11, Shift 10, Insert 2D) and the clipboard's changes, in ms from the first
        run's start: what to read where a run went wrong."""
        return "runs took %s ms; keys %s; clipboard changes %s" % (self.elapsed, self.keys, self.changes)

    def __repr__(self):
        return "%r, clipboard %s; %s; error %r" % (self.after, described(self.clipboard_after), self.story(), self.error)


def in_gvim(cases):
    """Runs the cases, in order, in one gvim; a Result for each.

    A case is a dict: text (a marked buffer), key (the converter's argument), runs, reselect (characters before
    the caret selected with Shift+Left before each run after the first), clip (what the user had copied before:
    ANOTHER_PROGRAMS_COPY, COPIED_IN_GVIM, or nothing: the clipboard emptied).
    """
    scratch = winetools.Scratch()
    try:
        records = []
        for case in cases:
            text, caret, select = unmark(case["text"])
            fields = {"text": text, "caret": caret, "select": select, "type": TYPED, "clip": case.get("clip", "empty"),
                      "run": '"%s" %s' % (CONVERTER, case["key"])}
            for field in ("runs", "reselect", "thief", "thiefkind"):
                if field in case:
                    fields[field] = case[field]
            records.append("\x1f".join("%s=%s" % item for item in fields.items()))
        scratch.file("cases", "\x1e".join(records).encode())
        done = winetools.wine(DRIVER, "editor=" + winetools.win(GVIM),
                              "runtime=" + winetools.win(os.path.join(os.path.dirname(GVIM), "runtime")),
                              "script=" + winetools.win(SCRIPT), "cases=" + winetools.win(scratch.file("cases")),
                              "out=" + winetools.win(scratch.file("out")), timeout=600)
        out = (scratch.read("out") or b"").decode()
        results = [Result(record) for record in out.split("\x1e") if record]
        assert len(results) == len(cases), "the driver ran %d of %d cases: %s\nWine said: %s" % (
            len(results), len(cases), out, done.stderr.decode("utf-8", "replace"))
        return results
    finally:
        scratch.remove()


def typed_at(text, caret):
    return text[:caret] + TYPED + text[caret:]


class GvimTestCase(unittest.TestCase):
    def assertRan(self, result, runs=1):
        self.assertEqual(result.error, "", result)
        self.assertEqual(result.codes, [0] * runs, result)

    def assertSettled(self, result, expected, runs=1):
        """The buffer is `expected`, the caret where it marks it, nothing selected, gvim inserting, and a key
        typed afterwards lands at the caret."""
        text, caret, _ = unmark(expected)
        self.assertRan(result, runs)
        self.assertEqual(result.after.text, text, result)
        self.assertEqual((result.after.mode, result.after.caret, result.after.anchor), ("i", caret, caret),
                         "the caret is elsewhere, a selection stays, or gvim no longer inserts: %r" % result)
        self.assertEqual(result.typed, typed_at(text, caret), "the key typed afterwards went elsewhere: %r" % result)

    def assertCopyBack(self, result):
        """The clipboard holds what the user had copied, every format with its data and in its order, as before the
        press (the history marks aside, and where Windows lists the text formats it makes)."""
        def users(formats):
            kept = [(name, data) for name, data in formats if name not in HISTORY_MARKS]
            return dict(kept), [name for name, _ in kept if name not in MADE_FROM_TEXT]

        self.assertTrue(result.clipboard_before, "the user's copy was not on the clipboard: %r" % result)
        if users(result.clipboard_after) != users(result.clipboard_before):
            self.fail("the clipboard holds %s in place of the user's copy %s; %s" % (
                described(result.clipboard_after), described(result.clipboard_before), result.story()))


class ASelection(GvimTestCase):
    """A selection made with Shift and the arrows is converted and pasted over, as gvim's own paste does it."""

    def test_each_key_both_ways_on_one_line_and_on_several(self):
        # The clipboard empty before, so nothing has to come back: the buffer and the caret only.
        cases = [
            ("2", "hello [ghbdtn] vbh", "hello привет| vbh"),
            ("2", "say [руддщ] now", "say hello| now"),
            ("1", "[hELLO wORLD] again", "Hello World| again"),
            ("1", "ok [пРИВЕТ] ok", "ok Привет| ok"),
            ("2", "hello [ghbdtn]", "hello приве|т"),
            ("2", "[Ghbdtn vbh\nrfr ltkf?] end", "Привет мир\nкак дела,| end"),
            ("2", "[Ghbdtn vbh\nrfr ltkf?]", "Привет мир\nкак дела|,"),
            ("2", "[Руддщ\nцщкдв] ok", "Hello\nworld| ok"),
            ("1", "[hELLO\nwORLD] ok", "Hello\nWorld| ok"),
            ("1", "one\n[пРИВЕТ\nмИР]\nthree", "one\nПривет\nМи|р\nthree"),
        ]
        results = in_gvim([{"text": text, "key": key} for key, text, _ in cases])
        for (key, text, expected), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertEqual((result.before.mode, result.before.anchor), ("s", unmark(text)[1]),
                                 "Shift and the arrows made no selection")
                self.assertSettled(result, expected)


class TheUsersCopy(GvimTestCase):
    """What the user had copied before the press is on the clipboard again afterwards, every format of it."""

    def test_comes_back_after_a_selection(self):
        cases = [
            ("2", "hello [ghbdtn] vbh", "hello привет| vbh", ANOTHER_PROGRAMS_COPY),
            ("1", "[hELLO wORLD] again", "Hello World| again", ANOTHER_PROGRAMS_COPY),
            ("2", "[Ghbdtn vbh\nrfr ltkf?] end", "Привет мир\nкак дела,| end", ANOTHER_PROGRAMS_COPY),
            ("2", "say [руддщ] now", "say hello| now", COPIED_IN_GVIM),
            ("1", "ok [пРИВЕТ] ok", "ok Привет| ok", COPIED_IN_GVIM),
        ]
        results = in_gvim([{"text": text, "key": key, "clip": clip} for key, text, _, clip in cases])
        for (key, text, expected, clip), result in zip(cases, results):
            with self.subTest(key=key, text=text, clip=clip):
                # The converted text pasted, not the user's copy put back before gvim had read the paste.
                self.assertSettled(result, expected)
                self.assertCopyBack(result)


class ASecondPress(GvimTestCase):
    """A second press at once, nothing selected, changes nothing and loses nothing: gvim shows no caret, so the
    converter cannot find what it pasted before it. Selecting that text again and pressing gives it back: the
    undo in gvim."""

    def test_with_nothing_selected_changes_nothing(self):
        # The text stays converted, the caret after it, gvim inserting (not toggled to Replace mode by the copy
        # keys), and the user's copy back.
        cases = [
            ("2", "hello [ghbdtn] vbh", "hello привет| vbh"),
            ("1", "[hELLO wORLD] again", "Hello World| again"),
            ("2", "[Ghbdtn vbh\nrfr ltkf?] end", "Привет мир\nкак дела,| end"),
        ]
        results = in_gvim([{"text": text, "key": key, "runs": 2, "clip": ANOTHER_PROGRAMS_COPY}
                           for key, text, _ in cases])
        for (key, text, converted), result in zip(cases, results):
            with self.subTest(key=key, text=text):
                self.assertSettled(result, converted, runs=2)
                self.assertCopyBack(result)

    def test_over_the_converted_text_selected_again_gives_it_back(self):
        # Shift+Left over what the first press pasted (as long as what it converted), then the second press:
        # a selection converted as any is. (So a character that two keys make, as «,» after «дела», is read as
        # the selection's others are, not given back as it was typed: that takes the note of a press at once.)
        cases = [
            ("2", "hello [ghbdtn] vbh"),
            ("1", "[hELLO wORLD] again"),
            ("2", "[Ghbdtn vbh\nrfr ltkf] end"),
        ]
        runs = [{"text": text, "key": key, "runs": 2, "reselect": unmark(text)[2], "clip": clip}
                for key, text in cases for clip in (ANOTHER_PROGRAMS_COPY, COPIED_IN_GVIM)]
        for case, result in zip(runs, in_gvim(runs)):
            with self.subTest(key=case["key"], text=case["text"], clip=case["clip"]):
                self.assertSettled(result, case["text"].replace("[", "").replace("]", "|"), runs=2)
                self.assertCopyBack(result)


class NothingSelected(GvimTestCase):
    """With nothing selected, the converter cannot find the words before gvim's caret, which it does not show:
    the press changes nothing and loses nothing."""

    CASES = [
        ("2", "hello ghbdtn|", ANOTHER_PROGRAMS_COPY),
        ("2", "ghbdtn| vbh", COPIED_IN_GVIM),
        ("1", "say hELLO wORLD|", ANOTHER_PROGRAMS_COPY),
        ("1", "|hello", COPIED_IN_GVIM),
        ("2", "vbh\nghbdtn| njn", ANOTHER_PROGRAMS_COPY),
    ]

    @classmethod
    def setUpClass(cls):
        # One run of the cases for both tests: each looks at another part of what the press left.
        cls.results = in_gvim([{"text": text, "key": key, "clip": clip} for key, text, clip in cls.CASES])

    def test_the_buffer_the_caret_and_the_clipboard_stay(self):
        for (key, text, clip), result in zip(self.CASES, self.results):
            with self.subTest(key=key, text=text, clip=clip):
                plain, caret, _ = unmark(text)
                self.assertRan(result)
                self.assertEqual((result.after.text, result.after.caret, result.after.anchor, result.after.modified),
                                 (plain, caret, caret, False), result)
                self.assertCopyBack(result)

    def test_gvim_still_inserts_at_the_caret(self):
        # Not toggled to Replace mode (Insert toggles it in Insert mode), where the next key typed would
        # overwrite the character after the caret.
        for (key, text, clip), result in zip(self.CASES, self.results):
            with self.subTest(key=key, text=text, clip=clip):
                self.assertSettled(result, text)



class AnotherProgramsCopyMeanwhile(GvimTestCase):
    """Another program copies in the middle of a press, leaving the clipboard with no owner, as gvim's own copies
    do (a tool that copies with the clipboard opened for no window, or copied and ended): it is never pasted,
    it stays on the clipboard, and gvim is left as the user had it, inserting."""

    def test_it_stays_and_gvim_still_inserts(self):
        # The copy keys go some 300 ms after the start (no sooner than the run's fixed 200 ms), and gvim copies
        # a millisecond or two after it takes them: the other program's copy comes before the keys, or after
        # gvim's copy, or where none comes, nothing selected, in gvim's place. (Not in the millisecond between
        # the keys and gvim's copy, which copies over it before anything can see it.) Each press converts its
        # selection or nothing; gvim is not left toggled to Replace mode by copy keys that brought no copy of
        # its own (the next key typed would overwrite the character after the caret).
        cases = [(text, thief) for text in ("hello ghbdtn| vbh", "hello [ghbdtn] vbh")
                 for thief in (200, 360, 400, 450, 550)]
        results = in_gvim([{"text": text, "key": "2", "thief": thief, "clip": ANOTHER_PROGRAMS_COPY}
                           for text, thief in cases])
        for (text, thief), result in zip(cases, results):
            with self.subTest(text=text, thief=thief):
                plain, caret, select = unmark(text)
                self.assertRan(result)
                if select and result.after.text == plain:
                    # Nothing converted: the selection stands as the user made it.
                    self.assertEqual((result.after.mode, result.after.anchor, result.after.caret),
                                     (result.before.mode, result.before.anchor, result.before.caret), result)
                else:
                    expected = [plain[:caret] + "привет" + plain[caret + select:] if select else plain]
                    # (A copy made once the paste keys have gone is what gvim's paste reads, a moment after: no
                    # program can tell it from the converted text. Or the other program holds the clipboard
                    # open just as gvim's paste reads it: gvim then replaces the selection with nothing, as
                    # its own Shift+Insert by hand would, and its undo gives the selection back.)
                    paste_keys = [ms for ms, key in result.keys[0] if key == "down 10"]
                    if select and paste_keys and result.thief_placed >= paste_keys[0]:
                        expected.append(plain[:caret] + "NEW" + plain[caret + select:])
                        expected.append(plain[:caret] + plain[caret + select:])
                    self.assertIn(result.after.text, expected, result)
                    self.assertEqual(result.after.mode, "i", "gvim no longer inserts: %r" % result)
                    self.assertEqual(result.typed, typed_at(result.after.text, result.after.caret), result)
                self.assertEqual([(name, data) for name, data in result.clipboard_after if name == "#13"],
                                 [("#13", "NEW\0".encode("utf-16-le"))], result)



class AnotherGvimsCopyMeanwhile(GvimTestCase):
    """Another gvim copies just after the one with the focus did for the copy keys: with a background gvim set to
    use the clipboard for every yank and delete (clipboard=unnamed), a macro or a script there copies at any
    moment. Its copy leaves no owner and carries Vim's format, as the front gvim's does; it is another program's,
    never converted or pasted, and it stays."""

    def test_it_is_not_pasted_and_it_stays(self):
        cases = ["copy+10", "copy+25"]
        results = in_gvim([{"text": "hello [ghbdtn] vbh", "key": "2", "thief": thief, "thiefkind": "vim",
                            "clip": ANOTHER_PROGRAMS_COPY} for thief in cases])
        for thief, result in zip(cases, results):
            with self.subTest(thief=thief):
                self.assertRan(result)
                self.assertNotIn("ТУЦ", result.after.text, result)
                self.assertIn(result.after.text, ("hello ghbdtn vbh", "hello привет vbh"), result)
                self.assertEqual([(name, data) for name, data in result.clipboard_after if name == "#13"],
                                 [("#13", "NEW\0".encode("utf-16-le"))], result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
