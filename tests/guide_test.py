#!/usr/bin/env python3
"""What the users' guides say, held to what the programs do: every example goes through the filter and comes
out as shown, the installer's messages are quoted as it shows them, the version is the one version.h names,
and the README's part for users stays short.

The examples are machine-readable. In README.md (before "## Building and testing") and docs/details.md, a
table whose header is «| key | selected | becomes |» holds examples of a selection, converted whole, and one
whose header is «| key | typed, nothing selected | becomes |» examples of a press with nothing selected (the
filter's --last); the key cell starts with «Pause» (the case) or «Scroll Lock» (the layout), and the text is
the first «…» of each cell. In installer/readme.txt an example is a line «Pause: «in» → «out»» or «Scroll
Lock: «in» → «out»», under the heading «Только что набранные слова» for a press with nothing selected, and
under any other heading for a selection. Any other «…» → «…» in these texts is an example that no test would
read, and fails.
"""
import os
import re
import subprocess
import sys
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
FILTER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(ROOT, "dist", "host", "textconv")

QUOTED = re.compile(r"«([^«»]*)»")
ARROW = re.compile(r"«[^«»]*»\s*→\s*«[^«»]*»")
README_LINE = re.compile(r"^\s*(Pause|Scroll Lock): «([^«»]*)» → «([^«»]*)»")
MODES = {"selected": [], "typed, nothing selected": ["--last"]}
WORDS_JUST_TYPED = "Только что набранные слова"
USER_PART_WORDS = 1000


def read(*path):
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


def user_part():
    readme = read("README.md")
    end = readme.find("\n## Building and testing")
    assert end > 0, "the README has no «## Building and testing»"
    return readme[:end + 1]


def key_conversion(cell):
    for key, conversion in (("Pause", "case"), ("Scroll Lock", "layout")):
        if cell.startswith(key):
            return conversion
    raise AssertionError("a key cell names neither Pause nor Scroll Lock: %r" % cell)


def table_examples(text, source):
    """(source line, arguments, input, output) of every row of the example tables."""
    examples, mode = [], None
    for number, line in enumerate(text.split("\n"), 1):
        if not line.startswith("|"):
            mode = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 3 and cells[0] == "key" and cells[2] == "becomes" and cells[1] in MODES:
            mode = MODES[cells[1]]
        elif mode is not None and not set(line) <= set("|- "):
            inputs, outputs = QUOTED.findall(cells[1]), QUOTED.findall(cells[2])
            assert inputs and outputs, "%s:%d: a row without «…» in both text cells" % (source, number)
            examples.append(("%s:%d" % (source, number), [key_conversion(cells[0])] + mode, inputs[0], outputs[0]))
    return examples


def readme_txt_examples(text):
    examples, mode = [], []
    for number, line in enumerate(text.split("\n"), 1):
        if line and not line[0].isspace():  # a heading
            mode = ["--last"] if line.startswith(WORDS_JUST_TYPED) else []
        found = README_LINE.match(line)
        if found:
            key, text_in, text_out = found.groups()
            examples.append(("readme.txt:%d" % number, [key_conversion(key)] + mode, text_in, text_out))
    return examples


def convert(arguments, text):
    result = subprocess.run([FILTER] + arguments, input=(text + "\n").encode(), capture_output=True)
    assert result.returncode == 0, result.stderr
    return result.stdout.decode()[:-1]


def installer_messages():
    """The installer's messages by name, their literals joined as the compiler joins them."""
    source = read("installer", "install.cpp")
    messages = {}
    for name, literals in re.findall(r"const char16_t (\w+)\[\] =\s*((?:u\"(?:[^\"\\]|\\.)*\"\s*)+);", source):
        text = "".join(re.findall(r"u\"((?:[^\"\\]|\\.)*)\"", literals))
        messages[name] = text.replace("\\\\", "\\").replace("\\n", "\n")
    return messages


def spaced(text):
    return " ".join(text.split())


class Examples(unittest.TestCase):
    def check(self, examples):
        self.assertTrue(examples)
        for where, arguments, text_in, text_out in examples:
            with self.subTest(where, arguments=arguments, text=text_in):
                self.assertEqual(convert(arguments, text_in), text_out)

    def test_the_readmes_tables(self):
        examples = table_examples(user_part(), "README.md")
        self.assertTrue(any("--last" in arguments for _, arguments, _, _ in examples))
        self.assertTrue(any("--last" not in arguments for _, arguments, _, _ in examples))
        self.check(examples)

    def test_the_details_tables(self):
        self.check(table_examples(read("docs", "details.md"), "docs/details.md"))

    def test_the_russian_readmes_lines(self):
        examples = readme_txt_examples(read("installer", "readme.txt"))
        self.assertTrue(any("--last" in arguments for _, arguments, _, _ in examples))
        self.assertTrue(any("--last" not in arguments for _, arguments, _, _ in examples))
        self.check(examples)

    def test_no_example_is_left_unread(self):
        # An arrow between two quotes is an example; each must be one of the forms the tests above read.
        for name, text in (("README.md", user_part()), ("docs/details.md", read("docs", "details.md")),
                           ("readme.txt", read("installer", "readme.txt"))):
            for number, line in enumerate(text.split("\n"), 1):
                if ARROW.search(line):
                    with self.subTest(name, line=number):
                        self.assertTrue(name == "readme.txt" and README_LINE.match(line), line)

    def test_a_wrong_example_fails(self):
        # The reader itself: a row that says the wrong thing is caught, not skipped.
        table = "| key | typed, nothing selected | becomes |\n|---|---|---|\n| Scroll Lock | «ghbdtn vbh» | «ghbdtn мир» |\n"
        (where, arguments, text_in, text_out), = table_examples(table, "t")
        self.assertEqual(arguments, ["layout", "--last"])
        self.assertNotEqual(convert(arguments, text_in), text_out)
        lines = "Клавиши\n  Pause: «hELLO» → «Hello»\n" + WORDS_JUST_TYPED + "\n  Pause: «say hELLO» → «say Hello»\n"
        self.assertEqual([arguments for _, arguments, _, _ in readme_txt_examples(lines)], [["case"], ["case", "--last"]])


class Messages(unittest.TestCase):
    def test_the_installers_messages_are_quoted_as_it_shows_them(self):
        messages = installer_messages()
        for name in ("InstalledMessage", "UninstalledMessage", "FolderKeptMessage", "UninstallLeftMessage"):
            self.assertIn(name, messages)
        for doc in (("installer", "readme.txt"), ("docs", "details.md")):
            text = spaced(read(*doc))
            for name in ("InstalledMessage", "UninstalledMessage", "FolderKeptMessage"):
                with self.subTest(os.path.join(*doc), message=name):
                    self.assertIn(spaced(messages[name]), text)
        # The README quotes the first words the user sees.
        self.assertIn("It says «Готово!».", user_part())
        self.assertTrue(messages["InstalledMessage"].startswith("Готово! "))


class Version(unittest.TestCase):
    def test_the_guides_and_changes_name_the_version_of_version_h(self):
        version = re.search(r'TESSAROVIN_VERSION_STRING "([0-9.]+)"', read("version.h")).group(1)
        self.assertIn("This is version %s;" % version, user_part())
        self.assertIn("Это версия %s;" % version, read("installer", "readme.txt"))
        # CHANGES lists the newest version first, each version a line of its own.
        versions = re.findall(r"^(\d+\.\d+\.\d+)$", read("CHANGES"), re.M)
        self.assertEqual(versions[0], version)
        self.assertEqual(versions, sorted(versions, key=lambda v: [int(p) for p in v.split(".")], reverse=True))


class Length(unittest.TestCase):
    def test_the_readmes_part_for_users_reads_in_three_minutes(self):
        # Counted as wc -w counts, code and picture lines included.
        words = len(user_part().split())
        self.assertLessEqual(words, USER_PART_WORDS, "move detail into docs/details.md")


if __name__ == "__main__":
    unittest.main()
