#!/usr/bin/env python3
"""The real installer under Wine: files, link files read by lnkinfo, message boxes, uninstall."""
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
SETUP = "C:\\setup\\"
INSTALLED = "C:\\Tessarovin\\Tessarovin.exe"
INSTALLED_MESSAGE = ("Готово! Позвольте напомнить, что Break - смена регистра, Sroll Lock - смена раскладки. "
                     "Возможно, требуется перезагрузить компьютер. Удачной работы!")
UNINSTALLED_MESSAGE = "Программа Tessarovin успешно удалена с Вашего комьютера."


def start_menu():
    out = wine("reg", "query", SHELL_FOLDERS, "/v", "Start Menu").stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        parts = line.strip().split("    ")
        if parts[0] == "Start Menu" and len(parts) >= 3 and parts[1] in ("REG_SZ", "REG_EXPAND_SZ"):
            return parts[-1]
    return None


def link_fields(path):
    """Target, working folder, description and arguments as lnkinfo reads them; hotkey and show command from the header."""
    out = subprocess.run(["lnkinfo", "-c", "windows-1251", path], capture_output=True, check=True).stdout.decode()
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
        cls.start_menu = start_menu()
        assert cls.start_menu, "the prefix names no Start Menu folder"
        cls.case_link = unix(cls.start_menu + "\\Регистр.lnk")
        cls.layout_link = unix(cls.start_menu + "\\Раскладка.lnk")

    def setUp(self):
        shutil.rmtree(unix("C:\\Tessarovin"), ignore_errors=True)
        shutil.rmtree(unix(SETUP), ignore_errors=True)
        for link in (self.case_link, self.layout_link):
            if os.path.exists(link):
                os.remove(link)
        os.makedirs(unix(SETUP))
        for name in ("quarvelimon.exe", "Tessarovin.exe"):
            shutil.copy(os.path.join(winetools.DIST, "win64", name), unix(SETUP + name))

    def tearDown(self):
        wine("reg", "add", SHELL_FOLDERS, "/v", "Start Menu", "/t", "REG_SZ", "/d", self.start_menu, "/f")

    def run_installer(self, name="quarvelimon.exe", argument=None):
        line = '"%s%s"' % (SETUP, name) + ("" if argument is None else " " + argument)
        boxes, code = winetools.answer_boxes(line, cwd=SETUP)
        self.assertEqual(len(boxes), 1, boxes)
        return boxes[0], code

    def assertNothingInstalled(self, installer="quarvelimon.exe"):
        self.assertFalse(os.path.exists(unix("C:\\Tessarovin")))
        self.assertFalse(os.path.exists(self.case_link))
        self.assertFalse(os.path.exists(self.layout_link))
        self.assertFalse(os.path.exists(unix(SETUP + "uninstall.lnk")))
        self.assertTrue(os.path.exists(unix(SETUP + installer)))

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
        wine("reg", "add", SHELL_FOLDERS, "/v", "Start Menu", "/t", "REG_EXPAND_SZ", "/d", folder, "/f")
        stale = unix(folder + "\\Регистр.lnk")
        with open(stale, "wb") as f:
            f.write(b"not a shortcut")
        box, code = self.run_installer()
        self.assertEqual((box["text"], code), (INSTALLED_MESSAGE, 0))
        self.assertEqual(link_fields(stale)["arguments"], "1")
        self.assertEqual(link_fields(unix(folder + "\\Раскладка.lnk"))["hotkey"], 0x91)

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
