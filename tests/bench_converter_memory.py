#!/usr/bin/env python3
"""The converter's peak memory under Wine, for a small and a very large selection; prints figures, asserts nothing.

    bench_converter_memory.py NAME=CONVERTER.exe [NAME=CONVERTER.exe ...]

Each converter runs against the helper acting as an application whose selection is 1,000 and then
16 Mi UTF-16 units (large=FILE: its copy keys put that text on the clipboard, its paste keys are not
acted on, so no editor's own cost enters). The converter's Unix process is watched from outside: its
peak resident size (VmHWM) is read until the process is gone. A high-water mark never goes down, so the
last reading holds everything up to it; the run's last steps (closing the clipboard, the paste keys,
the exit) allocate nothing.
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
import winetools  # noqa: E402

winetools.ensure_wine()

UNITS = (1000, 16 << 20)
LINE = "Ghbdtn, vbh! Руддщ, world. 2024\r\n"


def peak_of(name, stop, result):
    """Watches /proc for the Wine process whose command line starts with `name`; the last VmHWM it had, in bytes."""
    pid = None
    while pid is None and not stop.is_set():
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    command = f.read()
            except OSError:
                continue
            if command.startswith(name.encode() + b"\0"):  # Wine gives a process its Windows argv
                pid = entry
                break
    while pid is not None:
        try:
            with open("/proc/%s/status" % pid) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except OSError:
            break
        if "VmHWM" not in fields:  # a zombie: its memory is gone
            break
        result["peak"] = int(fields["VmHWM"].split()[0]) * 1024


def run(converter, units):
    scratch = winetools.Scratch()
    try:
        text = (LINE * (units // len(LINE) + 1))[:units]
        large = scratch.file("large", text.encode())
        stop, result = threading.Event(), {}
        program = winetools.win(converter)
        watcher = threading.Thread(target=peak_of, args=(program, stop, result))
        watcher.start()
        target = winetools.run_editor("x", '"%s" 2' % program, large=winetools.win(large))
        stop.set()
        watcher.join()
        converted = target.unicode is not None and len(target.unicode) == units and target.unicode.startswith("Привет")
        return result.get("peak", 0), converted
    finally:
        scratch.remove()


def run_kept(converter, units):
    """A six-letter selection, with `units` of text the user had copied before (0: the clipboard empty)."""
    scratch = winetools.Scratch()
    try:
        stop, result = threading.Event(), {}
        program = winetools.win(converter)
        watcher = threading.Thread(target=peak_of, args=(program, stop, result))
        watcher.start()
        clipboard = (LINE * (units // len(LINE) + 1))[:units] if units else None
        target = winetools.run_editor("ghbdtn", '"%s" 2' % program, clipboard=clipboard)
        stop.set()
        watcher.join()
        came_back = target.unicode == clipboard if units else target.unicode == "привет"
        return result.get("peak", 0), target.edit == "привет" and came_back
    finally:
        scratch.remove()


def main():
    print("%-8s %12s %12s %12s %14s" % ("", "units", "peak (MB)", "blocks (MB)", "bytes a unit"))
    for argument in sys.argv[1:]:
        name, _, converter = argument.partition("=")
        peaks = {}
        for units in UNITS:
            peak, converted = run(converter, units)
            peaks[units] = peak
            blocks = 2 * (units + 1) + (units + 1)  # UTF-16 and Windows-1251, each with its NUL
            per_unit = (peak - peaks[UNITS[0]]) / (units - UNITS[0]) if units != UNITS[0] else float("nan")
            print("%-8s %12d %12.1f %12.1f %14.1f%s" % (name, units, peak / 1e6, blocks / 1e6, per_unit,
                                                      "" if converted else "   (NOT CONVERTED)"))
    print("bytes a unit: the growth of the peak from the small run, per unit; the floor is 5: the text the system"
          " hands over (2) and the two new blocks (2 + 1)")
    name, _, converter = sys.argv[-1].partition("=")
    print()
    print("%-8s %12s %12s %12s" % ("", "units kept", "peak (MB)", "more (MB)"))
    empty = None
    for units in (0, 1 << 20):
        peak, fine = run_kept(converter, units)
        empty = peak if empty is None else empty
        print("%-8s %12d %12.1f %12.1f%s" % (name, units, peak / 1e6, (peak - empty) / 1e6,
                                            "" if fine else "   (NOT CONVERTED, OR NOT PUT BACK)"))
    print("more: the growth of the peak over a run with nothing to keep; the copy kept takes 2 bytes a unit,"
          " and its blocks made again to put it back 2 more")


if __name__ == "__main__":
    main()
