#!/usr/bin/env python3
"""The real converter under Wine, started against a real edit control that has the focus."""
import os
import random
import string
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import winetools  # noqa: E402

winetools.ensure_wine()
CONVERTER = winetools.win(os.path.join(winetools.PROGRAMS, "Tessarovin.exe"))
# The helper itself, run for nothing: what the clipboard holds as the helper made it, with no converter.
NOTHING = '"%s" noop' % winetools.win(winetools.HELPER)


# The key events the system sees for each injected sequence.
ALT_ESC = ["down 12", "down 1B", "up 1B", "up 12"]
CTRL_INSERT = ["down 11", "down 2D", "up 2D", "up 11"]
SHIFT_INSERT = ["down 10", "down 2D", "up 2D", "up 10"]


def convert(text, argument, **options):
    line = '"%s"' % CONVERTER + ("" if argument is None else " " + argument)
    return winetools.run_target(text, line, **options)


class UsersClipboard:
    """What the user had copied, as the helper makes it, and the check that it came back."""

    # What the user had copied: a link (Unicode text and HTML), two files cut in Explorer, a program's own format.
    USER_FORMATS = ("13", "HTML Format", "15", "Preferred DropEffect", "winhelper private")

    def assert_the_users_clipboard_came_back(self, target, before):
        for name in self.USER_FORMATS:
            self.assertEqual(target.clipboard.get(name), before[name], name)
        self.assertEqual(target.clipboard.get("CanIncludeInClipboardHistory"), b"\0\0\0\0")

    def assert_the_users_formats_are_there(self, target, before):
        # What the user had copied, whether it came back or was never touched.
        for name in self.USER_FORMATS:
            self.assertEqual(target.clipboard.get(name), before[name], name)

    def users_clipboard_untouched(self):
        # The clipboard as the helper leaves it with no converter: every format, in order.
        return winetools.run_editor("", NOTHING, select=False, user_clipboard="rich").clipboard_listing

    def users_clipboard(self):
        # As the helper makes it: what a run that converts nothing and copies nothing leaves alone.
        target = winetools.run_editor("", '"%s" 2' % CONVERTER, select=False, user_clipboard="rich")
        self.assertEqual(target.clipboard["Preferred DropEffect"], b"\x02\0\0\0")  # cut, not copied
        self.assertIn("winhelper private", target.clipboard)
        return target.clipboard


class Conversions(unittest.TestCase):
    """A selection converted with each key and argument, whole and exactly."""

    def test_case_and_layout_of_russian_and_english_text(self):
        cases = [
            ("1", "Hello", "hELLO"),
            ("1", "Привет, World 2024! ёЁ", "пРИВЕТ, wORLD 2024! Ёё"),
            ("2", "ghbdtn vbh", "привет мир"),
            ("2", "Руддщ", "Hello"),
            ("7", "ghbdtn", "привет"),
        ]
        for argument, text, expected in cases:
            with self.subTest(argument=argument, text=text):
                edited, clip_unicode, clip_ansi, code, _ = convert(text, argument)
                self.assertEqual(code, 0)
                self.assertEqual(edited, expected)
                # With nothing on the clipboard before, the converted text stays there in both formats.
                self.assertEqual(clip_unicode, expected)
                self.assertEqual(clip_ansi, expected.encode("cp1251"))

    def test_arguments_as_the_command_line_splits_them(self):
        cases = [
            ("1 2", "Hello", "hELLO"),     # only the first argument counts
            ('"1"', "Hello", "hELLO"),     # quotes dropped
            ('1""2', "Hello", "Руддщ"),    # one argument, 12
            ('" "', "Hello", "Руддщ"),     # a one-space argument: no window switch
        ]
        for argument, text, expected in cases:
            with self.subTest(argument=argument):
                edited, _, _, code, _ = convert(text, argument)
                self.assertEqual((edited, code), (expected, 0))

    def test_without_argument_switches_window_first_and_ends_cleanly(self):
        # Two editors, each with its own selection. Wine with no window manager
        # does not act on Alt+Esc: the front editor stays in front and is the one
        # converted; the one behind it is untouched.
        for argument in (None, '""'):
            with self.subTest(argument=argument):
                target = winetools.run_editor("ghbdtn", '"%s"' % CONVERTER + ("" if argument is None else " " + argument),
                                              behind="Ghbdtn", clipboard="before", record_keys=True)
                self.assertEqual(target.code, 0)
                self.assertLess(target.elapsed, 5000)
                self.assertEqual((target.edit, target.behind), ("привет", "Ghbdtn"))
                self.assertEqual(target.unicode, "before")  # what was copied before comes back
                self.assertEqual(target.keys, ALT_ESC + CTRL_INSERT + SHIFT_INSERT)

    def test_tabs_line_ends_and_characters_outside_the_code_page_survive(self):
        text = "ghbdtn\tvbh\r\n😀 é 中 «a@b»\r\n"
        edited, clip_unicode, clip_ansi, code, _ = convert(text, "2")
        expected = "привет\tмир\r\n😀 é 中 «ф@и»\r\n"
        self.assertEqual(edited, expected)
        self.assertEqual(clip_unicode, expected)
        self.assertEqual(clip_ansi, "привет\tмир\r\n?? ? ? «ф@и»\r\n".encode("cp1251"))
        edited, _, _, _, _ = convert("Straße 😀 Ёж", "1")
        self.assertEqual(edited, "sTRAßE 😀 ёЖ")

    def test_text_the_conversion_leaves_as_it_is_is_not_pasted_over(self):
        for argument in ("1", "2"):
            with self.subTest(argument=argument):
                text = "2024 — 42!"
                target = winetools.run_editor(text, '"%s" %s' % (CONVERTER, argument), record_keys=True)
                self.assertEqual((target.edit, target.code), (text, 0))
                self.assertEqual(target.selection, (0, len(text)), "a paste would have moved the selection")
                self.assertEqual((target.unicode, target.owner), (text, "editor"))
                self.assertEqual(target.keys, CTRL_INSERT)

    def test_the_unicode_text_is_the_first_format_offered(self):
        CF_TEXT, CF_UNICODETEXT = 1, 13
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER)
        self.assertEqual(target.edit, "привет")
        self.assertIn(CF_TEXT, target.formats)
        self.assertEqual(target.formats[0], CF_UNICODETEXT, target.formats)

    def test_a_1_mib_selection_converts_whole(self):
        line = "Ghbdtn vbh, 'nj ntcn! Руддщ 1234567890\r\n"
        text = line * ((1 << 20) // len(line) + 1)
        expected = ("Привет мирб это тест! Hello 1234567890\r\n") * ((1 << 20) // len(line) + 1)
        edited, clip_unicode, _, code, _ = convert(text, "2")
        self.assertEqual(code, 0)
        self.assertEqual(len(edited), len(expected))
        self.assertEqual(edited, expected)
        self.assertEqual(clip_unicode, expected)

    def test_clipboard_held_by_another_process(self):
        # The editor's own copy may still land (Wine lets it set data unopened);
        # what counts is that the converter neither converts nor pastes.
        edited, _, _, code, elapsed = convert("Hello", "1", clipboard="theirs", hold_ms=6000)
        self.assertEqual(code, 0)
        self.assertEqual(edited, "Hello")
        self.assertLess(elapsed, 5000, "the converter gave up well before the clipboard came free")


class TheLastWord(unittest.TestCase):
    """Nothing selected: the word before the caret, and the caret back where it was."""

    def test_nothing_selected_and_no_word_before_the_caret_leaves_document_and_clipboard_alone(self):
        # Where a word stands before the caret, it is converted (the tests of the last word below). Where
        # only spaces do, what was copied before comes back in place of what the keys that looked for the word
        # copied; with nothing copied before, those copies stay: the spaces.
        for text, options, copied in (("", {}, None), ("Hello", {"caret_at_start": True}, None), ("   ", {}, "   ")):
            for clipboard in ("copied earlier", None):
                with self.subTest(text=text, clipboard=clipboard):
                    target = winetools.run_editor(text, '"%s" 1' % CONVERTER, select=False, clipboard=clipboard,
                                                  record_keys=True, **options)
                    self.assertEqual((target.edit, target.code), (text, 0))
                    caret = 0 if options else len(text)
                    self.assertEqual(target.selection, (caret, caret), "the caret moved, or something is selected")
                    self.assertNotIn("down 10", target.keys[-4:], "a paste went out")
                    self.assertEqual(target.unicode, clipboard or copied or "<none>")

    def test_the_last_word_when_nothing_is_selected(self):
        # Typed on the English layout, the caret after it: one press, and the
        # keyboard is asked to type on in Russian. A second press turns it back.
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False)
        self.assertEqual((target.edit, target.code), ("hello привет", 0))
        self.assertEqual(target.selection, (12, 12))
        self.assertEqual(target.unicode, "привет")
        self.assertEqual(target.language_requests, [0x04190419])
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, runs=2, gap_ms=None)
        self.assertEqual(target.codes, [0, 0])
        self.assertEqual((target.edit, target.selection), ("hello ghbdtn", (12, 12)))
        # Pause fixes the case, and no language.
        target = winetools.run_editor("Hello wORLD", '"%s" 1' % CONVERTER, select=False)
        self.assertEqual((target.edit, target.selection), ("Hello World", (11, 11)))
        self.assertEqual(target.language_requests, [])

    def test_last_words_as_they_are_typed(self):
        cases = [
            ("hello ;tkfnm", "hello желать"),             # punctuation is a letter typed on the wrong layout
            ("hello ghbdtn?", "hello привет,"),
            ("ghbdtn", "привет"),                          # the start of the text
            ("hello ghbdtn  ", "hello привет  "),         # with the spaces after it
            ("vbh\r\nghbdtn", "vbh\r\nпривет"),          # the start of the line
            ("😀 ghbdtn", "😀 привет"),
            ("hello Ghbdtn", "hello Привет"),
            ("hello ghbdtn\u00a0", "hello привет\u00a0"),  # a no-break space after it, as a space
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, record_keys=True)
                self.assertEqual((target.edit, target.code), (expected, 0),
                                 "%d ms, keys: %s" % (target.elapsed, target.key_times))
                units = len(expected.encode("utf-16-le")) // 2  # where the edit control puts its caret
                self.assertEqual(target.selection, (units, units))

    def test_the_caret_goes_back_whole(self):
        # Nothing to convert before the caret: the caret goes back where it was, with nothing selected, however
        # the edit control steps over a surrogate pair (one unit a press). Also after a pair inside the word.
        # So after many emoji, and a word in a script written right to left, which the search steps back over
        # a character at a copy.
        for text, argument in (("ok \U0001F642", "2"), ("ok \U0001F642", "1"), ("ok 12\U0001F60034", "2"),
                               ("ok \U0001F44D\U0001F3FD", "2"), ("ok " + "\U0001F642" * 8, "2"),
                               ("hello שלוםלכולםחברים", "2")):
            with self.subTest(text=text, argument=argument):
                target = winetools.run_editor(text, '"%s" %s' % (CONVERTER, argument), select=False)
                units = len(text.encode("utf-16-le")) // 2
                self.assertEqual((target.edit, target.code), (text, 0))
                self.assertEqual(target.selection, (units, units))


class TheRunBeforeTheCaret(UsersClipboard, unittest.TestCase):
    """Nothing selected: every word typed on the wrong layout before the caret, and the press that gives it back."""

    def test_the_whole_run_typed_on_the_wrong_layout(self):
        # Every word typed on the wrong layout before the caret, back to the first one typed right or the
        # line's start; what stands before is not touched, the caret ends where it was, the user's copy
        # comes back; a second press at once gives back exactly what was typed.
        before = self.users_clipboard()
        cases = [
            ("2", "Привет, rfr ltkf", "Привет, как дела"),
            ("2", "I wrote ghbdtn vbh", "I wrote привет мир"),
            ("2", "Z yt pyf.? xnj crfpfnm", "Я не знаю, что сказать"),
            ("2", "руддщ цщкдв", "hello world"),
            ("2", "Скачай git b gjcvjnhb", "Скачай git и посмотри"),
            ("2", "ghbdtn", "привет"),
            ("2", "first line\r\nghbdtn vbh", "first line\r\nпривет мир"),
            ("2", "hello world " + "ghbdtn " * 8 + "vbh", "hello world " + "привет " * 8 + "мир"),
            # An acronym typed right before the run stays, one typed on the wrong layout goes with it; a capital
            # is read in its sentence, which the copies must hold.
            ("2", "открой PDF d ,hfeptht", "открой PDF в браузере"),
            ("2", "Ш ыфшв ЗВА шы куфвн", "I said PDF is ready"),
            ("2", "нажми Z xnj,s jnvtybnm", "нажми Z чтобы отменить"),
            ("1", "say hELLO wORLD", "say Hello World"),
        ]
        for argument, text, expected in cases:
            with self.subTest(argument=argument, text=text):
                target = winetools.run_editor(text, '"%s" %s' % (CONVERTER, argument), select=False,
                                              user_clipboard="rich")
                units = len(expected.encode("utf-16-le")) // 2
                self.assertEqual((target.edit, target.selection, target.code), (expected, (units, units), 0))
                self.assert_the_users_clipboard_came_back(target, before)
                target = winetools.run_editor(text, '"%s" %s' % (CONVERTER, argument), select=False, runs=2,
                                              gap_ms=None, user_clipboard="rich")
                units = len(text.encode("utf-16-le")) // 2
                self.assertEqual((target.edit, target.selection, target.codes), (text, (units, units), [0, 0]))
                self.assert_the_users_clipboard_came_back(target, before)
        # A selection converted, then a press with nothing selected: the whole of it given back.
        target = winetools.run_editor("ghbdtn vbh", '"%s" 2' % CONVERTER, runs=2, gap_ms=None)
        self.assertEqual((target.edit, target.selection), ("ghbdtn vbh", (10, 10)))

    def test_a_press_after_other_text_as_long_was_typed_at_the_same_place_is_a_new_one(self):
        # A run pasted here, and left its note; then the user erased what it pasted and typed other text of
        # the same length, so that the caret stands where the run left it. The next press is a new one: it
        # converts what reads mistyped, as a press without a note does.
        cases = [
            ("ghbdtn", True, "vjkjrj", "молоко"),
            ("ghbdtn", False, "vjkjrj", "молоко"),
            ("I wrote ghbdtn vbh", False, "I wrote привет lfv", "I wrote привет дам"),
        ]
        for typed, selected, retyped, expected in cases:
            with self.subTest(typed=typed, retyped=retyped):
                target = winetools.run_editor(typed, '"%s" 2' % CONVERTER, select=selected, runs=2, gap_ms=None,
                                              between=retyped, record_keys=True)
                units = len(expected.encode("utf-16-le")) // 2
                self.assertEqual((target.edit, target.selection, target.codes), (expected, (units, units), [0, 0]),
                                 "%d ms; %s" % (target.elapsed, winetools.key_story(target)))


class ControlsThatCopyTheirOwnWay(unittest.TestCase):
    """Programs whose copy keys copy another way, or nothing."""

    def test_a_program_that_copies_only_with_ctrl_c_gets_its_caret_back(self):
        # Like some web pages: Ctrl+Insert copies nothing, and Right ends a selection at its end.
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, ctrl_c_only=True)
        self.assertEqual((target.edit, target.code), ("hello ghbdtn", 0))
        self.assertEqual(target.selection, (12, 12))

    def test_a_control_whose_copy_does_not_come_gets_its_caret_back(self):
        # An edit control that copies nothing for Ctrl+Insert (Wine's rich edit; on Windows, an edit control
        # while another program holds the clipboard): the character the search selected is let go again, also
        # past the 65535 characters that EM_GETSEL can tell; a selection of the user's is left as it was.
        for text in ("hello ghbdtn", "ok " + "\U0001F642" * 5, "a" * 70000 + " ghbdtn"):
            with self.subTest(text=text[-20:]):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, rich_edit=True)
                units = len(text.encode("utf-16-le")) // 2
                self.assertEqual((target.edit, target.code), (text, 0))
                self.assertEqual(target.selection, (units, units))
        for text, selection in (("hello ghbdtn", (6, 12)), ("a" * 70000 + " ghbdtn", (69995, 70003))):
            with self.subTest(selection=selection):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, selection=selection, rich_edit=True)
                self.assertEqual((target.edit, target.selection), (text, selection))

    def test_a_control_without_a_caret_gets_only_the_copy_keys(self):
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, no_caret=True,
                                      record_keys=True)
        self.assertEqual((target.edit, target.code), ("hello ghbdtn", 0))
        self.assertEqual(target.keys, CTRL_INSERT)

    def test_an_editors_whole_line_copy_is_left_alone_and_the_last_word_converted(self):
        # With nothing selected, the editor copies the caret's whole line and marks
        # it so: the line is not converted, but the word before the caret is.
        for kind in ("msdev", "vs", "vscode", "vscode-direct"):
            with self.subTest(copy=kind):
                text = "ghbdtn vbh\r\nbyfxt"
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, copy=kind, record_keys=True)
                self.assertEqual(target.code, 0)
                self.assertEqual(target.edit, "ghbdtn vbh\r\nиначе")
                self.assertEqual(target.selection, (len(text), len(text)))
                self.assertEqual(target.unicode, "иначе")
                self.assertEqual(target.keys[:4], CTRL_INSERT)
                # On an empty line, the copy of that line is all there is.
                text = "ghbdtn vbh\r\n"
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, copy=kind)
                self.assertEqual((target.edit, target.selection), (text, (len(text), len(text))))
        # A real selection, copied with VS Code's metadata saying so, converts.
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, copy="vscode", record_keys=True)
        self.assertEqual((target.edit, target.unicode, target.code), ("привет", "привет", 0))
        self.assertEqual(target.keys, CTRL_INSERT + SHIFT_INSERT)


class TheTextLimitOfAnEditControl(UsersClipboard, unittest.TestCase):
    """An edit control takes at most its limit of text by typing or pasting; a program may set more."""

    @staticmethod
    def document(length, ending=""):
        # Lines of text typed right, `length` units with `ending` at the end.
        line = "The quick brown fox jumps over the lazy dog, and so on.\r\n"
        head = (line * (length // len(line) + 1))[:length - len(ending)]
        return head + ending

    def test_a_paste_the_limit_would_refuse_converts_nothing(self):
        # An edit control as it is made holds at most 30,000 characters by typing or pasting; a program that sets
        # its text (WM_SETTEXT) is not held back, and a document of 36,000 stands in it. A paste there takes
        # nothing and only deletes what it replaces (the words the run found before the caret, or the selection
        # mid-way), and leaves nothing to undo. Nothing is converted: the document, the caret or selection stay as
        # they were, and what the user had copied is there. So too in a text box of a .NET program: an edit
        # control under the class name Windows Forms gives it, its limit 32,767 (the box's MaxLength as made).
        before = self.users_clipboard()
        ending = self.document(36000, "I wrote ghbdtn vbh")
        middle = self.document(18000) + "ghbdtn vbh" + self.document(17990)
        for control in ({"text_limit": "default"}, {"text_limit": 32767, "winforms": True}):
            for text, options in ((ending, {"select": False}), (middle, {"selection": (18000, 18010)})):
                with self.subTest(control=control, options=options):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich", record_keys=True,
                                                  **control, **options)
                    self.assertEqual(target.code, 0)
                    self.assertEqual((len(target.edit), target.edit[-30:], target.edit[17990:18020]),
                                     (len(text), text[-30:], text[17990:18020]), winetools.key_story(target))
                    self.assertEqual(target.edit, text)
                    self.assertEqual(target.selection, options.get("selection", (len(text), len(text))))
                    self.assert_the_users_formats_are_there(target, before)

    def test_a_document_at_the_limit_converts(self):
        # A conversion never makes text longer: each UTF-16 unit becomes one (ghbdtn has as many as привет, ß
        # stays ß). So a document of exactly 30,000 characters, the limit, converts as any other: the words
        # before the caret, a selection at its end, with each key.
        before = self.users_clipboard()
        cases = [
            ("2", self.document(30000, "I wrote ghbdtn vbh"), {"select": False}, "I wrote привет мир"),
            ("1", self.document(30000, "I wrote hELLO wORLD"), {"select": False}, "I wrote Hello World"),
            ("2", self.document(30000, "ghbdtn vbh"), {"selection": (29990, 30000)}, "привет мир"),
        ]
        for argument, text, options, converted in cases:
            with self.subTest(argument=argument, options=options):
                expected = text[:-len(converted)] + converted
                target = winetools.run_editor(text, '"%s" %s' % (CONVERTER, argument), user_clipboard="rich",
                                              text_limit="default", **options)
                self.assertEqual((len(target.edit), target.edit[-30:]), (len(expected), expected[-30:]))
                self.assertEqual(target.edit, expected)
                self.assertEqual(target.selection, (len(expected), len(expected)))
                self.assert_the_users_clipboard_came_back(target, before)


class FieldsLeftAlone(UsersClipboard, unittest.TestCase):
    """Fields whose text is not the user's to change, or not to be copied."""

    def test_a_read_only_or_password_field_gets_no_keys(self):
        # A read-only edit control (ES_READONLY) takes no paste, and a password field (ES_PASSWORD) is not to be
        # copied: its text would stand on the clipboard for any program to read. Neither gets a key, with
        # something selected or nothing; the text, the selection and the clipboard stay exactly as they were.
        before = self.users_clipboard_untouched()
        for field in ({"read_only": True}, {"password": True}):
            for text, options in (("ghbdtn vbh", {}), ("ghbdtn vbh", {"select": False}),
                                  ("I wrote ghbdtn vbh", {"selection": (8, 14)})):
                with self.subTest(field=field, options=options):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich",
                                                  record_keys=True, **field, **options)
                    self.assertEqual(target.code, 0)
                    self.assertEqual(target.keys, [], "%d ms; %s" % (target.elapsed, winetools.key_story(target)))
                    self.assertEqual(target.edit, text)
                    selected = (0, len(text)) if not options else options.get("selection", (len(text), len(text)))
                    self.assertEqual(target.selection, selected)
                    self.assertEqual(target.clipboard_listing, before)


class PasswordFieldsByTheirCharacter(UsersClipboard, unittest.TestCase):
    """Password fields that a program made so by setting their password character once they were made."""

    def test_a_password_field_by_its_character_gets_no_keys(self):
        # An edit control's password character sets its style; a rich edit control's does not, and it tells the
        # character when asked (EM_GETPASSWORDCHAR). Neither gets a key, with something selected or nothing.
        before = self.users_clipboard_untouched()
        for control in ({}, {"rich_edit": True}):
            for text, options in (("ghbdtn vbh", {"selection": (0, 6)}), ("ghbdtn vbh", {"select": False})):
                with self.subTest(control=control, options=options):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich", password="char",
                                                  record_keys=True, **control, **options)
                    self.assertEqual(target.code, 0)
                    self.assertEqual(target.keys, [], "%d ms; %s" % (target.elapsed, winetools.key_story(target)))
                    self.assertEqual(target.edit, text)
                    self.assertEqual(target.selection, options.get("selection", (len(text), len(text))))
                    self.assertEqual(target.clipboard_listing, before)


class TheUndoAfterALongSelection(UsersClipboard, unittest.TestCase):
    """A press at once after a long selection was converted: the undo, or nothing."""

    @staticmethod
    def two_way_text(count):
        # Words typed on the wrong layout ending in ? / $ ^, and Russian ones typed right, б ю ж Ж: each
        # converts to one of , . ; : that either of two keys gives, `count` of them.
        pieces = ("lf?", "yt/", "ds$", "jy^", "б", "ю", "ж", "Ж")
        return " ".join(pieces[i % len(pieces)] for i in range(count))

    def test_a_press_after_a_long_selection_gives_it_back_or_does_nothing(self):
        # A selection converted, then at once a press with nothing selected. Within the look-back (1,024
        # units) it gives back exactly what was selected, however many of , . ; : it made (64, 65, 200); a
        # selection longer than the look-back (1,500 and 5,000 characters) cannot be given back, and the press
        # does nothing: the document as the first press left it, the caret where it was, the user's copy back.
        before = self.users_clipboard()
        long_text = " ".join(["ghbdtn vbh"] * 500)
        converted = str.maketrans("ghbdtnv", "приветм")
        cases = [(self.two_way_text(64), None), (self.two_way_text(65), None), (self.two_way_text(200), None),
                 (long_text[:1024], None), (long_text[:1500], long_text[:1500].translate(converted)),
                 (long_text[:5000], long_text[:5000].translate(converted))]
        for text, after_first in cases:
            with self.subTest(length=len(text), two_ways=sum(text.count(c) for c in "?/$^бюжЖ")):
                expected = text if after_first is None else after_first
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, runs=2, gap_ms=None, user_clipboard="rich",
                                              record_keys=True)
                self.assertEqual(target.codes, [0, 0])
                self.assertEqual((target.edit[-40:], len(target.edit)), (expected[-40:], len(expected)),
                                 winetools.key_story(target))
                self.assertEqual(target.edit, expected)
                self.assertEqual(target.selection, (len(expected), len(expected)))
                self.assert_the_users_clipboard_came_back(target, before)


class LongWords(unittest.TestCase):
    """A word longer than the search looks at, in an editor that wraps lines or not."""

    def test_a_word_longer_than_the_search_looks_at_is_let_go_at_once(self):
        # Nothing selected, the caret after «see » and a long run of letters and digits with no space (base64,
        # a hash): the word is longer than the search looks at, and left alone, soon.
        for length in (5000, 20000):
            with self.subTest(length=length):
                letters = random.Random(length)
                text = "see " + "".join(letters.choice(string.ascii_letters + string.digits) for _ in range(length))
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, limit_ms=30000)
                self.assertEqual(target.codes, [0], "the run did not end within 30 s")
                self.assertLessEqual(target.selected_ms, 2000, "the run took %d ms" % target.elapsed)
                self.assertEqual(target.edit, text)
                self.assertEqual(target.selection, (len(text), len(text)))
                self.assertLess(target.elapsed, 5000)

    def test_a_word_longer_than_the_search_in_an_editor_that_wraps_lines(self):
        # As Notepad with Word Wrap on: the word runs over several lines on the screen. It is left alone,
        # and the caret stands where it was.
        for length in (1500, 5000):
            with self.subTest(length=length):
                letters = random.Random(length)
                text = "see " + "".join(letters.choice(string.ascii_letters + string.digits) for _ in range(length))
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, wrap=True, limit_ms=30000,
                                              record_keys=True)
                self.assertEqual(target.codes, [0])
                self.assertEqual(target.edit, text)
                self.assertEqual(target.selection, (len(text), len(text)), winetools.key_story(target))

    def test_a_long_word_before_more_text_in_an_editor_that_wraps_lines(self):
        # The same word, the caret after it and more text after the caret than the search ever copies (a
        # paragraph that goes on, on the same line or the next): the word is left alone, and the caret
        # stands where it was, not at the end of the text.
        letters = random.Random(1500)
        head = "see " + "".join(letters.choice(string.ascii_letters + string.digits) for _ in range(1500))
        for tail in (" " + "more words after it " * 60, "\r\n" + "next line of text " * 70):
            with self.subTest(tail=tail[:12]):
                text = head + tail
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=False, wrap=True,
                                              selection=(len(head), len(head)), limit_ms=30000, record_keys=True)
                self.assertEqual(target.codes, [0])
                self.assertEqual(target.edit, text)
                self.assertEqual(target.selection, (len(head), len(head)), winetools.key_story(target))


class LateCopies(UsersClipboard, unittest.TestCase):
    """Programs that copy late, and presses while a run waits for them."""

    def test_a_late_copy_of_a_selection_never_converts_what_was_not_selected(self):
        # «ghbdtn» selected in the middle of a line. Busy for 700 ms before it
        # takes the keys, the editor is waited for; copying 100 ms after it took
        # them, it is within the grace; 500 ms after, the run takes it for an
        # editor with nothing selected: at worst the selection changes.
        text = "hello ghbdtn vbh"
        converted = "hello привет vbh"
        for options, outcomes in (({"late_ms": 700}, (converted,)), ({"async_ms": 100}, (converted,)),
                                  ({"async_ms": 500}, (text,))):
            with self.subTest(options=options):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, selection=(6, 12), **options)
                self.assertEqual(target.code, 0)
                self.assertIn(target.edit, outcomes)

    def test_a_selection_copied_late_is_converted_as_selected_or_left_alone(self):
        # A busy page takes the keys at once, and its copies come out in order from another thread, none earlier
        # than 400 ms after the first: the run takes «dtn» for nothing selected and looks for the word before the
        # caret, whose first copies are then the page's. Never is a part of the word converted that was not selected.
        text = "hello ghbdtn"
        for selection in ((9, 12), (12, 9), (9, 12)):
            with self.subTest(selection=selection):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, selection=selection, busy_ms=400)
                self.assertEqual(target.code, 0)
                self.assertIn(target.edit, (text, "hello ghbвет"))

    def test_a_selection_of_ours_is_let_go_when_the_copy_takes_over_a_second(self):
        # The editor takes 1.1 s to copy a selection: the run goes no further once it has seen the copy of its
        # first key, and takes the caret back there.
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, lag_selection_ms=1100)
        self.assertEqual((target.edit, target.code), ("hello ghbdtn", 0))
        self.assertEqual(target.selection, (12, 12))

    def test_a_press_while_a_run_waits_for_a_late_copy_converts(self):
        # A page that copies in another thread, the caret at the start: the first press finds nothing to
        # convert, and its run waits up to three seconds for a copy that may still come. A second later the
        # user selects «ghbdtn» and presses again: that press converts, and the user's copy comes back.
        before = self.users_clipboard()
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, caret_at_start=True,
                                      async_ms=100, user_clipboard="rich", runs=2, gap_ms=1000,
                                      select_at=(950, 6, 12))
        self.assertEqual(target.codes, [0, 0])
        self.assertEqual(target.edit, "hello привет")
        self.assert_the_users_clipboard_came_back(target, before)

    def test_a_second_press_before_a_slow_program_has_read_the_paste(self):
        # The program reads the paste 1.5 s after it took the paste keys; nothing shows until then, and the
        # user presses again. The text is converted once, and the user's copy comes back.
        before = self.users_clipboard()
        for gap_ms in (700, 1200):
            with self.subTest(gap_ms=gap_ms):
                target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, user_clipboard="rich",
                                              paste_late_ms=1500, runs=2, gap_ms=gap_ms)
                self.assertEqual(target.codes, [0, 0])
                self.assertIn(target.edit, ("привет", "ghbdtn"))
                self.assert_the_users_clipboard_came_back(target, before)


class LateCopiesOfAPage(UsersClipboard):
    """The table of second presses while a page still makes the copies the first press's keys asked for."""

    def check_that_a_second_press_takes_none_of_the_first_presss_copies(self, select, converted,
                                                                         gaps_ms=range(200, 901, 100)):
        # A page that copies in another thread, each copy 600 ms after the keys it answers (a busy browser tab),
        # and the user presses again 200 to 900 ms after the first press, while the copies of the first press's
        # keys (the selection, or the search's one character) are still to come. Each press converts what it
        # copied for its own keys, or nothing; the second gives back what the first converted (the undo). So the
        # text ends as typed (neither converted, or the second gave the first's back) or converted (only one
        # did), never with a copy made for the first press's keys converted and pasted by the second. With the
        # user's copy to keep, and with an empty clipboard: the user's copy comes back, and the selection is as
        # it was (the first press took the page's missing copy for nothing selected, and its search's Shift+Left
        # made the selection shorter, for Shift+Right to make it whole again), or nothing is selected, the caret
        # where it was or after what was pasted.
        before = self.users_clipboard()
        text = "I wrote ghbdtn vbh"
        for user_clipboard in ("rich", None):
            for gap_ms in gaps_ms:
                with self.subTest(select=select, user_clipboard=user_clipboard, gap_ms=gap_ms):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, select=select, page_copy_ms=600,
                                                  runs=2, gap_ms=gap_ms, user_clipboard=user_clipboard,
                                                  record_keys=True)
                    story = "%s; %s; clipboard %r" % (
                        winetools.key_story(target), winetools.clipboard_story(target), target.unicode)
                    self.assertEqual(target.codes, [0, 0])
                    self.assertIn(target.edit, (text, converted), story)
                    end = len(target.edit)
                    as_it_was = (0, end) if select and target.edit == text else (end, end)
                    self.assertEqual(target.selection, as_it_was, story)
                    if user_clipboard:
                        self.assert_the_users_formats_are_there(target, before)


class PressesWhileAPageCopiesLate(LateCopiesOfAPage, unittest.TestCase):
    """A second press, nothing selected, while a page still makes the copies of the first press's search."""

    def test_a_second_press_takes_none_of_the_first_presss_copies(self):
        self.check_that_a_second_press_takes_none_of_the_first_presss_copies(False, "I wrote привет мир")


class PressesOnASelectionWhileAPageCopiesLate(LateCopiesOfAPage, unittest.TestCase):
    """A second press on a selection while a page still makes the copy of the first press's keys."""

    def test_a_second_press_takes_none_of_the_first_presss_copies(self):
        self.check_that_a_second_press_takes_none_of_the_first_presss_copies(True, "Ш цкщеу привет мир")


class PressesWhileAPageCopiesLateAllCoresBusy(LateCopiesOfAPage, unittest.TestCase):
    """The second presses 400 and 700 ms after the first, which were taken for the first's copies before, with
    every core kept busy: the page's late copies and the presses spread out. It keeps the whole machine busy on
    purpose, so it runs alone."""

    def test_a_second_press_takes_none_of_the_first_presss_copies_with_all_cores_busy(self):
        with winetools.all_cores_busy(seconds=300):
            self.check_that_a_second_press_takes_none_of_the_first_presss_copies(False, "I wrote привет мир",
                                                                                 gaps_ms=(400, 700))
            self.check_that_a_second_press_takes_none_of_the_first_presss_copies(True, "Ш цкщеу привет мир",
                                                                                 gaps_ms=(400, 700))


class PressesAndFocus(unittest.TestCase):
    """Presses close together, a hotkey held, and the focus gone elsewhere."""

    def test_a_hotkey_held_converts_once(self):
        # Scroll Lock held down while the shell starts the converter again and again: once converted, the text
        # is not converted back by the starts that came before the key was let go.
        VK_SCROLL = 0x91
        target = winetools.run_editor("ghbdtn vbh", '"%s" 2' % CONVERTER, runs=7, gap_ms=100, hold_key=VK_SCROLL)
        self.assertEqual(target.codes, [0] * 7)
        self.assertEqual(target.edit, "привет мир")

    def test_presses_close_together_convert_the_selection_once(self):
        for runs, gap_ms in ((2, 20), (2, 100), (5, 40)):
            with self.subTest(runs=runs, gap_ms=gap_ms):
                target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, runs=runs, gap_ms=gap_ms,
                                              record_keys=True)
                self.assertEqual(target.codes, [0] * runs)
                self.assertEqual((target.edit, target.unicode), ("привет", "привет"))
                self.assertEqual(target.keys, CTRL_INSERT + SHIFT_INSERT)
        # Once a run has ended, the next one converts as usual.
        for text, expected in (("Hello", "hELLO"), ("hELLO", "Hello")):
            edited, _, _, code, _ = convert(text, "1")
            self.assertEqual((edited, code), (expected, 0))

    def test_no_paste_when_another_window_came_to_the_front(self):
        # The editor copies, then the one behind it comes to the front while the
        # converter reads the clipboard: neither text changes, no paste goes out.
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, behind="Ghbdtn", switch=True, record_keys=True)
        self.assertEqual(target.code, 0)
        self.assertEqual((target.edit, target.behind), ("ghbdtn", "Ghbdtn"))
        self.assertEqual(target.keys, CTRL_INSERT)
        # The converted text is on the clipboard, to be pasted by hand.
        self.assertEqual(target.unicode, "привет")

    def test_no_paste_anywhere_when_the_user_goes_elsewhere_before_a_slow_copy(self):
        # The editor is busy for 400 ms before it copies; the user clicks into the
        # one behind it meanwhile. The copy is the front editor's selection, and
        # the paste would go to where the focus is now: none goes out.
        target = winetools.run_editor("ghbdtn vbh", '"%s" 2' % CONVERTER, behind="Ghbdtn", switch="early", late_ms=400,
                                      record_keys=True)
        self.assertEqual(target.code, 0)
        self.assertEqual((target.edit, target.behind), ("ghbdtn vbh", "Ghbdtn"))
        self.assertEqual(target.keys, CTRL_INSERT)
        self.assertEqual(target.unicode, "привет мир")
        # Just as slow, with the user staying: converted as ever.
        target = winetools.run_editor("ghbdtn vbh", '"%s" 2' % CONVERTER, late_ms=400)
        self.assertEqual((target.edit, target.code), ("привет мир", 0))


class TheUsersCopyComesBack(UsersClipboard, unittest.TestCase):
    """What the user had copied is on the clipboard again after every run."""

    def test_what_the_user_copied_comes_back_after_every_run(self):
        before = self.users_clipboard()
        cases = [
            ("2", "ghbdtn", {}, "привет"),                                       # a selection, each key
            ("1", "Hello", {}, "hELLO"),
            ("2", "hello ghbdtn", {"select": False}, "hello привет"),            # the last word
            ("2", "   ", {"select": False}, "   "),                              # nothing to convert
            ("2", "2024", {}, "2024"),                                           # a conversion that changes nothing
            ("2", "ghbdtn vbh\r\n", {"select": False, "copy": "msdev"}, "ghbdtn vbh\r\n"),  # a whole-line copy
            ("2", "ghbdtn vbh", {"late_ms": 1500}, "ghbdtn vbh"),  # a copy after the run gave up waiting for it
            ("2", "ghbdtn vbh", {"late_ms": 1500, "nudge_ms": 600}, "ghbdtn vbh"),  # ... the mouse moved meanwhile
            # ... the hotkey still held and let go meanwhile (the start it repeated converts nothing); each press
            # flips the key's toggle, so twice, pressed once each time, for either state of it at the start
            ("2", "ghbdtn vbh", {"late_ms": 1500, "runs": 2, "gap_ms": 1100, "hold_key": 0x91}, "ghbdtn vbh"),
            ("2", "ghbdtn vbh", {"late_ms": 1500, "runs": 2, "gap_ms": 1100, "hold_key": 0x91, "hold_repeats": False},
             "ghbdtn vbh"),
            ("2", "ghbdtn vbh", {"late_ms": 1500, "runs": 2, "gap_ms": 1100, "hold_key": 0x91, "hold_repeats": False},
             "ghbdtn vbh"),
        ]
        for argument, text, options, expected in cases:
            with self.subTest(argument=argument, text=text, options=options):
                target = winetools.run_editor(text, '"%s" %s' % (CONVERTER, argument), user_clipboard="rich",
                                              **options)
                self.assertEqual((target.edit, target.code), (expected, 0))
                self.assert_the_users_clipboard_came_back(target, before)
        # A page that copies 300 ms after taking the keys, past the grace: whatever the search made of it, the
        # copies it made in the end make way too.
        target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, async_ms=300,
                                      user_clipboard="rich")
        self.assertIn(target.edit, ("hello ghbdtn", "hello привет"))
        self.assert_the_users_clipboard_came_back(target, before)
        # One that copies within the grace, and then once past it, in the middle of the search: what was selected is
        # let go, the caret back at the end, and its late copy makes way too.
        for late in ("100,100,400", "100,100,100,400"):
            with self.subTest(late_copy=late):
                target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, async_ms=100,
                                              async_seq=late, user_clipboard="rich")
                self.assertIn(target.edit, ("hello ghbdtn", "hello привет"))
                self.assertEqual(target.selection, (12, 12))
                self.assert_the_users_clipboard_came_back(target, before)
        # A busy page, whose copies come out in order 1.2 s after the first keys, long after the run stopped
        # looking for them: they make way too, a selection of its own and none.
        for selection in ((9, 12), None):
            with self.subTest(busy_selection=selection):
                target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False, busy_ms=1200,
                                              selection=selection, user_clipboard="rich")
                self.assertIn(target.edit, ("hello ghbdtn", "hello ghbвет", "hello привет"))
                self.assert_the_users_clipboard_came_back(target, before)

    def test_a_picture_comes_back_and_a_password_does_not(self):
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, user_clipboard="picture")
        self.assertEqual(target.edit, "привет")
        alone = winetools.run_editor("", '"%s" 2' % CONVERTER, select=False, user_clipboard="picture")
        self.assertEqual(target.clipboard["8"], alone.clipboard["8"])
        self.assertNotIn("13", target.clipboard)
        # A password manager's copy is its own to clear: the converted text stays in its place.
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, user_clipboard="password")
        self.assertEqual((target.edit, target.unicode), ("привет", "привет"))


class ClipboardsThatCannotBeKeptAsText(UsersClipboard, unittest.TestCase):
    """The user's clipboard as other programs hold it: pictures, private handles, slow owners."""

    # What the converter adds to the copy it puts back: clipboard histories have it already.
    HISTORY_MARKS = ("CanIncludeInClipboardHistory", "CanUploadToCloudClipboard")

    def test_a_clipboard_of_what_is_not_kept_as_text_stays_as_it_was(self):
        # The user's clipboard as another program put it there, each kind alone: a spreadsheet's cells, a
        # bitmap, a metafile (bitmaps and metafiles compared by their pixels and records, with the formats
        # Windows makes from them, in order), and a handle only that program can use, which cannot be kept:
        # there, nothing is converted, nothing copied over it, and the clipboard stays that program's.
        cases = [("ghbdtn", {}, "привет"), ("hello ghbdtn", {"select": False}, "hello привет"), ("2024", {}, "2024")]
        for kind in ("cells", "bitmap", "metafile", "private"):
            helper = winetools.HELPER_OF_THE_BUILD if kind == "bitmap" else winetools.HELPER
            before = winetools.run_editor("", NOTHING, select=False, user_clipboard=kind, helper=helper)
            self.assertEqual(before.owner, "user")
            self.assertTrue(before.clipboard_listing, kind)
            for text, options, converted in cases:
                with self.subTest(kind=kind, text=text):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard=kind, helper=helper,
                                                  **options)
                    self.assertEqual(target.code, 0)
                    after = [(name, data) for name, data in target.clipboard_listing if name not in self.HISTORY_MARKS]
                    self.assertEqual(after, before.clipboard_listing)
                    if kind == "private" or target.edit == text != converted:
                        # Left alone: what only its owner can render is still the owner's to render.
                        self.assertEqual((target.edit, target.owner), (text, "user"))
                        self.assertEqual(target.selection, (0, len(text)) if options == {} else (len(text), len(text)))
                        self.assertEqual(target.clipboard_listing, before.clipboard_listing)
                    else:
                        self.assertEqual(target.edit, converted)

    def test_a_slow_or_hung_owner_of_the_users_clipboard_holds_up_nobody(self):
        # The user's clipboard offered by another program that renders it only when asked: 1.5 s after, or
        # only after 25 s (hung). Meanwhile another program tries the clipboard every few ms: it is never
        # refused for long, the copy keys go out at once, and the run is soon done. The user's copy could not
        # be kept in that time: nothing is converted, and the owner's offer stands, still its own.
        for render_ms in (1500, 25000):
            for text, options in (("ghbdtn", {}), ("hello ghbdtn", {"select": False})):
                with self.subTest(render_ms=render_ms, text=text):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="delayed",
                                                  render_ms=render_ms, probe=True, record_keys=True, **options)
                    self.assertEqual(target.code, 0)
                    self.assertLess(target.refused_ms, 700, "refused from %d ms on" % target.refused_from_ms)
                    copy_keys = [ms for ms, key in target.key_times if key == "down 2D"]
                    if copy_keys:
                        self.assertLess(copy_keys[0], 1000, "the first copy keys went out late")
                    self.assertLess(target.elapsed, 5000)
                    self.assertEqual(target.edit, text)
                    self.assertEqual(target.selection, (0, len(text)) if options == {} else (len(text), len(text)))
                    self.assertEqual(target.owner, "user")
                    names = [name for name, _ in target.clipboard_listing]
                    self.assertIn("13", names)
                    self.assertIn("winhelper cells", names)


class ReadersOfTheClipboard(UsersClipboard, unittest.TestCase):
    """Monitors and pastes that read the clipboard their own way."""

    def test_the_paste_gets_the_converted_text_however_late_or_watched(self):
        before = self.users_clipboard()
        # An editor that reads the paste 700 ms after taking the keys: pasted, and the copy comes back after.
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, user_clipboard="rich", paste_late_ms=700)
        self.assertEqual(target.edit, "привет")
        self.assert_the_users_clipboard_came_back(target, before)
        # A clipboard monitor in another process that reads every change at once, honouring the mark: it never
        # reads the converted text, and the copy comes back.
        target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, user_clipboard="rich", monitor="honour")
        self.assertEqual(target.edit, "привет")
        self.assertNotIn("привет", target.monitor_read)
        self.assert_the_users_clipboard_came_back(target, before)
        # One that ignores the mark reads it first, at once or a little later, and holds the clipboard open
        # until the converter has rendered the text for it: the editor's paste, which tries to open the
        # clipboard once, still gets the converted text; an edit control has read it once it has handled the
        # paste keys, and the copy comes back. A selection, and the last word.
        for text, options, expected, delay_ms in (("ghbdtn", {}, "привет", 0), ("ghbdtn", {}, "привет", 22),
                                                  ("ghbdtn", {}, "привет", 60),
                                                  ("hello ghbdtn", {"select": False}, "hello привет", 0),
                                                  ("hello ghbdtn", {"select": False}, "hello привет", 22)):
            with self.subTest(text=text, delay_ms=delay_ms):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich", monitor="ignore",
                                              monitor_delay_ms=delay_ms, **options)
                self.assertEqual((target.edit, target.selection), (expected, (len(expected), len(expected))),
                                 winetools.clipboard_story(target))
                # (One that reads at once reads it before the paste; a later one may come after the copy is back.)
                if not delay_ms:
                    self.assertIn("привет", target.monitor_read)
                self.assert_the_users_clipboard_came_back(target, before)

    def test_a_monitor_that_honours_the_mark_late_never_costs_the_users_copy(self):
        # The monitor looks for the mark as it is told of a change, and reads a while later unless the mark was there:
        # the application's copy, told of without it, may be read once the converted text is offered in its place.
        # A while: as long as the monitor's own work takes (with all cores busy: TheMonitorWithAllCoresBusy).
        before = self.users_clipboard()
        for delay_ms in (30, 60, 100, 150):
            for text, options, expected in (("ghbdtn", {}, "привет"), ("hello ghbdtn", {"select": False}, "hello привет")):
                with self.subTest(delay_ms=delay_ms, text=text):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich", monitor="honour",
                                                  monitor_delay_ms=delay_ms, **options)
                    self.assertEqual((target.edit, target.code), (expected, 0), winetools.clipboard_story(target))
                    self.assert_the_users_clipboard_came_back(target, before)

    def test_a_monitor_that_holds_the_clipboard_as_it_reads_costs_the_search_no_copy(self):
        # A monitor that has the clipboard open a while as it reads each change (every format, or a picture):
        # the editor's copy that comes meanwhile fails, and what it has selected stands, copied or not. The
        # copy keys go once more once the monitor has let go: the run converts, nothing stays selected, and
        # the user's copy comes back.
        before = self.users_clipboard()
        for hold_ms in (15, 40):
            for text, options, expected in (("ghbdtn", {}, "привет"), ("hello ghbdtn", {"select": False}, "hello привет")):
                with self.subTest(hold_ms=hold_ms, text=text):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich", monitor="honour",
                                                  monitor_hold_ms=hold_ms, **options)
                    self.assertEqual((target.edit, target.selection, target.code),
                                     (expected, (len(expected), len(expected)), 0), winetools.clipboard_story(target))
                    self.assert_the_users_clipboard_came_back(target, before)

    def test_a_paste_that_opens_the_clipboard_for_no_window_still_gets_the_users_copy_back(self):
        # An edit control whose paste opens the clipboard for no window: the paste's read is still the paste's.
        before = self.users_clipboard()
        for text, options, expected in (("ghbdtn", {}, "привет"), ("hello ghbdtn", {"select": False}, "hello привет")):
            with self.subTest(text=text):
                target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich",
                                              paste_without_window=True, record_keys=True, **options)
                self.assertEqual((target.edit, target.code), (expected, 0),
                                 "%d ms; pastes %s; %s" % (target.elapsed, target.no_window_pastes,
                                                                           winetools.key_story(target)))
                self.assert_the_users_clipboard_came_back(target, before)


class AnotherProgramsCopy(UsersClipboard, unittest.TestCase):
    """Another program copies while a run goes."""

    def test_another_programs_copy_is_never_taken_for_the_applications(self):
        # Another program copies «NEW» while the run goes: from before the copy keys, through the copy and the
        # conversion, to after the paste. The document is converted or as it was, never with «NEW» pasted into it
        # or converted («ТУЦ»), and what that program copied stays: it is newer than anything of the run's.
        for text, options, converted, raw in (("ghbdtn vbh", {}, "привет мир", "NEW"),
                                              ("hello ghbdtn", {"select": False}, "hello привет", "hello NEW")):
            for delay_ms in range(150, 351, 20):
                with self.subTest(text=text, delay_ms=delay_ms):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich",
                                                  thief_ms=delay_ms, **options)
                    self.assertEqual(target.code, 0)
                    self.assertIsNotNone(target.thief_placed_ms, "the other program could not copy")
                    if options:  # nothing of the run's stays selected, the caret where it was
                        self.assertEqual(target.selection, (len(target.edit), len(target.edit)))
                    if target.thief_raced:
                        # It copied in the instant between the converter's keys and the editor's handling of
                        # them: the editor's copy goes over it (on Windows it is held off; Wine's edit control
                        # sets its copy into a clipboard another program holds open), or its paste pastes it.
                        # Nothing the converter does after its keys have gone out can change that.
                        self.assertIn(target.edit, (converted, text, raw))
                        continue
                    self.assertIn(target.edit, (converted, text), winetools.clipboard_story(target))
                    self.assertEqual(target.unicode, "NEW", winetools.clipboard_story(target))

    def test_what_the_program_that_made_the_copy_fail_placed_stays(self):
        # An editor whose copy fails where the clipboard is held, as Windows' edit control's does: another
        # program had it open to copy something of its own, and places «NEW» as it lets go, while the
        # converter waits for the clipboard to rest before the copy keys go once more. What that program placed
        # is newer than anything of the run's: it stays, and is neither converted nor pasted. Where it only
        # held the clipboard (a monitor reading), the copy made once more converts, and the user's copy is back.
        before = self.users_clipboard()
        for copy, text, options, converted in ((1, "ghbdtn", {}, "привет"),
                                               (3, "hello ghbdtn", {"select": False}, "hello привет")):
            for hold_ms, places in ((40, True), (150, True), (150, False)):
                with self.subTest(text=text, hold_ms=hold_ms, places=places):
                    target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich",
                                                  windows_copy=True, holder_copy=copy, holder_ms=hold_ms,
                                                  holder_places=places, **options)
                    story = "%s; %s" % (winetools.clipboard_story(target), target.holder_story)
                    self.assertEqual(target.code, 0)
                    if places:
                        self.assertIn(target.edit, (text, converted))
                        self.assertEqual(target.unicode, "NEW", story)
                    else:
                        self.assertEqual(target.edit, converted, story)
                        self.assert_the_users_clipboard_came_back(target, before)
                    if options:
                        self.assertEqual(target.selection, (len(target.edit), len(target.edit)), story)


class AnotherProgramsCopyBeforeThePaste(unittest.TestCase):
    """Another program copies at moments around the paste."""

    def test_another_programs_copy_just_before_the_paste_leaves_no_selection_of_ours(self):
        # Another program copies at moments around the paste of a run found before the caret (the run has
        # selected it, and waits 20 ms for readers of the converted text): no paste goes out, and what the
        # search selected is let go again, the caret where it was.
        for thief_ms in range(300, 420, 5):
            with self.subTest(thief_ms=thief_ms):
                target = winetools.run_editor("hello ghbdtn", '"%s" 2' % CONVERTER, select=False,
                                              user_clipboard="rich", thief_ms=thief_ms)
                self.assertEqual(target.selection, (len(target.edit), len(target.edit)))
                if target.thief_raced:
                    # In the instant between the converter's keys and the editor's handling of them (see
                    # above): the editor's copy goes over it, or its paste pastes it.
                    self.assertIn(target.edit, ("hello ghbdtn", "hello привет", "hello NEW"))
                    continue
                self.assertIn(target.edit, ("hello ghbdtn", "hello привет"), winetools.clipboard_story(target))
                self.assertEqual(target.unicode, "NEW", winetools.clipboard_story(target))


class OwnerlessCopies:
    """The table of another program's copies that leave the clipboard with no owner."""

    def check_that_an_ownerless_copy_is_never_taken_for_the_applications(self, kinds=("exits", "nowindow")):
        # A clipboard tool copies «NEW» and ends at once (a copy made by a program that has ended has no owner),
        # or copies with the clipboard opened for no window (no owner either), 150 to 350 ms after the press:
        # before the copy keys, through the copy and the conversion, to the paste. The document is converted or
        # as it was, never with «NEW» pasted into it or converted («ТУЦ»), and what that program copied stays.
        for kind in kinds:
            for text, options, converted, raw in (("ghbdtn vbh", {}, "привет мир", "NEW"),
                                                  ("hello ghbdtn", {"select": False}, "hello привет", "hello NEW")):
                for delay_ms in range(150, 351, 20):
                    with self.subTest(kind=kind, text=text, delay_ms=delay_ms):
                        target = winetools.run_editor(text, '"%s" 2' % CONVERTER, user_clipboard="rich",
                                                      thief_ms=delay_ms, thief_kind=kind, **options)
                        story = winetools.clipboard_story(target)
                        self.assertEqual(target.code, 0)
                        self.assertIsNotNone(target.thief_placed_ms, "the other program could not copy")
                        if target.thief_raced:
                            # In the instant between the converter's keys and the editor's handling of them (see
                            # AnotherProgramsCopy): the editor's copy goes over it, or its paste pastes it.
                            self.assertIn(target.edit, (converted, text, raw), story)
                        else:
                            self.assertIn(target.edit, (converted, text), story)
                            self.assertEqual(target.unicode, "NEW", story)
                        if options:  # nothing of the run's stays selected, the caret where it was
                            self.assertEqual(target.selection, (len(target.edit), len(target.edit)), story)


class AnotherProgramsOwnerlessCopy(OwnerlessCopies, unittest.TestCase):
    """Another program copies while a run goes and ends at once, which leaves the clipboard with no owner."""

    def test_an_ownerless_copy_is_never_taken_for_the_applications(self):
        self.check_that_an_ownerless_copy_is_never_taken_for_the_applications(kinds=("exits",))


class AnotherProgramsWindowlessCopy(OwnerlessCopies, unittest.TestCase):
    """Another program copies while a run goes with the clipboard opened for no window: it has no owner."""

    def test_a_windowless_copy_is_never_taken_for_the_applications(self):
        self.check_that_an_ownerless_copy_is_never_taken_for_the_applications(kinds=("nowindow",))


class TheKeepingAtItsBound(unittest.TestCase):
    """A clipboard held until the keeping of the user's copy runs out of time."""

    def test_a_keeping_stopped_at_its_bound_leaves_the_run_to_end(self):
        # Another program holds the clipboard open until about when the keeping's half second runs out:
        # whether or not the run could keep the user's copy, it ends soon, every time.
        for attempt in range(40):
            hold_ms = 800 + (attempt % 4) * 7
            with self.subTest(attempt=attempt, hold_ms=hold_ms):
                target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, clipboard="theirs", hold_ms=hold_ms,
                                              limit_ms=8000)
                self.assertEqual(target.code, 0, "the run had not ended 8 s after it started (%s)" % target.ended)


class TheMonitorWithAllCoresBusy(UsersClipboard, unittest.TestCase):
    """The monitor that honours the mark late, its own work made slow by every core kept busy. It keeps the
    whole machine busy on purpose, so it runs alone (its name says so to CTest)."""

    def test_a_monitor_that_honours_the_mark_late_never_costs_the_users_copy_with_all_cores_busy(self):
        # As the same monitor's case above, as long as all cores busy make its own work take.
        before = self.users_clipboard()
        with winetools.all_cores_busy(seconds=180):
            for run in range(12):
                with self.subTest(run=run, load="all cores busy"):
                    target = winetools.run_editor("ghbdtn", '"%s" 2' % CONVERTER, user_clipboard="rich",
                                                  monitor="honour")
                    self.assertEqual((target.edit, target.code), ("привет", 0), winetools.clipboard_story(target))
                    self.assert_the_users_clipboard_came_back(target, before)


class AnotherProgramsOwnerlessCopyAllCoresBusy(OwnerlessCopies, unittest.TestCase):
    """The copies that leave the clipboard with no owner, every core kept busy: the moments of the run spread
    out beside the other program's. It keeps the whole machine busy on purpose, so it runs alone."""

    def test_an_ownerless_copy_is_never_taken_for_the_applications_with_all_cores_busy(self):
        with winetools.all_cores_busy(seconds=540):
            self.check_that_an_ownerless_copy_is_never_taken_for_the_applications()


if __name__ == "__main__":
    unittest.main(verbosity=2)
