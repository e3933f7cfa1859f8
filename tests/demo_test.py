#!/usr/bin/env python3
"""The read-me's two pictures, made by scripts/demo into a folder of their own: the stills of both keys,
and the animation of words just typed, converted with nothing selected and given back by the next press."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
# The still: a row for each key, the editor before and after, each picture framed.
STILL_WIDTH, STILL_HEIGHT = 644, 404
STILL_EDITOR = range(70, 370)  # rows inside the editor of each picture
# The animation's frames: the window's title and the editor's first line, framed.
WIDTH, HEIGHT = 644, 94
TITLE = range(2, 40)
LINE = range(44, 92)


def pixels(*convert_arguments):
    """The RGB bytes of what ImageMagick's convert reads and does, every image one after another."""
    return subprocess.run(["convert", *convert_arguments, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def split(data, width, height):
    size = width * height * 3
    assert len(data) % size == 0, "not a whole number of %dx%d images" % (width, height)
    return [data[i:i + size] for i in range(0, len(data), size)]


def rows(image, width, which):
    return image[which.start * width * 3:which.stop * width * 3]


class Demo(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tessarovin-demo.")
        made = subprocess.run([os.path.join(ROOT, "scripts", "demo"), "--out", cls.folder], capture_output=True,
                              text=True)
        cls.said = made.stdout
        print(made.stdout + made.stderr, flush=True)
        if made.returncode:
            shutil.rmtree(cls.folder)
            raise AssertionError("scripts/demo exited with %d" % made.returncode)
        cls.gif = os.path.join(cls.folder, "demo-typing.gif")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_stills_show_each_key_converting(self):
        self.assertIn("Scroll Lock  Tessarovin.exe 2:  «ghbdtn vbh»  ->  «привет мир»", self.said)
        self.assertIn("Pause        Tessarovin.exe 1:  «hELLO»  ->  «Hello»", self.said)
        still = os.path.join(self.folder, "demo.png")
        self.assertEqual(subprocess.run(["identify", "-format", "%w %h", still], check=True, capture_output=True,
                                        text=True).stdout, "%d %d" % (2 * STILL_WIDTH, 2 * STILL_HEIGHT))
        before_scroll, after_scroll, before_pause, after_pause = (
            rows(tile, STILL_WIDTH, STILL_EDITOR)
            for tile in split(pixels(still, "-crop", "%dx%d" % (STILL_WIDTH, STILL_HEIGHT), "+repage"),
                              STILL_WIDTH, STILL_HEIGHT))
        # (Compared as truths: a failure would print the pixels.)
        self.assertTrue(before_scroll != after_scroll, "Scroll Lock changed the editor")
        self.assertTrue(before_pause != after_pause, "Pause changed the editor")
        self.assertTrue(after_scroll != after_pause)

    def test_the_animation_is_a_small_loop_of_whole_frames(self):
        self.assertLess(os.path.getsize(self.gif), 200 * 1024)  # the read-me loads it
        frames = subprocess.run(["identify", "-format", "%W %H %T\n", self.gif], check=True, capture_output=True,
                                text=True).stdout.split("\n")[:-1]
        self.assertGreaterEqual(len(frames), 12)
        for frame in frames:
            width, height, delay = map(int, frame.split())
            self.assertEqual((width, height), (WIDTH, HEIGHT))
            self.assertGreaterEqual(delay, 2, "browsers show a shorter delay as a tenth of a second")
        with open(self.gif, "rb") as gif:
            self.assertIn(b"NETSCAPE2.0\x03\x01\x00\x00", gif.read(), "loops for ever")

    def test_the_animation_tells_the_story(self):
        """Typed under the first title, converted under the second, given back under the third."""
        frames = split(pixels(self.gif, "-coalesce"), WIDTH, HEIGHT)
        titles = []  # the frames under each title, in order
        for frame in frames:
            if not titles or rows(frame, WIDTH, TITLE) != rows(titles[-1][0], WIDTH, TITLE):
                titles.append([])
            titles[-1].append(frame)
        self.assertEqual(len(titles), 3, "a title for typing, one for each press")
        typing, first_press, second_press = titles
        line = lambda frame: rows(frame, WIDTH, LINE)
        self.assertGreaterEqual(len(typing), 6, "a frame a character or two, after the one before any")
        self.assertGreaterEqual(len({line(frame) for frame in typing}), 6)
        typed, converted, last = typing[-1], first_press[-1], second_press[-1]
        self.assertTrue(line(typing[0]) != line(typed), "the words typed")
        self.assertTrue(line(converted) != line(typed), "the words converted")
        self.assertTrue(line(converted) != line(typing[0]), "the words converted")
        self.assertTrue(line(last) == line(typed), "the words as typed again, the caret after them")


if __name__ == "__main__":
    unittest.main()
