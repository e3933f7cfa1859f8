#!/usr/bin/env python3
"""The textconv filter as a process: standard input to standard output."""
import os
import resource
import subprocess
import sys
import tempfile
import unittest

FILTER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "dist", "host", "textconv")
BLOCK = 1 << 16  # the filter's read size


def run(args, data):
    return subprocess.run([FILTER] + args, input=data, capture_output=True)


class Filter(unittest.TestCase):
    def test_conversions(self):
        cases = [
            (["layout"], "ghbdtn\n", "привет\n"),
            (["layout"], "руддщ? Ghbdtn vbh!\r\n", "hello, Привет мир!\r\n"),
            (["layout"], "a@b\tЁлка 😀 é", "ф@и\t~krf 😀 é"),
            (["case"], "Привет, World 2024! ёЁ", "пРИВЕТ, wORLD 2024! Ёё"),
            (["case"], "", ""),
        ]
        for args, text, expected in cases:
            with self.subTest(args=args, text=text):
                result = run(args, text.encode())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), expected)

    def test_last_converts_what_a_press_at_each_lines_end_would(self):
        cases = [
            (["layout", "--last"],
             "Привет, rfr ltkf\nI wrote ghbdtn vbh\r\nZ yt pyf.? xnj crfpfnm\nруддщ цщкдв\nСкачай git b gjcvjnhb\nghbdtn",
             "Привет, как дела\nI wrote привет мир\r\nЯ не знаю, что сказать\nhello world\nСкачай git и посмотри\nпривет"),
            (["case", "--last"], "say hELLO wORLD\nпРИВЕТ\r\nNASA hELLO\n\n   \nHello wORLD\n",
             "say Hello World\nПривет\r\nNASA Hello\n\n   \nHello World\n"),
            (["--last", "layout"], "hello 😀 ghbdtn  \n", "hello 😀 привет  \n"),
        ]
        for args, text, expected in cases:
            with self.subTest(args=args, text=text):
                result = run(args, text.encode())
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(), expected)
        # Windows-1251 bytes, and bytes that are not UTF-8, which stand before the run as they were.
        self.assertEqual(run(["layout", "--last", "--cp1251"], "Я ghbdtn\r\n".encode("cp1251")).stdout,
                         "Я привет\r\n".encode("cp1251"))
        self.assertEqual(run(["layout", "--last"], b"\xff\xd0 ghbdtn").stdout, b"\xff\xd0 " + "привет".encode())
        # A line longer than the look-back of 1,024 units: the word it cuts stays.
        line = "ghbdtn " * 200 + "ghbdtn"
        out = run(["layout", "--last"], line.encode()).stdout.decode()
        self.assertTrue(out.startswith("ghbdtn ghbdtn") and out.endswith("привет привет"), out[:20] + out[-20:])
        self.assertEqual(len(out), len(line))

    def test_last_reads_acronyms_capitals_and_the_other_script(self):
        # Latin acronyms and terms right before the run stay, those typed on the wrong layout go with it,
        # and a word of the other script is no part of it; in UTF-8 and in Windows-1251 alike.
        text = ("открой PDF d ,hfeptht\nнажми Ctrl b ghjdthm\nШ ыфшв ЗВА шы куфвн\nz ,sk d CIF ktnjv\n"
                "если руку gjlyznm\r\n")
        expected = ("открой PDF в браузере\nнажми Ctrl и проверь\nI said PDF is ready\nя был в США летом\n"
                    "если руку поднять\r\n")
        for args, encoding in ((["layout", "--last"], "utf-8"), (["layout", "--last", "--cp1251"], "cp1251")):
            with self.subTest(args=args):
                result = run(args, text.encode(encoding))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.decode(encoding), expected)

    def test_cp1251_bytes(self):
        data = bytes(range(256))
        result = run(["layout", "--cp1251"], data)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(len(result.stdout), 256)
        self.assertEqual(result.stdout[ord("g")], "п".encode("cp1251")[0])
        self.assertEqual(result.stdout[0xA8], ord("~"))  # Ё
        self.assertEqual(result.stdout[ord("@")], ord("@"))
        self.assertEqual(run(["--cp1251", "case"], "Привет".encode("cp1251")).stdout, "пРИВЕТ".encode("cp1251"))

    def test_sequence_cut_by_a_block_boundary(self):
        for shift in range(1, 4):
            with self.subTest(shift=shift):
                head = b"g" * (BLOCK - shift)
                text = head + "😀ЖЖж".encode() + b"g"
                result = run(["layout"], text)
                self.assertEqual(result.stdout, "п".encode() * len(head) + "😀::;".encode() + "п".encode())

    def test_invalid_utf8_is_copied_through(self):
        data = b"\xff g \xc0\xaf \xed\xa0\x80 \xd0"
        self.assertEqual(run(["layout"], data).stdout, b"\xff \xd0\xbf \xc0\xaf \xed\xa0\x80 \xd0")
        data = b"x" * (BLOCK - 1) + b"\xd0"  # a lone lead byte at the very end of a block and the input
        self.assertEqual(run(["case"], data).stdout, b"X" * (BLOCK - 1) + b"\xd0")

    def test_50_mib_in_constant_memory(self):
        line = "Ghbdtn, vbh! Руддщ 😀\n".encode()
        with tempfile.TemporaryFile() as source, tempfile.TemporaryFile() as sink:
            lines_per_chunk = 4096
            chunks = (50 << 20) // (len(line) * lines_per_chunk) + 1
            count = chunks * lines_per_chunk
            chunk = line * lines_per_chunk
            for _ in range(chunks):
                source.write(chunk)
            source.seek(0)
            # With its address space held to 40 MiB, the filter cannot keep 50 MiB of input.
            limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (40 << 20, 40 << 20))
            code = subprocess.run([FILTER, "layout"], stdin=source, stdout=sink, preexec_fn=limit).returncode
            self.assertEqual(code, 0)
            expected = "Приветб мир! Hello 😀\n".encode()
            self.assertEqual(sink.seek(0, os.SEEK_END), len(expected) * count)
            sink.seek(0)
            self.assertEqual(sink.read(len(expected) * 3), expected * 3)

    def test_wrong_arguments(self):
        for args in ([], ["upper"], ["case", "layout"], ["case", "--utf16"], ["--cp1251"]):
            with self.subTest(args=args):
                result = run(args, b"x")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"usage: textconv case|layout", result.stderr)
        result = run(["--help"], b"")
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"QWERTY", result.stdout)

    def test_a_failed_write_is_an_error(self):
        # /dev/full takes nothing: conversion and help alike must say so.
        for args, data in ((["layout"], b"ghbdtn\n"), (["case", "--cp1251"], b"x" * (3 * BLOCK)), (["--help"], b"")):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    result = subprocess.run([FILTER] + args, input=data, stdout=full, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"textconv: writing standard output", result.stderr)


if __name__ == "__main__":
    unittest.main()
