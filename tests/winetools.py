"""Running the Windows programs under Wine for the tests: paths, the helper, the prefix."""
import contextlib
import errno
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DIST = os.environ.get("TESSAROVIN_DIST", os.path.join(ROOT, "dist"))
# Which build of the programs a suite runs: win64 (x86_64) or win32 (the PE32 files we ship).
ARCH = os.environ.get("TESSAROVIN_ARCH", "win64")
PROGRAMS = os.path.join(DIST, ARCH)
HELPER = os.environ.get("TESSAROVIN_HELPER", os.path.join(ROOT, "build", "win64", "winhelper.exe"))
# The helper built as the programs under test are. Wine hands a bitmap on the clipboard from a 64-bit
# process to a 32-bit one shifted by 8 bytes, and the other way not at all (Windows does both): where a
# bitmap goes between the user's programs and ours, they are of the same build.
HELPER_OF_THE_BUILD = os.path.join(ROOT, "build", ARCH, "winhelper.exe")
WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
# Wine's i386 loader, which runs every 32-bit program of a 64-bit prefix.
WINE32 = "/usr/lib/wine/wine"
# A suite that cannot run here exits with this code, which CTest reports as skipped.
SKIPPED = 77


def ensure_wine():
    """Re-runs the calling test under scripts/with-wine unless that made a prefix of its locale for it.

    A suite of the 32-bit programs first makes sure that this machine runs 32-bit code, and that the
    programs it is about to run are the very ones the release holds.
    """
    if ARCH == "win32":
        ensure_32_bit()
    # A prefix at hand is used only where scripts/with-wine made it for this very process, in the locale the
    # suite names (TESSAROVIN_LOCALE): suites that run side by side never share one.
    wanted = os.environ.get("TESSAROVIN_LOCALE", "ru_RU.UTF-8")
    made_for_us = os.environ.get("TESSAROVIN_WINE_PARENT") == str(os.getppid())
    if not os.environ.get("WINEPREFIX") or not made_for_us or os.environ.get("LC_ALL") != wanted:
        script = os.path.join(ROOT, "scripts", "with-wine")
        os.environ["TESSAROVIN_LOCALE"] = wanted
        os.execv(script, [script, sys.executable] + sys.argv)


def skip(reason):
    """Ends the suite as skipped; the reason goes where scripts/test prints it on the suite's line."""
    print("skipped: " + reason)
    notes = os.environ.get("TESSAROVIN_SKIP_NOTES")
    if notes:
        os.makedirs(notes, exist_ok=True)
        with open(os.path.join(notes, os.environ.get("TESSAROVIN_SUITE", "suite")), "w") as f:
            f.write(reason)
    sys.exit(SKIPPED)


def ensure_32_bit():
    # Whether the kernel runs 32-bit code is only known by starting a 32-bit program.
    try:
        subprocess.run([WINE32, "--version"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    except OSError as error:
        if error.errno == errno.ENOEXEC:
            skip("this machine cannot execute 32-bit code")
        raise AssertionError("32-bit Wine cannot be started (%s): run scripts/setup" % error)
    check_release_identity()


def check_release_identity():
    """What is tested is what users download: the files SHA256SUMS names, and the zip holds."""
    with open(os.path.join(DIST, "SHA256SUMS")) as f:
        sums = {name: digest for digest, name in (line.split() for line in f if line.strip())}
    with zipfile.ZipFile(os.path.join(DIST, "Tessarovin-win32.zip")) as release:
        for name in ("Tessarovin.exe", "quarvelimon.exe"):
            with open(os.path.join(PROGRAMS, name), "rb") as f:
                data = f.read()
            assert hashlib.sha256(data).hexdigest() == sums["win32/" + name], name + " is not the one SHA256SUMS names"
            assert release.read(name) == data, name + " is not the one the release holds"


@contextlib.contextmanager
def all_cores_busy(seconds, per_core=8):
    """Keeps every core busy meanwhile: `per_core` busy loops a core, each ending by itself after `seconds`.

    All of them are ended on leaving, however it is left. Where the cores are kept busy already by whoever
    started this process (tests/all_cores_busy.py, for several such cases at once), it makes no more.
    """
    if os.environ.get("TESSAROVIN_CORES_KEPT_BUSY"):
        yield
        return
    loop = "import time\nend = time.monotonic() + %d\nwhile time.monotonic() < end:\n    pass\n" % seconds
    loops = [subprocess.Popen([sys.executable, "-c", loop]) for _ in range(len(os.sched_getaffinity(0)) * per_core)]
    try:
        yield
    finally:
        for busy in loops:
            busy.kill()
        for busy in loops:
            busy.wait()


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

    def __init__(self, scratch, wine_said=b"", wine_code=None):
        status = (scratch.read("out.status") or b"").decode().split()
        assert status[:1] == ["exit"] and len(status) == 4, "the target reported nothing: %r (exit code %s)\nWine said: %s" % (
            status, wine_code, wine_said.decode("utf-8", "replace"))
        error = (scratch.read("out.error") or b"").decode()
        assert "start-failed" not in status[1], "the target could not start the program: %s\nWine said: %s" % (
            error, wine_said.decode("utf-8", "replace"))
        # When the helper had ended and its results were read, by the wall clock (the run ended shortly
        # before): to set beside what else the machine did then (scripts/test's stalls).
        self.ended_at = time.strftime("%H:%M:%S")
        self.codes = [int(code) for code in status[1].split(",")]
        self.code = self.codes[0]
        self.elapsed = int(status[3])
        # For each run ended at its limit, what could be seen of it from outside just before.
        self.ended = (scratch.read("out.ended") or b"").decode().strip()
        self.edit = (scratch.read("out.edit") or b"").decode()
        self.selection = tuple(int(n) for n in (scratch.read("out.sel") or b"0 0").split())
        behind = scratch.read("out.behind.edit")
        self.behind = behind.decode() if behind is not None else None
        unicode_text = scratch.read("out.unicode")
        self.unicode = unicode_text.decode() if unicode_text is not None else None
        self.ansi = scratch.read("out.ansi")
        self.owner = (scratch.read("out.owner") or b"").decode()
        self.keys = (scratch.read("out.keys") or b"").decode().split("\n")[:-1]
        # The same with when each came, in ms after the first run started, to a hundredth: [(ms, "down 2D"), ...].
        self.key_times = [(float(line.split(" ", 1)[0]), line.split(" ", 1)[1])
                          for line in (scratch.read("out.keytimes") or b"").decode().split("\n") if line]
        self.formats = [int(f) for f in (scratch.read("out.formats") or b"").split()]
        self.language_requests = [int(l, 16) for l in (scratch.read("out.language") or b"").split()]
        self.selected_ms = int(scratch.read("out.selected") or b"0")
        self.put_back_ms = float(scratch.read("out.putback") or b"-1")
        # Every format on the clipboard afterwards: {name: bytes}, standard ones by their number.
        # The same in the order the clipboard gives them: [(name, bytes), ...].
        self.clipboard = {}
        self.clipboard_listing = []
        for line in (scratch.read("out.clip") or b"").decode().split("\n"):
            if line:
                name, _, data = line.rpartition(" ")
                self.clipboard[name] = bytes.fromhex(data)
                self.clipboard_listing.append((name, bytes.fromhex(data)))
        # What the owner of an offered clipboard was asked: [(ms, "render 13" or "destroy"), ...].
        self.owner_log = [(int(line.split(" ", 1)[0]), line.split(" ", 1)[1])
                          for line in (scratch.read("out.renders") or b"").decode().split("\n") if line]
        # When the other program copied, in ms after the first run started (None: it could not).
        thief = (scratch.read("out.thief") or b"").split()
        self.thief_placed_ms = int(thief[1]) if thief[1:2] and thief[1] != b"none" else None
        # Whether the other program copied between the moment an Insert of the converter's (copy or paste
        # keys) was sent and the moment the editor was done with it: its copy is then copied over, or pasted.
        # Wine's edit control sets its copy into a clipboard another program holds open: a copy races where
        # that program's, from the clipboard opened to closed, overlaps it. A paste that finds the clipboard
        # held pastes nothing: a paste races only with a copy closed while the editor handled it.
        handled = [line.split() for line in (scratch.read("out.handled") or b"").decode().split("\n") if line.strip()]
        closed = int(thief[2]) if thief[2:3] else None
        opened = int(thief[3]) if thief[3:4] else closed
        def raced(sent, done, kind):
            return opened <= done and sent <= closed if kind == "copy" else sent <= closed <= done
        self.thief_raced = closed is not None and any(raced(int(sent), int(done), kind) for sent, done, kind in handled)
        self.thief_ticks = (opened, closed) if closed is not None else None
        # The longest stretch the clipboard was refused to the probe, and when it began (ms after the start).
        probe = (scratch.read("out.probe") or b"").split()
        self.refused_ms = int(probe[1]) if probe else None
        self.refused_from_ms = int(probe[3]) if probe else None
        monitor = scratch.read("out.monitor")
        self.monitor_read = monitor.decode().split("\n")[:-1] if monitor is not None else None
        # When it had the clipboard open for each read, and when the editor was sent and done with each Insert:
        # what to look at where a run with a monitor went wrong (GetTickCount, as the helper wrote them).
        self.monitor_times = (scratch.read("out.monitor.times") or b"").decode().split("\n")[:-1]
        self.handled = handled
        # What each paste of an editor that pastes for no window got: "read UNITS" or "refused".
        self.no_window_pastes = (scratch.read("out.pastes") or b"").decode().split("\n")[:-1]
        # When the editor was told that the holder had the clipboard, and when the holder acted (holdercopy=).
        self.holder_story = ((scratch.read("out.holder") or b"") + (scratch.read("out.holderside") or b"")).decode()


def clipboard_story(target):
    """When the editor was sent and done with each Insert, and when a monitor had the clipboard open and
    what it read, in ms from the first Insert: what to read where a run beside a monitor went wrong."""
    inserts = [(int(sent), int(done), kind) for sent, done, kind in target.handled]
    reads = [tuple(int(ms) for ms in times.split()) for times in target.monitor_times]
    base = min([sent for sent, _, _ in inserts] + [opened for opened, _ in reads] or [0])
    thief = getattr(target, "thief_ticks", None)
    return "ended %s; selection %s; inserts %s; monitor %s%s" % (
        target.ended_at, target.selection, [(sent - base, done - base, kind) for sent, done, kind in inserts],
        [(text, opened - base, closed - base) for text, (opened, closed) in zip(target.monitor_read or [], reads)],
        "; the other program's copy %d to %d" % (thief[0] - base, thief[1] - base) if thief else "")


def key_story(target):
    """The keys the editor's thread was sent, runs of the same key counted, with when each run began (ms after
    the first run started), and when it was sent and done with each Insert: what to read where the caret
    did not end where it was."""
    runs = []
    for ms, key in target.key_times:
        if key.startswith("down"):
            if runs and runs[-1][1] == key[5:]:
                runs[-1][2] += 1
            else:
                runs.append([ms, key[5:], 1])
    return "ended %s; selection %s; keys down %s; inserts %s" % (
        target.ended_at, target.selection, " ".join("%d:%s%s" % (ms, key, "x%d" % n if n > 1 else "") for ms, key, n in runs),
        target.handled)


def run_editor(text, command_line, select=True, clipboard=None, hold_ms=None, cwd=None, runs=1, gap_ms=0, behind=None,
               record_keys=False, copy=None, switch=False, large=None, late_ms=0, async_ms=0, caret_at_start=False,
               no_caret=False, selection=None, ctrl_c_only=False, busy_ms=0, lag_selection_ms=0, hold_key=0,
               user_clipboard=None, paste_late_ms=0, monitor=None, monitor_delay_ms=0, monitor_hold_ms=0, timing=False, rich_edit=False,
               nudge_ms=0, hold_repeats=True, async_seq=None, render_ms=0, thief_ms=None, thief_text=None,
               probe=False, paste_without_window=False, select_at=None, limit_ms=0, helper=HELPER, between=None,
               wrap=False, windows_copy=False, holder_copy=0, holder_ms=0, holder_places=True, thief_kind=None,
               page_copy_ms=0, text_limit=None, winforms=False, read_only=False, password=False):
    """The target editor holding `text`, all of it selected or none, runs `command_line`; returns a Target.

    With record_keys, Target.keys lists every key event the system saw. copy="msdev", "vs", "vscode" or
    "vscode-direct" makes the editor copy as such an editor does; with switch, the editor behind comes to the
    front while the converter reads the clipboard, with switch="early" as soon as the copy keys arrive; late_ms
    keeps the editor busy that long before it answers them, async_ms has it copy that long after it took them
    (async_seq="MS,MS,..." for its first copies one by one).
    caret_at_start puts the caret at the start of the text; no_caret gives the focus to a button beside the
    editor; selection=(start, end) selects that much; ctrl_c_only makes it a browser page that copies only with
    Ctrl+C. With runs, gap_ms=None starts each run once the one
    before has ended (see winhelper target). busy_ms makes it a busy page whose copies come out in order, none
    earlier than that after the first copy keys; lag_selection_ms has it take that long to copy a selection;
    hold_key holds that virtual key down from before the first run until the last one has been started (without
    repeats where hold_repeats is False); nudge_ms
    moves the mouse a pixel and back that long after the first run started, pressing nothing.
    Without clipboard or user_clipboard the clipboard starts empty. user_clipboard="rich", "picture" or
    "password" puts what a user copied on the clipboard first (Target.clipboard
    has every format afterwards, Target.clipboard_listing the same in order); "cells", "bitmap", "metafile",
    "private" or "delayed" has another process put it there and own it until the end (Target.owner is
    "user" where it still does): a spreadsheet's cells alone, a CF_BITMAP alone, a CF_ENHMETAFILE alone, a handle
    only that process can use (CF_PRIVATEFIRST), or Unicode text and cells offered to be rendered
    on request, render_ms after the owner is asked (Target.owner_log: what it was asked and when; what it offers
    is not asked for afterwards, and Target.unicode is None). paste_late_ms has the editor read the paste that
    late; paste_without_window has it paste as programs do that open the clipboard for no window. monitor="honour"
    or "ignore" runs a clipboard monitor in another process (Target.monitor_read lists what it read),
    monitor_delay_ms after each change, holding the clipboard open monitor_hold_ms as it reads. With timing, Target.put_back_ms is how long after the editor took the
    paste keys the clipboard last changed; with record_keys, Target.key_times has when each key event came, in
    ms after the first run started. rich_edit makes the editor Wine's rich edit control, which ignores
    Ctrl+Insert. thief_ms has another program, a window of its own, copy thief_text ("NEW") that long after the
    first run started (Target.thief_placed_ms: when it had). With probe, another program opens the clipboard
    every few ms from the first run's start until the runs have ended: Target.refused_ms is the longest stretch
    it was refused, Target.refused_from_ms when that began. select_at=(ms, start, end) has the editor select
    that much that long after the first run started. limit_ms ends runs still going that long after the first
    started (their exit code 258), so that a run that would go on for minutes fails in bounded time.
    helper is the build of the helper that plays the editor and the user's other programs.
    With runs and gap_ms=None, `between` is the editor's text before each run after the first, the caret at
    its end (what the user erased and typed meanwhile). wrap has the editor wrap long lines at its edge.
    windows_copy has the editor copy as Windows' edit control does, failing where the clipboard is held (Wine's
    sets its text into it); holder_copy=N has another program open the clipboard just before the editor's Nth
    copy keys, hold it holder_ms and, with holder_places, place "NEW" as it lets go (Target.holder_story).
    thief_kind="exits" has the other program of thief_ms end as soon as it has copied, "nowindow" copy with the
    clipboard opened for no window: either leaves the clipboard with no owner. page_copy_ms makes the editor a
    page that copies in another thread, each copy that long after the keys it answers, in order.
    text_limit=N limits what can be typed or pasted into the editor to N characters ("default": the limit an edit
    control is made with); `text` is set past it, as a program sets it. winforms makes the editor's control a
    text box of Windows Forms (an edit control by another class name); read_only makes it read-only, password a
    single-line password field (password="char": made one by the password character a program sets later).
    """
    scratch = Scratch()
    try:
        args = [helper, "target", "in=" + win(scratch.file("in", text.encode())), "out=" + win(scratch.file("out")),
                "select=" + ("all" if select else "none"), "run=" + command_line]
        if clipboard is not None:
            args.append("clip=" + win(scratch.file("clip", clipboard.encode())))
        if hold_ms:
            args.append("hold=%d" % hold_ms)
        if cwd:
            args.append("cwd=" + cwd)
        if runs != 1:
            args += ["runs=%d" % runs, "gap=" + ("after" if gap_ms is None else "%d" % gap_ms)]
        if selection:
            args.append("sel=%d,%d" % selection)
        if behind is not None:
            args.append("behind=" + win(scratch.file("behind", behind.encode())))
        if record_keys:
            args.append("keys=1")
        if copy:
            args.append("copy=" + copy)
        if switch:
            args.append("switch=" + ("early" if switch == "early" else "1"))
        if late_ms:
            args.append("late=%d" % late_ms)
        if async_ms:
            args.append("async=%d" % async_ms)
        if caret_at_start:
            args.append("caret=start")
        if no_caret:
            args.append("nocaret=1")
        if ctrl_c_only:
            args.append("copykeys=ctrl-c")
        if busy_ms:
            args.append("busy=%d" % busy_ms)
        if lag_selection_ms:
            args.append("lagsel=%d" % lag_selection_ms)
        if hold_key:
            args.append("holdkey=%d" % hold_key)
        if nudge_ms:
            args.append("nudge=%d" % nudge_ms)
        if not hold_repeats:
            args.append("holdrepeat=0")
        if async_seq:
            args.append("asyncseq=" + async_seq)
        # Each run starts from an empty clipboard unless it says otherwise: with nothing on it to keep, the
        # converted text stays there, and a run's leftovers never reach the next.
        if user_clipboard or clipboard is None:
            args.append("userclip=" + (user_clipboard or "empty"))
        if paste_late_ms:
            args.append("pastelate=%d" % paste_late_ms)
        if monitor:
            args.append("monitor=" + monitor)
        if monitor_delay_ms:
            args.append("monitordelay=%d" % monitor_delay_ms)
        if monitor_hold_ms:
            args.append("monitorhold=%d" % monitor_hold_ms)
        if timing:
            args.append("timing=1")
        if rich_edit:
            args.append("control=rich")
        if large:
            args.append("large=" + large)
        if render_ms:
            args.append("render=%d" % render_ms)
        if thief_ms is not None:
            args.append("thief=%d" % thief_ms)
        if thief_text:
            args.append("thieftext=" + thief_text)
        if probe:
            args.append("probe=1")
        if paste_without_window:
            args.append("paster=nowindow")
        if limit_ms:
            args.append("limit=%d" % limit_ms)
        if wrap:
            args.append("wrap=1")
        if between is not None:
            args.append("between=" + win(scratch.file("between", between.encode())))
        if select_at:
            args.append("selectat=%d:%d,%d" % select_at)
        if windows_copy:
            args.append("wincopy=1")
        if thief_kind:
            args.append("thiefkind=" + thief_kind)
        if page_copy_ms:
            args.append("pagecopy=%d" % page_copy_ms)
        if text_limit is not None:
            args.append("textlimit=%s" % text_limit)
        if winforms:
            args.append("control=winforms")
        if read_only:
            args.append("readonly=1")
        if password:
            args.append("password=" + ("char" if password == "char" else "1"))
        if holder_copy:
            args += ["holdercopy=%d" % holder_copy, "holderms=%d" % holder_ms]
            args.append("holderplace=%d" % holder_places)
        done = wine(*args, timeout=max(120, limit_ms // 1000 + 60))
        return Target(scratch, done.stderr, done.returncode)
    finally:
        scratch.remove()


def run_target(text, command_line, **options):
    """As run_editor; returns (editor text, CF_UNICODETEXT as str, CF_TEXT bytes, exit code, elapsed ms)."""
    target = run_editor(text, command_line, **options)
    return target.edit, target.unicode, target.ansi, target.code, target.elapsed


def wine_server_call_us():
    """What a call to the Wine server takes now, in microseconds (the median of 1000, winhelper serverprice)."""
    scratch = Scratch()
    try:
        wine(HELPER, "serverprice", "out=" + win(scratch.file("out")))
        return float(scratch.read("out") or b"nan")
    finally:
        scratch.remove()


def answer_boxes(command_line, cwd=None):
    """Runs `command_line`, pressing OK on each message box; returns ([boxes], exit code).

    Each box is a dict with caption, text, icon (bool) and buttons.
    """
    scratch = Scratch()
    try:
        args = [HELPER, "answer", "out=" + win(scratch.file("out")), "run=" + command_line]
        if cwd:
            args.append("cwd=" + cwd)
        done = wine(*args)
        status = (scratch.read("out.status") or b"").split()
        assert status[:1] == [b"exit"], "the helper reported nothing (exit code %d)\nWine said: %s" % (
            done.returncode, done.stderr.decode("utf-8", "replace"))
        assert status[1:2] != [b"start-failed"], "the helper could not start the program: %s\nWine said: %s" % (
            (scratch.read("out.error") or b"").decode(), done.stderr.decode("utf-8", "replace"))
        boxes = []
        for record in (scratch.read("out.boxes") or b"").decode().split("\x1e"):
            if record:
                caption, text, icon, buttons = record.split("\x1f")
                boxes.append({"caption": caption, "text": text.replace("\r\n", "\n"), "icon": icon == "icon",
                              "buttons": buttons})
        return boxes, int(status[1])
    finally:
        scratch.remove()
