#!/usr/bin/env python3
"""The Wine classes that keep every core busy on purpose, side by side under one load: one CTest entry.

Each such class (its name ends in AllCoresBusy) shows a case holding while every core is kept busy; run one
after the other, alone as they must be, they would hold the whole suite up for minutes. Here one set of busy
loops (as winetools.all_cores_busy makes them) keeps the cores busy while all of them run at once, each in a
prefix and on a display of its own, and each finds the cores kept busy already (TESSAROVIN_CORES_KEPT_BUSY):
the same load as alone, for as long as the longest of them.
  all_cores_busy.py LIST
LIST has a line a class: its entry's name, the suite's file, the class, then the environment's settings
(NAME=VALUE), each field after a tab. The entry fails where any class fails, and names each."""
import os
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winetools  # noqa: E402

SKIPPED = winetools.SKIPPED
runs = []
with open(sys.argv[1]) as listing:
    for line in listing:
        if line.strip():
            name, script, test_class, *settings = line.rstrip("\n").split("\t")
            env = dict(os.environ, TESSAROVIN_CORES_KEPT_BUSY="1")
            env.update(setting.split("=", 1) for setting in settings if setting)
            runs.append((name, [sys.executable, script, test_class], env))

def run(name, command, env, outcomes):
    out = tempfile.TemporaryFile()
    began = time.monotonic()
    code = subprocess.run(command, env=env, stdout=out, stderr=subprocess.STDOUT).returncode
    outcomes[name] = (code, time.monotonic() - began, out)


outcomes = {}
with winetools.all_cores_busy(seconds=900):
    threads = [threading.Thread(target=run, args=(name, command, env, outcomes)) for name, command, env in runs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
outcomes = [(name,) + outcomes[name] for name, _, _ in runs]

status = 0
for name, code, seconds, out in outcomes:
    said = "passed" if code == 0 else "skipped" if code == SKIPPED else "FAILED (exit code %d)" % code
    print("%-60s %s in %.1f s" % (name, said, seconds))
    if code not in (0, SKIPPED):
        status = 1
for name, code, seconds, out in outcomes:
    if code not in (0, SKIPPED):
        out.seek(0)
        print("\n==== %s\n%s" % (name, out.read().decode("utf-8", "replace")))
sys.exit(status)
