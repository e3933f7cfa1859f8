#!/usr/bin/env python3
"""The shipped 32-bit programs, read as files: machine, subsystem, imports, resources."""
import os
import re
import struct
import sys
import unittest
import zipfile

DIST = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "dist")
SOURCES = os.path.join(os.path.dirname(__file__), "..")

# The system's known DLLs, which no file beside a program can stand in for; the
# programs import nothing else (nothing of the MinGW runtime either).
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "gdi32.dll", "ole32.dll", "oleaut32.dll",
               "shell32.dll", "msvcrt.dll", "shlwapi.dll"}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        assert d[:2] == b"MZ"
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        assert d[pe:pe + 4] == b"PE\0\0"
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", d, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", d, optional)[0]
        self.subsystem = struct.unpack_from("<H", d, optional + 68)[0]
        directories = optional + (96 if self.magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", d, directories + 8 * i) for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, rsize, raw = struct.unpack_from("<8sIIII", d, table + 40 * i)
            self.sections.append((va, max(vsize, rsize), raw))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("rva %x outside every section" % rva)

    def cstring(self, rva):
        o = self.offset(rva)
        return self.data[o:self.data.index(b"\0", o)].decode("ascii")

    def imports(self):
        return list(self.imported_functions())

    def imported_functions(self):
        """{dll: [function names]}, in the order of the import table."""
        rva = self.directories[1][0]
        result = {}
        while True:
            entry = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if entry == (0, 0, 0, 0, 0):
                return result
            functions = result.setdefault(self.cstring(entry[3]), [])
            thunk = entry[0] or entry[4]
            while True:
                value = struct.unpack_from("<I", self.data, self.offset(thunk))[0]
                if not value:
                    break
                if not value & 0x80000000:  # by name, not by ordinal
                    functions.append(self.cstring(value + 2))
                thunk += 4
            rva += 20

    def resources(self):
        """{type: {name or id: [data bytes per language]}}"""
        base = self.directories[2][0]
        if not base:
            return {}

        def entries(rva):
            o = self.offset(rva)
            named, numbered = struct.unpack_from("<HH", self.data, o + 12)
            for i in range(named + numbered):
                key, value = struct.unpack_from("<II", self.data, o + 16 + 8 * i)
                if key & 0x80000000:
                    s = self.offset(base + (key & 0x7FFFFFFF))
                    length = struct.unpack_from("<H", self.data, s)[0]
                    key = self.data[s + 2:s + 2 + 2 * length].decode("utf-16-le")
                yield key, value

        result = {}
        for rtype, names in entries(base):
            for name, languages in entries(base + (names & 0x7FFFFFFF)):
                for _, leaf in entries(base + (languages & 0x7FFFFFFF)):
                    rva, size = struct.unpack_from("<II", self.data, self.offset(base + leaf))
                    o = self.offset(rva)
                    result.setdefault(rtype, {}).setdefault(name, []).append(self.data[o:o + size])
        return result


class ShippedPrograms(unittest.TestCase):
    def program(self, name):
        path = os.path.join(DIST, "win32", name)
        self.assertTrue(os.path.exists(path), path + " is missing: run scripts/build")
        return PeFile(path)

    def test_both_are_32_bit_gui_programs_importing_only_system_dlls(self):
        for name in ("Tessarovin.exe", "quarvelimon.exe"):
            with self.subTest(name):
                pe = self.program(name)
                self.assertEqual(pe.machine, 0x14C)  # i386
                self.assertEqual(pe.magic, 0x10B)  # PE32
                self.assertEqual(pe.subsystem, 2)  # Windows GUI
                imports = [dll.lower() for dll in pe.imports()]
                self.assertTrue(imports)
                self.assertEqual(sorted(set(imports) - SYSTEM_DLLS), [], imports)
                resources = pe.resources()
                self.assertIn(RT_MANIFEST, resources)
                self.assertIn(b'level="asInvoker"', resources[RT_MANIFEST][1][0])
                self.assertIn(RT_VERSION, resources)
                self.assertLess(os.path.getsize(os.path.join(DIST, "win32", name)), 256 * 1024)

    def test_both_stay_tiny(self):
        # The converter starts afresh at every key press: as small and quick to load as a Win32 program can be.
        for name, ceiling in (("Tessarovin.exe", 56 * 1024), ("quarvelimon.exe", 48 * 1024)):
            with self.subTest(name):
                size = os.path.getsize(os.path.join(DIST, "win32", name))
                self.assertLessEqual(size, ceiling, "%s is %d bytes, over its ceiling of %d" % (name, size, ceiling))

    def test_the_guide_gives_the_sizes_the_build_makes(self):
        # Rounded up to whole KiB, as the README's Builds section states them.
        with open(os.path.join(os.path.dirname(__file__), "..", "README.md"), encoding="utf-8") as f:
            found = re.search(r"the converter is (\d+) KiB, the installer (\d+) KiB", f.read())
        self.assertIsNotNone(found, "the README no longer states the sizes")
        for name, stated in (("Tessarovin.exe", found.group(1)), ("quarvelimon.exe", found.group(2))):
            size = os.path.getsize(os.path.join(DIST, "win32", name))
            self.assertEqual(int(stated), (size + 1023) // 1024, "%s is %d bytes" % (name, size))

    def test_converter_carries_mainicon_one_32x32_16_colour_image(self):
        resources = self.program("Tessarovin.exe").resources()
        self.assertIn("MAINICON", resources.get(RT_GROUP_ICON, {}))
        group = resources[RT_GROUP_ICON]["MAINICON"][0]
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((kind, count), (1, 1))
        width, height, colours, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual((width, height, colours, bits), (32, 32, 16, 4))
        image = resources[RT_ICON][icon_id][0]
        self.assertEqual(struct.unpack_from("<Iii", image, 0), (40, 32, 64))  # a 32x32 bitmap with its mask

    def test_installer_restricts_the_library_search(self):
        pe = self.program("quarvelimon.exe")
        kernel32 = next(functions for dll, functions in pe.imported_functions().items() if dll.lower() == "kernel32.dll")
        self.assertIn("SetDllDirectoryW", kernel32)
        # Imported, or looked up by name, so that a system without it still starts the installer.
        self.assertTrue("SetDefaultDllDirectories" in kernel32 or
                        ("GetProcAddress" in kernel32 and b"\0SetDefaultDllDirectories\0" in pe.data))

    def test_release_holds_both_programs_and_a_readme_any_notepad_reads(self):
        with zipfile.ZipFile(os.path.join(DIST, "Tessarovin-win32.zip")) as release:
            self.assertEqual(release.namelist(), ["Tessarovin.exe", "quarvelimon.exe", "readme.txt", "CHANGES.txt",
                                                  "LICENSE.txt"])
            for name in ("Tessarovin.exe", "quarvelimon.exe"):
                with open(os.path.join(DIST, "win32", name), "rb") as f:
                    self.assertEqual(release.read(name), f.read(), name)
            readme = release.read("readme.txt")
        self.assertTrue(readme.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        text = readme[3:].decode("utf-8")
        self.assertIn("Установка", text)
        lines = text.split("\n")
        self.assertEqual(lines[-1], "")
        self.assertTrue(all(line.endswith("\r") for line in lines[:-1]), "a line without CR LF")

    def test_both_carry_the_version_that_version_h_names(self):
        with open(os.path.join(SOURCES, "version.h"), encoding="utf-8") as f:
            version = re.search(r'TESSAROVIN_VERSION_STRING "(\d+)\.(\d+)\.(\d+)"', f.read()).groups()
        major, minor, patch = (int(part) for part in version)
        for name in ("Tessarovin.exe", "quarvelimon.exe"):
            with self.subTest(name):
                resources = self.program(name).resources()
                info = resources[RT_VERSION][1][0]
                fixed = info.index(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO
                file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", info, fixed + 8)
                self.assertEqual((file_ms, file_ls), (major << 16 | minor, patch << 16))
                self.assertEqual((product_ms, product_ls), (major << 16 | minor, patch << 16))
                text = ".".join(version)
                for key in ("FileVersion", "ProductVersion"):
                    self.assertIn((key + "\0").encode("utf-16-le"), info)
                    self.assertEqual(len(re.findall(re.escape(text.encode("utf-16-le")) + b"\0\0", info)), 2, info)
                manifest = resources[RT_MANIFEST][1][0].decode("utf-8")
                self.assertIn('version="%s.0"' % text, manifest)

    def test_the_zips_texts_are_the_sources_with_cr_lf(self):
        # The read-me and the list of changes with a byte-order mark as well; the licence is ASCII.
        utf8 = b"\xef\xbb\xbf"
        for shipped_name, source_name, mark in (("readme.txt", os.path.join("installer", "readme.txt"), utf8),
                                                ("CHANGES.txt", "CHANGES", utf8), ("LICENSE.txt", "LICENSE", b"")):
            with self.subTest(shipped_name):
                with zipfile.ZipFile(os.path.join(DIST, "Tessarovin-win32.zip")) as release:
                    shipped = release.read(shipped_name)
                with open(os.path.join(SOURCES, source_name), "rb") as f:
                    source = f.read()
                self.assertNotIn(b"\r", source, source_name + " is kept with LF line ends")
                self.assertEqual(shipped, mark + source.replace(b"\n", b"\r\n"),
                                 "the zip's %s is not %s: run scripts/build" % (shipped_name, source_name))

    def test_installer_carries_no_icon(self):
        resources = self.program("quarvelimon.exe").resources()
        self.assertNotIn(RT_ICON, resources)
        self.assertNotIn(RT_GROUP_ICON, resources)


if __name__ == "__main__":
    unittest.main()
