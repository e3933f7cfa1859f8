"""Running the Windows programs under Wine for the tests: paths, the helper, the prefix."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DIST = os.environ.get("TESSAROVIN_DIST", os.path.join(ROOT, "dist"))
HELPER = os.environ.get("TESSAROVIN_HELPER", os.path.join(ROOT, "build", "win64", "winhelper.exe"))
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")


def ensure_wine():
    """Re-runs the calling test under scripts/with-wine when no prefix is set up yet."""
    if not os.environ.get("WINEPREFIX"):
        script = os.path.join(ROOT, "scripts", "with-wine")
        os.execv(script, [script, sys.executable] + sys.argv)


def win(path):
    """The Windows name of a Linux path, through Wine's Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def drive_c():
    return os.path.join(os.environ["WINEPREFIX"], "drive_c")


def unix(windows_path):
    """The Linux path of a C: path in the prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(drive_c(), *windows_path[3:].split("\\"))


def wine(*args, cwd=None, timeout=120):
    """Runs a Windows program and waits for it to end; its output is in .stdout and .stderr.

    The output goes through files, not pipes: Wine starts its own long-lived
    processes (services, the desktop) from the first program that needs them,
    and they inherit that program's output, so a pipe would not close until the
    prefix is taken down.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([WINE] + list(args), cwd=cwd, stdout=out, stderr=err, timeout=timeout)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())


class Scratch:
    """A folder for one test's files, removed afterwards."""

    def __init__(self):
        base = os.environ.get("TESSAROVIN_WINE_WORK") or None
        self.path = tempfile.mkdtemp(prefix="case.", dir=base)

    def file(self, name, data=None):
        path = os.path.join(self.path, name)
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        return path

    def read(self, name):
        path = os.path.join(self.path, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Target:
    """What the target editor reported after a run (see winhelper target)."""

    def __init__(self, scratch):
        status = (scratch.read("out.status") or b"").decode().split()
        assert status[:1] == ["exit"] and len(status) == 4, "the target reported nothing: %r" % status
        error = (scratch.read("out.error") or b"").decode()
        assert "start-failed" not in status[1], "the target could not start the program: " + error
        self.codes = [int(code) for code in status[1].split(",")]
        self.code = self.codes[0]
        self.elapsed = int(status[3])
        self.edit = (scratch.read("out.edit") or b"").decode()
        self.selection = tuple(int(n) for n in (scratch.read("out.sel") or b"0 0").split())
        behind = scratch.read("out.behind.edit")
        self.behind = behind.decode() if behind is not None else None
        unicode_text = scratch.read("out.unicode")
        self.unicode = unicode_text.decode() if unicode_text is not None else None
        self.ansi = scratch.read("out.ansi")
        self.owner = (scratch.read("out.owner") or b"").decode()
        self.keys = (scratch.read("out.keys") or b"").decode().split("\n")[:-1]


def run_editor(text, command_line, select=True, clipboard=None, hold_ms=None, cwd=None, runs=1, gap_ms=0, behind=None,
               record_keys=False, copy=None, switch=False, large=None):
    """The target editor holding `text`, all of it selected or none, runs `command_line`; returns a Target.

    With record_keys, Target.keys lists every key event the system saw. copy="msdev", "vs", "vscode" or
    "vscode-direct" makes the editor copy as such an editor does; with switch, the editor behind comes to the
    front while the converter reads the clipboard (see winhelper target).
    """
    scratch = Scratch()
    try:
        args = [HELPER, "target", "in=" + win(scratch.file("in", text.encode())), "out=" + win(scratch.file("out")),
                "select=" + ("all" if select else "none"), "run=" + command_line]
        if clipboard is not None:
            args.append("clip=" + win(scratch.file("clip", clipboard.encode())))
        if hold_ms:
            args.append("hold=%d" % hold_ms)
        if cwd:
            args.append("cwd=" + cwd)
        if runs != 1:
            args += ["runs=%d" % runs, "gap=%d" % gap_ms]
        if behind is not None:
            args.append("behind=" + win(scratch.file("behind", behind.encode())))
        if record_keys:
            args.append("keys=1")
        if copy:
            args.append("copy=" + copy)
        if switch:
            args.append("switch=1")
        if large:
            args.append("large=" + large)
        wine(*args)
        return Target(scratch)
    finally:
        scratch.remove()


def run_target(text, command_line, **options):
    """As run_editor; returns (editor text, CF_UNICODETEXT as str, CF_TEXT bytes, exit code, elapsed ms)."""
    target = run_editor(text, command_line, **options)
    return target.edit, target.unicode, target.ansi, target.code, target.elapsed


def answer_boxes(command_line, cwd=None):
    """Runs `command_line`, pressing OK on each message box; returns ([boxes], exit code).

    Each box is a dict with caption, text, icon (bool) and buttons.
    """
    scratch = Scratch()
    try:
        args = [HELPER, "answer", "out=" + win(scratch.file("out")), "run=" + command_line]
        if cwd:
            args.append("cwd=" + cwd)
        wine(*args)
        status = (scratch.read("out.status") or b"").split()
        assert status[:1] == [b"exit"], "the helper reported nothing"
        assert status[1:2] != [b"start-failed"], "the helper could not start the program: %s" % (
            scratch.read("out.error") or b"").decode()
        boxes = []
        for record in (scratch.read("out.boxes") or b"").decode().split("\x1e"):
            if record:
                caption, text, icon, buttons = record.split("\x1f")
                boxes.append({"caption": caption, "text": text.replace("\r\n", "\n"), "icon": icon == "icon",
                              "buttons": buttons})
        return boxes, int(status[1])
    finally:
        scratch.remove()
