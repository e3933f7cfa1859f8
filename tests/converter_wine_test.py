#!/usr/bin/env python3
"""The real converter under Wine, started against a real edit control that has the focus."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import winetools  # noqa: E402

winetools.ensure_wine()
CONVERTER = winetools.win(os.path.join(winetools.DIST, "win64", "Tessarovin.exe"))


def convert(text, argument, **options):
    line = '"%s"' % CONVERTER + ("" if argument is None else " " + argument)
    return winetools.run_target(text, line, **options)


class ConverterUnderWine(unittest.TestCase):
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
                # The clipboard keeps the converted text in both formats.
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
        # Alt+Esc sends the editor to the back; with no other window to take the
        # focus it may stay the foreground, so either result is sound, but never a mix.
        for argument in (None, '""'):
            with self.subTest(argument=argument):
                edited, clip_unicode, _, code, elapsed = convert("ghbdtn", argument, clipboard="before")
                self.assertEqual(code, 0)
                self.assertIn((edited, clip_unicode), [("привет", "привет"), ("ghbdtn", "before")])
                self.assertLess(elapsed, 5000)

    def test_tabs_line_ends_and_characters_outside_the_code_page_survive(self):
        text = "ghbdtn\tvbh\r\n😀 é 中 «a@b»\r\n"
        edited, clip_unicode, clip_ansi, code, _ = convert(text, "2")
        expected = "привет\tмир\r\n😀 é 中 «ф@и»\r\n"
        self.assertEqual(edited, expected)
        self.assertEqual(clip_unicode, expected)
        self.assertEqual(clip_ansi, "привет\tмир\r\n?? ? ? «ф@и»\r\n".encode("cp1251"))
        edited, _, _, _, _ = convert("Straße 😀 Ёж", "1")
        self.assertEqual(edited, "sTRAßE 😀 ёЖ")

    def test_nothing_selected_leaves_document_and_clipboard_alone(self):
        for clipboard in ("copied earlier", None):
            with self.subTest(clipboard=clipboard):
                edited, clip_unicode, _, code, _ = convert("Hello", "1", select=False, clipboard=clipboard)
                self.assertEqual(code, 0)
                self.assertEqual(edited, "Hello")
                if clipboard is not None:
                    self.assertEqual(clip_unicode, clipboard)

    def test_clipboard_held_by_another_process(self):
        # The editor's own copy may still land (Wine lets it set data unopened);
        # what counts is that the converter neither converts nor pastes.
        edited, _, _, code, elapsed = convert("Hello", "1", clipboard="theirs", hold_ms=6000)
        self.assertEqual(code, 0)
        self.assertEqual(edited, "Hello")
        self.assertLess(elapsed, 5000, "the converter gave up well before the clipboard came free")

    def test_a_1_mib_selection_converts_whole(self):
        line = "Ghbdtn vbh, 'nj ntcn! Руддщ 1234567890\r\n"
        text = line * ((1 << 20) // len(line) + 1)
        expected = ("Привет мирб это тест! Hello 1234567890\r\n") * ((1 << 20) // len(line) + 1)
        edited, clip_unicode, _, code, _ = convert(text, "2")
        self.assertEqual(code, 0)
        self.assertEqual(len(edited), len(expected))
        self.assertEqual(edited, expected)
        self.assertEqual(clip_unicode, expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
