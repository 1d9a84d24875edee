"""The window display under Xvfb, looked at through screenshots.

- ``Window(folder, env)``: the program started with ``--window`` on an Xvfb of its own; the
  window found by its title, ``rect()`` its place on the screen, ``shot()`` its pixels,
  ``keys()``/``type()`` through xdotool, ``close()`` as a window manager's close button does
  (WM_DELETE_WINDOW), ``resize(w, h)``, ``wait_exit()``.
- ``VgaFont``: the 8 x 16 font as the program embeds it, read from the PSF file; ``render(cells)``
  draws an 80 x 25 screen of (character, (fg, bg)) cells as the PC's text mode does (9 x 16
  cells, the ninth column of the line characters 192 to 223), ``read_row(shot, rect, row)``
  reads the text of a row back off the pixels.
"""

import ctypes
import ctypes.util
import gzip
import os
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402

FONT = pathlib.Path("/usr/share/consolefonts/default8x16.psf.gz")
CELL_W, CELL_H = 9, 16


class VgaFont:
    def __init__(self, path=FONT):
        if not path.exists():
            raise rt.SkipCase(f"{path} is missing (console-data)")
        data = gzip.open(path).read()
        if data[:2] != b"\x36\x04":
            raise e2e.E2EFailure(f"{path} is not a PSF1 font")
        count = 512 if data[2] & 1 else 256
        height = data[3]
        self.glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        self.by_char = {}
        position, glyph = 4 + count * height, 0
        while position + 1 < len(data) and glyph < count:
            cp = data[position] | data[position + 1] << 8
            position += 2
            if cp == 0xFFFF:
                glyph += 1
            elif cp != 0xFFFE:
                self.by_char.setdefault(chr(cp), glyph)
        # Bit patterns of the printable characters, to read text back off the screen.
        self.patterns = {}
        for code in range(0x21, 0x7F):
            self.patterns.setdefault(self.glyph(chr(code)), chr(code))

    def glyph(self, char):
        return self.glyphs[self.by_char.get(char, self.by_char.get("\ufffd", 0))]

    @staticmethod
    def extends_ninth(char):
        try:
            code = char.encode("cp437")[0]
        except UnicodeEncodeError:
            return False
        return 192 <= code <= 223

    def render(self, cells):
        """An 80 x 25 screen of (character, (fg, bg)) as a 720 x 400 Shot."""
        width, height = 80 * CELL_W, 25 * CELL_H
        out = bytearray(width * height * 3)
        for row, line in enumerate(cells):
            for column, (char, (fg, bg)) in enumerate(line):
                bits = self.glyph(char if char else " ")
                ninth = self.extends_ninth(char)
                fg_rgb, bg_rgb = bytes(rt.VGA[fg]), bytes(rt.VGA[bg])
                for r in range(CELL_H):
                    b = bits[r]
                    at = ((row * CELL_H + r) * width + column * CELL_W) * 3
                    for c in range(CELL_W):
                        lit = (b & (0x80 >> c)) if c < 8 else (ninth and b & 1)
                        out[at + c * 3:at + c * 3 + 3] = fg_rgb if lit else bg_rgb
        return rt.Shot(width, height, bytes(out))

    def read_row(self, shot, rect, row):
        """The text of a 1-based row of the 80 x 25 screen shown at scale 1 in rect."""
        x0, y0 = rect[0], rect[1] + (row - 1) * CELL_H
        text = []
        for column in range(80):
            x = x0 + column * CELL_W
            colours = [[shot.pixel(x + c, y0 + r) for c in range(8)] for r in range(CELL_H)]
            distinct = {p for line in colours for p in line}
            if len(distinct) != 2:
                text.append(" " if len(distinct) == 1 else "?")
                continue
            first, second = distinct
            found = " "
            for lit in (first, second):
                pattern = bytes(sum(0x80 >> c for c in range(8) if colours[r][c] == lit)
                                for r in range(CELL_H))
                if pattern in self.patterns:
                    found = self.patterns[pattern]
                    break
            text.append(found)
        return "".join(text)


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_close(display_name, window):
    """What a window manager sends when its close button is pressed: WM_DELETE_WINDOW."""
    name = ctypes.util.find_library("X11")
    if not name:
        raise rt.SkipCase("libX11 not found")
    x = ctypes.cdll.LoadLibrary(name)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise e2e.E2EFailure(f"cannot open {display_name}")
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


def unused_display():
    """A display name no X server answers on."""
    number = 500
    while pathlib.Path(f"/tmp/.X11-unix/X{number}").exists() or \
            pathlib.Path(f"/tmp/.X{number}-lock").exists():
        number += 1
    return f":{number}"


def without_desktop(folder, display=None):
    """The program asked for the window where there is no desktop (no DISPLAY, or one nobody
    answers on): (status, stderr lines, stdout). A build whose command line does not know
    --window yet makes every window case skip."""
    env = rt.clean_environment({"DISPLAY": display, "WAYLAND_DISPLAY": None})
    done = subprocess.run([str(pathlib.Path(folder) / "olma"), "--window"], cwd=folder, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    lines = done.stderr.decode(errors="replace").splitlines()
    if done.returncode == 2 and any("--window" in line for line in lines):
        raise rt.SkipCase(f"this build does not know --window: {lines[:1]}")
    return done.returncode, lines, done.stdout


class Window:
    def __init__(self, folder, env=None, name="window", window_manager=False):
        without_desktop(folder)
        self.folder = pathlib.Path(folder)
        self.name = name
        self.x = rt.Xvfb(1600, 1000)
        self.manager = None
        if window_manager:
            # A small window manager, for what only one does (full screen); the program looks
            # for it when it starts.
            rt.require_tools("openbox")
            self.manager = subprocess.Popen(["openbox"], env=self.x.env(),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
            time.sleep(1.0)
        environment = rt.clean_environment(dict(env or {}, DISPLAY=self.x.name))
        self.stderr = open(self.folder / "olma.stderr", "wb")
        self.proc = subprocess.Popen([str(self.folder / "olma"), "--window"], cwd=self.folder,
                                     env=environment, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr,
                                     start_new_session=True)
        try:
            found = self.x.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^OLMA$",
                               timeout=30).split()
        except subprocess.TimeoutExpired:
            self.close_all()
            raise e2e.E2EFailure("the window did not appear")
        self.window = int(found[0])
        self.x.run("xdotool", "windowfocus", "--sync", str(self.window))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close_all()

    def close_all(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.manager and self.manager.poll() is None:
            self.manager.terminate()
            self.manager.wait(10)
        self.stderr.close()
        self.x.close()

    def rect(self):
        info = self.x.run("xwininfo", "-id", str(self.window))
        values = {}
        for line in info.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self):
        return self.x.screenshot()

    def shot(self):
        """The window's own pixels as a Shot."""
        rect = self.rect()
        whole = self.x.screenshot()
        x, y, w, h = whole.clip(rect)
        return rt.Shot(w, h, whole.region((x, y, w, h)))

    def keep(self, shot, what):
        path = rt.ARTEFACTS / f"{self.name}-{what}.png"
        shot.save(path)
        return path

    def keys(self, *names, delay=0.15, last=False):
        """X key names sent to the window; `last` for a key that ends the program, after which
        xdotool cannot send the key's release to the window any more."""
        for name in names:
            if self.x.proc.poll() is not None:
                raise e2e.E2EFailure(f"{self.name}: the X server ended ({self.x.proc.returncode})")
            self.x.run("xdotool", "key", "--clearmodifiers", "--window", str(self.window), name,
                       check=not last)
            time.sleep(delay)

    def type(self, text):
        self.x.run("xdotool", "type", "--delay", "40", "--window", str(self.window), text)

    def wait_for(self, predicate, timeout=15, what="the condition"):
        end = time.monotonic() + timeout
        while True:
            shot = self.shot()
            if predicate(shot):
                return shot
            if time.monotonic() > end:
                path = self.keep(shot, "timeout")
                raise e2e.E2EFailure(f"{self.name}: timed out waiting for {what}; see {path}")
            time.sleep(0.2)

    def wait_still(self, seconds=0.6, timeout=20):
        """The window unchanged for a while: whatever was drawing has finished."""
        last, since = self.shot(), time.monotonic()
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            time.sleep(0.15)
            now = self.shot()
            if now.data != last.data or (now.width, now.height) != (last.width, last.height):
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= seconds:
                return now
        raise e2e.E2EFailure(f"{self.name}: the window never held still")

    def close(self):
        send_close(self.x.name, self.window)

    def resize(self, width, height):
        """The user's resize, with the window moved to the corner so that all of it is seen."""
        self.x.run("xdotool", "windowmove", "--sync", str(self.window), "0", "0")
        self.x.run("xdotool", "windowsize", "--sync", str(self.window), str(width), str(height))

    def wait_exit(self, timeout=15):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise e2e.E2EFailure(f"{self.name}: the program did not end")
        if status != 0:
            # What the program said on the way out, for the failure's message.
            self.stderr.flush()
            said = (self.folder / "olma.stderr").read_bytes().decode(errors="replace").strip()
            print(f"  {self.name}: status {status}; standard error: {said or '(nothing)'}")
        return status

    def cpu_seconds(self):
        """Processor time of all the program's threads so far, from the scheduler's nanosecond
        counts (the window has threads of its own)."""
        total = 0
        for task in (pathlib.Path("/proc") / str(self.proc.pid) / "task").iterdir():
            try:
                total += int((task / "schedstat").read_text().split()[0])
            except (OSError, ValueError, IndexError):
                pass
        return total / 1e9

    def cpu_ticks(self):
        """User and system clock ticks of the program so far."""
        fields = (pathlib.Path("/proc") / str(self.proc.pid) / "stat").read_text().rsplit(")", 1)
        parts = fields[1].split()
        return int(parts[11]) + int(parts[12])


def terminal_cells(folder, keys=(), settle=0.3, until=None, then=(), until_after=None):
    """The 80 x 25 screen as the same program shows it on a terminal (pyte): the About box
    closed when keys are given, then the keys, a wait for `until`, the keys `then` and a wait
    for `until_after`."""
    with e2e.Session(folder / "olma", env=e2e.base_environment({"SHELL": "/bin/sh"})) as s:
        s.wait_for_text("About", 10)
        for step, wait in ((keys, until), (then, until_after)):
            for key in step:
                s.send(key)
                s.pump(0.3)
            if wait:
                s.wait_for(wait, 10)
        s.pump(settle)
        cells = s.screen_cells()
        s.send(e2e.alt("x"))
        s.wait_exit(10)
    return [[(char, (fg if fg is not None else 7, bg if bg is not None else 0))
             for char, (fg, bg) in line] for line in cells]


def scaled(shot, factor):
    """A shot with every pixel repeated factor x factor times."""
    rows = []
    for row in shot.rows((0, 0, shot.width, shot.height)):
        wide = b"".join(row[i:i + 3] * factor for i in range(0, len(row), 3))
        rows.extend([wide] * factor)
    return rt.Shot(shot.width * factor, shot.height * factor, b"".join(rows))


def idle_cpu(build_dir, seconds=2.0):
    """Per cent of a core the program on the window display uses while it waits in the menu bar
    and in the information box (whose clock runs), for the benchmark report."""
    folder = e2e.prepare_program(build_dir)
    font = VgaFont()
    screen = (0, 0, 80 * CELL_W, 25 * CELL_H)

    def shows(text):
        return lambda shot: any(text in font.read_row(shot, screen, row) for row in range(1, 26))

    def measure():
        before, start = w.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        return (w.cpu_seconds() - before) / (time.monotonic() - start) * 100

    with Window(folder, name="window-idle") as w:
        w.wait_for(shows("About"), 15, "the About box")
        w.keys("Return")
        w.wait_for(shows("Choose menu"), 10, "the menu bar")
        time.sleep(0.3)
        bar = measure()
        w.keys("alt+s", "g")
        w.wait_for(shows("Current time:"), 10, "the information box")
        time.sleep(0.3)
        info = measure()
        w.keys("Escape", "alt+x", last=True)
        w.wait_exit(15)
    return bar, info
