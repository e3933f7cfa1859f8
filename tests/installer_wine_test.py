#!/usr/bin/env python3
"""The real installer under Wine: files, link files read by lnkinfo, message boxes, uninstall.

Runs in whichever prefix it is given: Russian (code page 1251) or English (1252).
"""
import filecmp
import os
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import winetools  # noqa: E402
from winetools import unix, wine  # noqa: E402

winetools.ensure_wine()

SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
# Where the shell keeps the folder for itself; it rewrites "Shell Folders" from here.
USER_SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
SETUP = "C:\\setup\\"
INSTALLED = "C:\\Tessarovin\\Tessarovin.exe"
INSTALLED_MESSAGE = ("Готово! Позвольте напомнить, что Break - смена регистра, Sroll Lock - смена раскладки. "
                     "Возможно, требуется перезагрузить компьютер. Удачной работы!")
UNINSTALLED_MESSAGE = "Программа Tessarovin успешно удалена с Вашего комьютера."
# The prefix's ANSI code page, which is what Wine's link writer stores a target path in: as lnkinfo and
# as Python name it.
CODE_PAGE, CODEC = {"ru_RU.UTF-8": ("windows-1251", "cp1251"), "en_US.UTF-8": ("windows-1252", "cp1252"),
                    "zh_CN.UTF-8": ("windows-936", "cp936")}[os.environ["LC_ALL"]]


def spells(path):
    """Whether the prefix's code page has every character of `path`."""
    try:
        path.encode(CODEC)
        return True
    except UnicodeEncodeError:
        return False


def write_link(path, target, arguments=""):
    """A link file as another program's installer, or an earlier one of ours, writes it."""
    done = wine(winetools.HELPER, "link", "path=" + path, "target=" + target, "args=" + arguments)
    assert done.returncode == 0, "the helper could not write " + path


def start_menu(key=SHELL_FOLDERS):
    """The "Start Menu" value of that key, and its type."""
    out = wine("reg", "query", key, "/v", "Start Menu").stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        parts = line.strip().split("    ")
        if parts[0] == "Start Menu" and len(parts) >= 3 and parts[1] in ("REG_SZ", "REG_EXPAND_SZ"):
            return parts[-1], parts[1]
    return None, None


def link_fields(path):
    """Target, working folder, description and arguments as lnkinfo reads them; hotkey and show command from the header."""
    out = subprocess.run(["lnkinfo", "-c", CODE_PAGE, path], capture_output=True, check=True).stdout.decode()
    fields = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields.setdefault(key.strip(), value.strip())
    with open(path, "rb") as f:
        header = f.read(0x4C)
    return {
        "target": fields.get("Local path"),
        "folder": fields.get("Working directory"),
        "description": fields.get("Description"),
        "arguments": fields.get("Command line arguments"),
        "show": struct.unpack_from("<I", header, 0x3C)[0],
        "hotkey": struct.unpack_from("<H", header, 0x40)[0],
    }


class InstallerUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_menu, _ = start_menu()
        cls.user_start_menu = start_menu(USER_SHELL_FOLDERS)
        assert cls.start_menu and cls.user_start_menu[0], "the prefix names no Start Menu folder"
        cls.case_link = unix(cls.start_menu + "\\Регистр.lnk")
        cls.layout_link = unix(cls.start_menu + "\\Раскладка.lnk")

    def setUp(self):
        shutil.rmtree(unix("C:\\Tessarovin"), ignore_errors=True)
        for link in (self.case_link, self.layout_link):
            if os.path.exists(link):
                os.remove(link)
        self.use_setup_folder(SETUP)

    def use_setup_folder(self, folder):
        """Puts both programs into `folder`, from where run_installer starts them."""
        self.setup = folder
        shutil.rmtree(unix(folder), ignore_errors=True)
        self.addCleanup(shutil.rmtree, unix(folder), True)
        os.makedirs(unix(folder))
        for name in ("quarvelimon.exe", "Tessarovin.exe"):
            shutil.copy(os.path.join(winetools.PROGRAMS, name), unix(folder + name))

    def tearDown(self):
        # The next case must find the values as the prefix had them: a restore that failed says so here.
        value, kind = self.user_start_menu
        for key, restored, restored_kind in ((SHELL_FOLDERS, self.start_menu, "REG_SZ"), (USER_SHELL_FOLDERS, value, kind)):
            done = wine("reg", "add", key, "/v", "Start Menu", "/t", restored_kind, "/d", restored, "/f")
            self.assertEqual(done.returncode, 0, "reg add failed: %s %s" % (done.stdout, done.stderr))
            self.assertEqual(start_menu(key), (restored, restored_kind), "the value was not restored")

    def run_installer(self, name="quarvelimon.exe", argument=None):
        line = '"%s%s"' % (self.setup, name) + ("" if argument is None else " " + argument)
        boxes, code = winetools.answer_boxes(line, cwd=self.setup)
        self.assertEqual(len(boxes), 1, boxes)
        return boxes[0], code

    def assertNothingInstalled(self, installer="quarvelimon.exe"):
        self.assertFalse(os.path.exists(unix("C:\\Tessarovin")))
        self.assertFalse(os.path.exists(self.case_link))
        self.assertFalse(os.path.exists(self.layout_link))
        self.assertFalse(os.path.exists(unix(self.setup + "uninstall.lnk")))
        self.assertTrue(os.path.exists(unix(self.setup + installer)))

    def test_install_second_install_uninstall_and_again(self):
        box, code = self.run_installer()
        self.assertEqual(code, 0)
        self.assertEqual(box["caption"], "quarvelimon")
        self.assertEqual(box["text"], INSTALLED_MESSAGE)
        self.assertFalse(box["icon"])
        self.assertEqual(len(box["buttons"].split(",")), 1)
        self.assertTrue(filecmp.cmp(unix(INSTALLED), unix(SETUP + "Tessarovin.exe"), shallow=False))
        expected = {
            self.case_link: {"target": INSTALLED, "folder": "C:\\Tessarovin\\",
                             "description": "смена регистра напечатанного текста", "arguments": "1",
                             "hotkey": 0x13, "show": 9},
            self.layout_link: {"target": INSTALLED, "folder": "C:\\Tessarovin\\",
                               "description": "смена раскладки напечатанного текста", "arguments": "2",
                               "hotkey": 0x91, "show": 9},
            unix(SETUP + "uninstall.lnk"): {"target": SETUP + "quarvelimon.exe", "folder": SETUP,
                                            "description": "Удаление Tessarovin", "arguments": "1",
                                            "hotkey": 0, "show": 9},
        }
        for link, fields in expected.items():
            with self.subTest(link=link):
                self.assertEqual(link_fields(link), fields)

        # A second install finds the folder, says so and changes nothing.
        before = {path: os.stat(path).st_mtime_ns for path in list(expected) + [unix(INSTALLED)]}
        box, code = self.run_installer()
        self.assertEqual(code, 1)
        self.assertIn("C:\\Tessarovin", box["text"])
        self.assertTrue(box["icon"])
        self.assertEqual({path: os.stat(path).st_mtime_ns for path in before}, before)

        # Any argument uninstalls.
        box, code = self.run_installer(argument="x")
        self.assertEqual((box["caption"], box["text"], box["icon"], code), ("quarvelimon", UNINSTALLED_MESSAGE, False, 0))
        self.assertNothingInstalled()

        # Nothing left to remove: still the same message.
        box, code = self.run_installer(argument="1")
        self.assertEqual((box["text"], code), (UNINSTALLED_MESSAGE, 0))

    def test_an_uninstall_that_keeps_the_users_files_then_an_install_each_say_so(self):
        # The user put a file of their own into the install folder: the uninstall removes ours and keeps the
        # folder, and says so; an install then finds the folder without the converter, says that, and what to do.
        _, code = self.run_installer()
        self.assertEqual(code, 0)
        with open(unix("C:\\Tessarovin\\notes.txt"), "w") as f:
            f.write("mine")
        box, code = self.run_installer(argument="1")
        self.assertEqual((box["text"], box["icon"], code),
                         (UNINSTALLED_MESSAGE + "\n\nПапка C:\\Tessarovin оставлена: в ней есть ваши файлы.", False, 0))
        self.assertEqual(os.listdir(unix("C:\\Tessarovin")), ["notes.txt"])
        self.assertFalse(os.path.exists(self.case_link))
        box, code = self.run_installer()
        self.assertEqual(code, 1)
        self.assertTrue(box["text"].startswith("Папка C:\\Tessarovin уже есть, но Tessarovin в ней нет, ничего не изменено."),
                        box["text"])
        self.assertIn("удалите её", box["text"])
        self.assertEqual(os.listdir(unix("C:\\Tessarovin")), ["notes.txt"])
        self.assertFalse(os.path.exists(self.case_link))

    def test_the_shortcuts_start_the_converter_as_the_shell_would(self):
        _, code = self.run_installer()
        self.assertEqual(code, 0)
        for link, text, expected in ((self.case_link, "Hello", "hELLO"), (self.layout_link, "ghbdtn", "привет")):
            with self.subTest(link=link):
                fields = link_fields(link)
                line = '"%s" %s' % (fields["target"], fields["arguments"])
                edited, _, _, code, _ = winetools.run_target(text, line, cwd=fields["folder"])
                self.assertEqual((edited, code), (expected, 0))

    def test_converter_missing_from_the_current_folder(self):
        os.remove(unix(SETUP + "Tessarovin.exe"))
        box, code = self.run_installer()
        self.assertEqual(code, 1)
        self.assertIn("Tessarovin.exe", box["text"])
        self.assertNotIn("Готово", box["text"])
        self.assertTrue(box["icon"])
        self.assertNothingInstalled()

    def test_start_menu_value_of_a_wrong_type(self):
        wine("reg", "add", SHELL_FOLDERS, "/v", "Start Menu", "/t", "REG_DWORD", "/d", "7", "/f")
        box, code = self.run_installer()
        self.assertEqual(code, 1)
        self.assertEqual(box["caption"], "Application Error")
        self.assertRegex(box["text"], r"^Exception ERegistryException in module quarvelimon\.exe at [0-9A-F]{8,16}\.\n"
                                      r"Invalid data type for 'Start Menu'\.$")
        self.assertTrue(box["icon"])
        self.assertNothingInstalled()

    def test_start_menu_value_is_used_unexpanded_and_old_shortcuts_are_replaced(self):
        folder = SETUP + "%TEMP%"  # a folder with that very name, not the temporary folder
        os.makedirs(unix(folder))
        # One of ours, left by an earlier install.
        stale = unix(folder + "\\Регистр.lnk")
        write_link(folder + "\\Регистр.lnk", INSTALLED, "old")
        self.assertEqual(link_fields(stale)["arguments"], "old")
        wine("reg", "add", SHELL_FOLDERS, "/v", "Start Menu", "/t", "REG_EXPAND_SZ", "/d", folder, "/f")
        box, code = self.run_installer()
        self.assertEqual((box["text"], code), (INSTALLED_MESSAGE, 0))
        # Where the links went instead, and what the value says now, should they not be there.
        where = "Start Menu now %r; in the folder: %s; in the prefix's own: %s" % (
            start_menu(), sorted(os.listdir(unix(folder))), sorted(os.listdir(unix(self.start_menu))))
        self.assertEqual(link_fields(stale)["arguments"], "1", where)
        self.assertEqual(link_fields(unix(folder + "\\Раскладка.lnk"))["hotkey"], 0x91, where)

    def test_renamed_installer(self):
        name = "quarvelimon (1).exe"
        os.rename(unix(SETUP + "quarvelimon.exe"), unix(SETUP + name))
        box, code = self.run_installer(name)
        self.assertEqual((box["caption"], box["text"], code), ("quarvelimon (1)", INSTALLED_MESSAGE, 0))
        fields = link_fields(unix(SETUP + "uninstall.lnk"))
        self.assertEqual((fields["target"], fields["folder"], fields["arguments"]), (SETUP + name, SETUP, "1"))
        box, code = self.run_installer(name, argument="1")
        self.assertEqual((box["text"], code), (UNINSTALLED_MESSAGE, 0))
        self.assertNothingInstalled(name)

    def test_install_folder_is_not_open_to_other_users(self):
        _, code = self.run_installer()
        self.assertEqual(code, 0)
        scratch = winetools.Scratch()
        try:
            out = scratch.file("sd")
            wine(winetools.HELPER, "security", "path=C:\\Tessarovin", "out=" + winetools.win(out))
            descriptor = scratch.read("sd").decode()
        finally:
            scratch.remove()
        # Wine keeps only what the Unix mode can hold: owner and SYSTEM, nobody else.
        self.assertTrue(descriptor.startswith("D:"), descriptor)
        for everyone in (";;;WD)", ";;;AU)", ";;;S-1-1-0)", ";;;S-1-5-11)"):
            self.assertNotIn(everyone, descriptor)
        self.assertEqual(os.stat(unix("C:\\Tessarovin")).st_mode & 0o022, 0, "group or others may write")


    def test_started_from_folders_named_outside_ascii(self):
        # A Downloads folder under a Cyrillic user name, and one with characters no
        # ANSI code page of these machines has.
        for folder in ("C:\\Загрузки\\", "C:\\下载 ✓\\"):
            with self.subTest(folder=folder):
                self.use_setup_folder(folder)
                box, code = self.run_installer()
                self.assertEqual((box["caption"], box["text"], code), ("quarvelimon", INSTALLED_MESSAGE, 0))
                self.assertTrue(filecmp.cmp(unix(INSTALLED), unix(folder + "Tessarovin.exe"), shallow=False))
                fields = link_fields(unix(folder + "uninstall.lnk"))
                self.assertEqual({key: fields[key] for key in ("folder", "description", "arguments", "hotkey", "show")},
                                 {"folder": folder, "description": "Удаление Tessarovin", "arguments": "1",
                                  "hotkey": 0, "show": 9})
                # Wine's link writer stores the target in the prefix's code page: it
                # reads back only where that code page can spell it.
                if spells(folder):
                    self.assertEqual(fields["target"], folder + "quarvelimon.exe")
                self.assertEqual(link_fields(self.case_link)["target"], INSTALLED)
                box, code = self.run_installer(argument="1")
                self.assertEqual((box["text"], code), (UNINSTALLED_MESSAGE, 0))
                self.assertNothingInstalled()

    def test_start_menu_outside_the_code_page(self):
        folder = "C:\\users\\Δημήτρης ✓\\Start Menu"
        os.makedirs(unix(folder))
        self.addCleanup(shutil.rmtree, unix("C:\\users\\Δημήτρης ✓"), True)
        # Where a profile under such a user name has its Start Menu: both keys name it.
        for key in (SHELL_FOLDERS, USER_SHELL_FOLDERS):
            wine("reg", "add", key, "/v", "Start Menu", "/t", "REG_SZ", "/d", folder, "/f")
        box, code = self.run_installer()
        self.assertEqual((box["text"], code), (INSTALLED_MESSAGE, 0))
        for name, arguments, hotkey in (("Регистр.lnk", "1", 0x13), ("Раскладка.lnk", "2", 0x91)):
            fields = link_fields(unix(folder + "\\" + name))
            self.assertEqual((fields["target"], fields["folder"], fields["arguments"], fields["hotkey"], fields["show"]),
                             (INSTALLED, "C:\\Tessarovin\\", arguments, hotkey, 9))
        box, code = self.run_installer(argument="1")
        self.assertEqual((box["text"], code), (UNINSTALLED_MESSAGE, 0))
        self.assertEqual(os.listdir(unix(folder)), [])

    def test_uninstall_removes_the_shortcuts_an_ansi_installer_left(self):
        # An installer that spoke only the ANSI code page named them with the
        # Windows-1251 bytes, which this prefix reads through its own code page.
        # A code page that cannot read those bytes (a double-byte one) never had such files.
        legacy = []
        for name in ("Регистр.lnk", "Раскладка.lnk"):
            try:
                legacy.append(self.start_menu + "\\" + name.encode("cp1251").decode(CODEC))
            except UnicodeDecodeError:
                pass
        other = unix(self.start_menu + "\\Other.lnk")
        for path in legacy:
            write_link(path, INSTALLED, "1")
        with open(other, "wb") as f:
            f.write(b"an old shortcut")
        self.addCleanup(lambda: os.path.exists(other) and os.remove(other))
        box, code = self.run_installer(argument="1")
        self.assertEqual((box["text"], code), (UNINSTALLED_MESSAGE, 0))
        self.assertEqual([os.path.exists(unix(path)) for path in legacy], [False] * len(legacy))
        self.assertTrue(os.path.exists(other))

    def test_another_programs_links_of_our_names_stay_as_they_were(self):
        # Another program's uninstall.lnk in the folder the installer is started
        # from, and a link of that program named like our case shortcut.
        theirs = {SETUP + "uninstall.lnk": "C:\\Other\\uninstall.exe",
                  self.start_menu + "\\Регистр.lnk": "C:\\Other\\other.exe"}
        for path, target in theirs.items():
            write_link(path, target, "--theirs")
        def still_theirs():
            files = {}
            for path in theirs:
                if os.path.exists(unix(path)):
                    with open(unix(path), "rb") as f:
                        files[path] = f.read()
            return files

        before = still_theirs()

        # Install refuses, rolled back, naming the first of them it meets.
        box, code = self.run_installer()
        self.assertEqual(code, 1)
        self.assertTrue(box["icon"])
        self.assertIn("это не ярлык Tessarovin, ничего не установлено: " + self.start_menu + "\\Регистр.lnk (ведёт к "
                      "C:\\Other\\other.exe)", box["text"])
        self.assertEqual(still_theirs(), before)
        self.assertFalse(os.path.exists(unix("C:\\Tessarovin")))
        self.assertFalse(os.path.exists(self.layout_link))
        # Uninstall takes away what is ours (here a layout shortcut) and names what it left.
        write_link(self.start_menu + "\\Раскладка.lnk", INSTALLED, "2")
        box, code = self.run_installer(argument="1")
        self.assertEqual(code, 0)
        self.assertTrue(box["text"].startswith(UNINSTALLED_MESSAGE + "\n\n"), box["text"])
        for path in theirs:
            self.assertIn(path, box["text"])
        self.assertEqual(still_theirs(), before)
        self.assertFalse(os.path.exists(self.layout_link))
        # Without the Start Menu one, the install stops at the uninstall shortcut, rolled back.
        os.remove(self.case_link)
        del before[self.start_menu + "\\Регистр.lnk"]
        box, code = self.run_installer()
        self.assertEqual(code, 1)
        self.assertIn(SETUP + "uninstall.lnk (ведёт к C:\\Other\\uninstall.exe)", box["text"])
        self.assertEqual(still_theirs(), before)
        self.assertFalse(os.path.exists(unix("C:\\Tessarovin")))
        self.assertFalse(os.path.exists(self.case_link))
        self.assertFalse(os.path.exists(self.layout_link))

    def test_missing_start_menu_value_installs_into_the_shells_start_menu(self):
        wine("reg", "delete", SHELL_FOLDERS, "/v", "Start Menu", "/f")
        box, code = self.run_installer()
        self.assertEqual((box["text"], code), (INSTALLED_MESSAGE, 0))
        # The shell's own Start Menu folder, the one the prefix's registry named before.
        self.assertEqual(link_fields(self.case_link)["hotkey"], 0x13)
        self.assertEqual(link_fields(self.layout_link)["hotkey"], 0x91)
        wine("reg", "delete", SHELL_FOLDERS, "/v", "Start Menu", "/f")
        box, code = self.run_installer(argument="1")
        self.assertEqual((box["text"], code), (UNINSTALLED_MESSAGE, 0))
        self.assertNothingInstalled()


if __name__ == "__main__":
    unittest.main(verbosity=2)
