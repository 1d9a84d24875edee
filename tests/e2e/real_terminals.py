"""Real terminals under Xvfb, looked at the way a person does: through screenshots.

Runs with Debian's /usr/bin/python3 only (plus the X tools: Xvfb, xdotool, xwininfo and
ImageMagick's import/convert). A typical test::

    import real_terminals as rt

    def main():
        folder = e2e.prepare_program(e2e.build_dir_from_argv())
        checks = rt.Checks()
        with rt.Terminal("xterm", rt.olma_command(folder), cwd=folder) as t:
            shot = t.wait_for_text("About", 10)
            ratio = rt.text_contrast(shot, t.screen_rect(8, 24, 16, 58))[0]
            checks.expect(ratio >= 2.0, f"About text contrast {ratio:.2f}:1")
            t.keys("Return", "alt+x")
            checks.expect(t.wait_exit(folder / "olma.status") == 0, "exit status")
        checks.finish()

What is here:

- ``Xvfb(width, height)``: an X server on a free display (``-displayfd``, so tests running in
  parallel never share one); ``screenshot()`` gives a ``Shot`` of the whole screen.
- ``Shot``: an RGB screenshot (``pixel(x, y)``, ``region(rect)``, ``colours(rect)``,
  ``save(path, rect)``, ``lit(rect)``, ``bounding_box(rect)``); rectangles are (x, y, w, h).
- ``Terminal(kind, command, ...)``: xterm, mlterm, kitty, konsole or foot (under a weston of its
  own, its output a window on the Xvfb) on an Xvfb of its own, started at
  the top-left with known font and border, running ``command`` after it has shown a line of
  every printable ASCII character (the glyph atlas ``read_row`` reads text with). Its geometry
  comes from the window itself (``xwininfo``): ``cell_rect(row, column)`` for a terminal cell,
  ``screen_rect(top, left, bottom, right)`` for cells of the program's 80 x 25 screen, which the
  program centres in a larger terminal. ``keys(...)`` types X key names through xdotool into the
  focused window (``alt+w``, ``Return``, ``Escape``, ``x``), ``wait_for(predicate)`` polls
  screenshots until the predicate holds (bounded; on timeout the screenshot is kept and its path
  is in the failure), ``wait_for_text(text)`` / ``read_row(shot, row)`` read text off the
  pixels, ``wait_exit()`` waits for the program's exit status.
- ``olma_command(folder, env)``: the shell command a terminal runs: the program in ``folder``
  with the given environment changes, its exit status written to ``folder/olma.status``.
- Colour helpers: ``VGA`` (the 16 PC colours), ``XTERM_16`` (xterm's own 16 colours),
  ``nearest_256(rgb)`` (the nearest entry of xterm's 256-colour palette), ``luminance``,
  ``contrast_ratio`` (the WCAG formula), ``lightness`` (CIE L*), ``text_contrast(shot, rect)``,
  ``colour_distance`` and ``nearest(rgb, palette)``.
- ``sub_cell_match(t, shot, picture)``: how closely symbol art follows the graphics screen,
  part of a cell by part of a cell; ``load_png(path)`` reads a saved picture as a ``Shot``.
- ``Checks()``: prints every check as ok, FAILED or XFAIL (a failure expected for a stated
  reason); ``case(name, function, ...)`` runs one case, and a ``SkipCase`` raised in it (a
  terminal or tool that cannot start here) prints SKIPPED with the reason and does not fail;
  ``finish()`` exits 1 when a check failed.
- The program's steps as a person takes them: ``close_about``, ``bar_on_output`` (the bar on
  Output, its pull-down closed), ``start_drawing`` (Drawing lines with the default answers),
  ``wait_drawn`` (the last set saved through OLMA_SAVE_PICTURES, then the screen still),
  ``run_algorithm`` (checks the run screen), ``check_about_contrast``,
  ``check_picture_in_place``; ``make_data(folder)`` writes sets 201-211 with the sample program.
- ``ARTEFACTS``: where screenshots are kept ($OLMA_E2E_ARTEFACTS, else a temporary folder).
- ``XTERM_10X20``: xterm's 10 x 20 font with the symbols (the short name "10x20" lacks them).
"""

import collections
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

import olma_e2e as e2e

ARTEFACTS = pathlib.Path(os.environ.get("OLMA_E2E_ARTEFACTS",
                                        os.path.join(tempfile.gettempdir(), "olma-e2e-artefacts")))

# The 16 PC colours as the VGA shows them.
VGA = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# xterm's default 16 colours in PC order (PC blue is ANSI colour 4, PC brown ANSI colour 3).
XTERM_16 = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xEE), (0x00, 0xCD, 0x00), (0x00, 0xCD, 0xCD),
    (0xCD, 0x00, 0x00), (0xCD, 0x00, 0xCD), (0xCD, 0xCD, 0x00), (0xE5, 0xE5, 0xE5),
    (0x7F, 0x7F, 0x7F), (0x5C, 0x5C, 0xFF), (0x00, 0xFF, 0x00), (0x00, 0xFF, 0xFF),
    (0xFF, 0x00, 0x00), (0xFF, 0x00, 0xFF), (0xFF, 0xFF, 0x00), (0xFF, 0xFF, 0xFF),
]

_CUBE = (0, 95, 135, 175, 215, 255)
# Entries 16-231 (the 6 x 6 x 6 cube) and 232-255 (the grey ramp) of xterm's 256 colours. The
# first 16 are left out: a mapping that wants fixed colours avoids them, as users change them.
XTERM_256 = ([(_CUBE[i // 36], _CUBE[i // 6 % 6], _CUBE[i % 6]) for i in range(216)] +
             [(8 + 10 * i,) * 3 for i in range(24)])

# xterm's 10 x 20 font with the line, shade and braille characters.
XTERM_10X20 = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1"

# Printable ASCII, in two terminal rows: the glyph atlas printed before the program starts.
ATLAS_ROWS = ["".join(chr(c) for c in range(33, 80)), "".join(chr(c) for c in range(80, 127))]


# konsole's window without its menu bar and its two tool bars: the window state Qt saves, with
# both tool bars marked hidden (konsole's own switches hide only the menu and tab bars).
KONSOLERC = """[MainWindow]
MenuBar=Disabled
RestorePositionForNextInstance=false
ToolBarsMovable=Disabled
State=AAAA/wAAAAD9AAAAAQAAAAAAAAAAAAAAAPwCAAAAAvsAAAAiAFEAdQBpAGMAawBDAG8AbQBtAGEAbgBkAHMARABvAG\
MAawAAAAAA/////wAAATcA////+wAAABwAUwBTAEgATQBhAG4AYQBnAGUAcgBEAG8AYwBrAAAAAAD/////AAAA5gD///8AAAK\
IAAABqQAAAAQAAAAEAAAACAAAAAj8AAAAAQAAAAIAAAACAAAAFgBtAGEAaQBuAFQAbwBvAGwAQgBhAHIAAAAAAP////8AAAAA\
AAAAAAAAABwAcwBlAHMAcwBpAG8AbgBUAG8AbwBsAGIAYQByAAAAAKD/////AAAAAAAAAAA=
"""


class SkipCase(Exception):
    """A terminal or tool that cannot start here: the case is skipped with this reason."""


# -- colours ------------------------------------------------------------------------------------

def _linear(channel):
    c = channel / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    """Relative luminance (0 black to 1 white) as WCAG defines it."""
    r, g, b = (_linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(a, b):
    """WCAG contrast ratio, 1 (no contrast) to 21 (black on white)."""
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def lightness(rgb):
    """CIE L* (0 to 100) of a colour: how light a person sees it."""
    y = luminance(rgb)
    return 116 * y ** (1 / 3) - 16 if y > 216 / 24389 else y * 24389 / 27


def colour_distance(a, b):
    return max(abs(a[0] - b[0]), abs(a[1] - b[1]), abs(a[2] - b[2]))


def nearest(rgb, palette):
    """(index, distance) of the palette entry nearest to rgb."""
    return min(((i, colour_distance(rgb, p)) for i, p in enumerate(palette)), key=lambda t: t[1])


def nearest_256(rgb):
    """The entry of xterm's 256-colour cube and grey ramp nearest to rgb."""
    def squared(p):
        return sum((x - y) ** 2 for x, y in zip(p, rgb))
    return min(XTERM_256, key=squared)


def palette_as_shown(mode):
    """The 16 PC colours as a terminal shows them in a colour mode: 'vga', '256' or '16'."""
    if mode == "vga":
        return list(VGA)
    if mode == "256":
        return [nearest_256(c) for c in VGA]
    return list(XTERM_16)


def colour_mode_of(light_grey):
    """Which colour mode the text screen is in, from how it shows light grey (PC colour 7)."""
    for mode in ("vga", "256", "16"):
        if colour_distance(light_grey, palette_as_shown(mode)[7]) <= 1:
            return mode
    return None


def text_contrast(shot, rect):
    """(contrast ratio, background, ink, lightness difference) of text in a region.

    The background is the commonest colour; the ink is the colour of strongest contrast with it
    among those that cover at least 3 % of the other pixels (so the smoothed edges of an
    anti-aliased font do not count as ink on their own)."""
    counts = shot.colours(rect)
    background = counts.most_common(1)[0][0]
    others = sum(n for c, n in counts.items() if c != background)
    if others == 0:
        return 1.0, background, background, 0.0
    candidates = [c for c, n in counts.items() if c != background and n >= 0.03 * others]
    ink = max(candidates, key=lambda c: contrast_ratio(c, background))
    return (contrast_ratio(ink, background), background, ink,
            abs(lightness(ink) - lightness(background)))


# -- screenshots --------------------------------------------------------------------------------

class Shot:
    """An RGB screenshot; rectangles are (x, y, width, height) in pixels."""

    def __init__(self, width, height, data, display=None):
        self.width, self.height, self.data = width, height, data
        self.display = display
        self.path = None

    @staticmethod
    def from_ppm(ppm):
        # P6 header: magic, width, height, maximum value, each separated by white space.
        fields = []
        position = 0
        while len(fields) < 4:
            while ppm[position:position + 1].isspace():
                position += 1
            if ppm[position:position + 1] == b"#":
                position = ppm.index(b"\n", position) + 1
                continue
            end = position
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[position:end])
            position = end
        position += 1
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise e2e.E2EFailure(f"unexpected screenshot format {fields}")
        width, height = int(fields[1]), int(fields[2])
        return Shot(width, height, ppm[position:position + width * height * 3])

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def clip(self, rect):
        x, y, w, h = rect
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + w), min(self.height, y + h)
        return x0, y0, max(0, x1 - x0), max(0, y1 - y0)

    def rows(self, rect):
        """The region's pixel rows as bytes (3 per pixel)."""
        x, y, w, h = self.clip(rect)
        for yy in range(y, y + h):
            start = (yy * self.width + x) * 3
            yield self.data[start:start + w * 3]

    def region(self, rect):
        """The region's pixels as a bytes object (to compare two shots pixel for pixel)."""
        return b"".join(self.rows(rect))

    def pixels(self, rect):
        for row in self.rows(rect):
            yield from zip(row[0::3], row[1::3], row[2::3])

    def colours(self, rect):
        """Counter of the colours in a region."""
        return collections.Counter(self.pixels(rect))

    def lit(self, rect, threshold=40):
        """Number of pixels brighter than near-black in a region."""
        return sum(n for c, n in self.colours(rect).items() if max(c) > threshold)

    def bounding_box(self, rect, threshold=40):
        """(x, y, w, h) of the lit pixels of a region, or None when all is dark."""
        x, y, w, h = self.clip(rect)
        xs, ys = [], []
        for dy, row in enumerate(self.rows(rect)):
            lit = [i // 3 for i in range(0, len(row), 3)
                   if row[i] > threshold or row[i + 1] > threshold or row[i + 2] > threshold]
            if lit:
                ys.append(y + dy)
                xs.extend((lit[0] + x, lit[-1] + x))
        if not ys:
            return None
        return min(xs), ys[0], max(xs) - min(xs) + 1, ys[-1] - ys[0] + 1

    def differences(self, other, rect):
        """(count, bounding box) of the pixels in which two shots differ within a region."""
        count, xs, ys = 0, [], []
        x, y, w, h = self.clip(rect)
        for dy, (a, b) in enumerate(zip(self.rows(rect), other.rows(rect))):
            if a == b:
                continue
            for i in range(0, len(a), 3):
                if a[i:i + 3] != b[i:i + 3]:
                    count += 1
                    xs.append(x + i // 3)
                    ys.append(y + dy)
        if not count:
            return 0, None
        return count, (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def save(self, path, rect=None):
        """Writes the shot (or a region of it) as PNG and remembers the path."""
        path = pathlib.Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        x, y, w, h = self.clip(rect or (0, 0, self.width, self.height))
        ppm = b"P6\n%d %d\n255\n" % (w, h) + self.region((x, y, w, h))
        subprocess.run(["convert", "ppm:-", str(path)], input=ppm, check=True, timeout=60)
        self.path = path
        return path


# -- the X server -------------------------------------------------------------------------------

def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise SkipCase(f"not installed: {', '.join(missing)}")


class Xvfb:
    """An X server on a display of its own, chosen by the server (-displayfd)."""

    def __init__(self, width=1024, height=768):
        require_tools("Xvfb", "import", "convert", "xdotool", "xwininfo")
        self.width, self.height = width, height
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        try:
            number = b""
            end = time.monotonic() + 30
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0, end - time.monotonic()))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    self.close()
                    raise SkipCase("Xvfb did not start")
                number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()

    def env(self, extra=None):
        env = dict(os.environ, DISPLAY=self.name)
        env.update(extra or {})
        return env

    def run(self, *args, check=True, timeout=30):
        result = subprocess.run(list(args), env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise e2e.E2EFailure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def screenshot(self):
        ppm = subprocess.run(["import", "-display", self.name, "-window", "root", "-depth", "8",
                              "ppm:-"], capture_output=True, check=True, timeout=60).stdout
        shot = Shot.from_ppm(ppm)
        shot.display = self.name
        return shot

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# -- the terminals ------------------------------------------------------------------------------

def clean_environment(extra=None):
    """What a user's terminal passes on: no test settings, no OLMA_ variables, no tmux."""
    env = {
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("HOME", "/tmp"),
        "SHELL": "/bin/sh",
    }
    for name, value in (extra or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def olma_command(folder, env=None, unset=(), program="olma", args=(), keep_open=False):
    """A command that runs the program in folder with env added and the variables in unset
    removed (after the terminal has set its own), and writes its exit status to olma.status.
    keep_open keeps the terminal open after the program (for what it left behind)."""
    folder = pathlib.Path(folder)
    settings = [f"{k}={v}" for k, v in (env or {}).items()]
    removed = [x for name in unset for x in ("-u", name)]
    after = "; exec sleep 60" if keep_open else ""
    return (["env", *removed, *settings, "/bin/sh", "-c",
             '"$0" "$@"; echo $? > "$(dirname "$0")/olma.status"' + after, str(folder / program),
             *args])


class Terminal:
    """A terminal on an Xvfb of its own, at the top-left, with a known font and border.

    kind: "xterm" (options: font as in -fn, else xterm's own; term for TERM, as -tn; vt340 for
    -ti vt340 with sixel), "mlterm" (font_size in pixels), "st" (font_size in pixels),
    "kitty" (font_size in points),
    "konsole" (font_size in points) or "foot" (font_size in pixels). foot speaks Wayland only:
    it runs under a weston of its own that shows its output as a window on the Xvfb, and fills
    that output (about columns x rows of its cells; the size it ends up with is read back).
    default_size (kitty): the window and font kitty opens with when nothing is set, its size in
    cells read back.
    """

    def __init__(self, kind, command, columns=80, rows=25, cwd=None, font=None, term=None,
                 vt340=False, font_size=None, extra_args=(), env=None, screen=(1024, 768),
                 name=None, default_size=False):
        self.kind, self.columns, self.rows = kind, columns, rows
        self.name = name or kind
        self.work = pathlib.Path(tempfile.mkdtemp(prefix=f"olma-{kind}-"))
        self.x = None
        self.proc = None
        self.border = 0
        self._last_shot = None
        self.compositor = None
        self.inset = (0, 0)
        self.default_size = default_size
        try:
            require_tools(kind, *(["weston"] if kind == "foot" else []))
            self.x = Xvfb(*screen)
            self._start(kind, command, cwd, font, term, vt340, font_size, extra_args, env)
        except BaseException:
            self.close()
            raise

    def _start(self, kind, command, cwd, font, term, vt340, font_size, extra_args, env):
        go = self.work / "go"
        ready = self.work / "ready"
        atlas = self.work / "atlas.txt"
        size = self.work / "size"
        # Home, clear, the atlas rows at the top; the command starts once the test has seen them.
        atlas.write_text("\x1b[H\x1b[2J" + "\r\n".join(ATLAS_ROWS) + "\r\n")
        # Until the test says go, the terminal's size in cells is kept in a file (foot is
        # resized to its output only after it has started).
        wrapper = ["/bin/sh", "-c",
                   f'stty -echo; cat "{atlas}"; : > "{ready}"; '
                   f'while [ ! -e "{go}" ]; do stty size > "{size}.new"; mv "{size}.new" '
                   f'"{size}"; sleep 0.05; done; stty echo; exec "$@"',
                   "olma-wrapper", *command]
        geometry = f"{self.columns}x{self.rows}+0+0"
        extra = {}
        if kind == "xterm":
            self.border = 2
            # Without -fn xterm takes its UTF-8 font (6 x 13, with the line, shade and braille
            # characters); short names such as "6x13" are Latin-1 fonts that lack them.
            args = ["xterm", *(["-fn", font] if font else []), "-geometry", geometry, "-b",
                    str(self.border), "-xrm", "XTerm*metaSendsEscape: true"]
            if term:
                args += ["-tn", term]
            if vt340:
                args += ["-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340"]
            args += [*extra_args, "-e", *wrapper]
        elif kind == "mlterm":
            self.border = 0
            args = ["mlterm", "-g", geometry, f"--border={self.border}", "-w",
                    str(font_size or 14), "--sb=false", *extra_args, "-e", *wrapper]
        elif kind == "st":
            # st's own border of 2 pixels; it sets TERM=st-256color itself.
            self.border = 2
            args = ["st", "-g", geometry, "-f",
                    f"DejaVu Sans Mono:pixelsize={font_size or 14}:antialias=false",
                    *extra_args, "-e", *wrapper]
        elif kind == "kitty":
            self.border = 0
            # kitty draws with OpenGL; Xvfb has none but Mesa's software renderer.
            extra["LIBGL_ALWAYS_SOFTWARE"] = "1"
            sizes = [] if self.default_size else [
                "-o", f"font_size={font_size or 10}", "-o", f"initial_window_width={self.columns}c",
                "-o", f"initial_window_height={self.rows}c"]
            args = ["kitty", "--config", "NONE", *sizes,
                    "-o", "remember_window_size=no", "-o", "window_padding_width=0",
                    "-o", "placement_strategy=top-left", "-o", "cursor_blink_interval=0",
                    "-o", "enable_audio_bell=no", *extra_args, *wrapper]
        elif kind == "konsole":
            self.border = 0
            # No menu, tab, tool or scroll bar and no margin; the cells then start 3 pixels in
            # from the window's left edge (as measured with a row in reverse video).
            self.inset = (3, 0)
            extra.update(self._private_folders())
            (self.work / "config" / "konsolerc").write_text(KONSOLERC)
            args = ["konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "--notransparency",
                    "-p", f"TerminalColumns={self.columns}", "-p", f"TerminalRows={self.rows}",
                    "-p", "TerminalMargin=0", "-p", "ScrollBarPosition=2",
                    "-p", "BlinkingCursorEnabled=false", "-p", "AntiAliasFonts=false",
                    "-p", f"Font=DejaVu Sans Mono,{font_size or 10}", *extra_args, "-e", *wrapper]
        elif kind == "foot":
            self.border = 0
            pixels = font_size or 14
            # Smoothed glyphs come out in other shapes in other colours than the atlas's, and
            # then read back wrong; so do konsole's.
            extra.update(self._private_folders())
            extra["WAYLAND_DISPLAY"] = self._start_weston(pixels)
            config = self.work / "foot.ini"
            # Asked for at the size the output gives it, so it starts there and is not resized.
            config.write_text(f"font=DejaVu Sans Mono:pixelsize={pixels}:antialias=false\n"
                              "pad=0x0\n"
                              f"initial-window-size-chars={self.columns}x{self.rows}\n"
                              "[cursor]\nblink=no\n[mouse]\nhide-when-typing=yes\n")
            args = ["foot", "--config", str(config), *extra_args, *wrapper]
        else:
            raise ValueError(kind)
        environment = clean_environment(env)
        environment.update(extra)
        environment["DISPLAY"] = self.x.name
        self.log = open(self.work / "terminal.log", "wb")
        self.proc = subprocess.Popen(args, cwd=str(cwd or self.work), env=environment,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        end = time.monotonic() + 30
        while not ready.exists():
            if self.proc.poll() is not None:
                raise SkipCase(f"{self.name} ended at once (status {self.proc.returncode}): "
                               f"{self._log_tail()}")
            if time.monotonic() > end:
                raise SkipCase(f"{self.name} did not start within 30 s: {self._log_tail()}")
            time.sleep(0.05)
        if kind == "foot" or self.default_size:
            # foot takes the whole output: its size in cells once it has held for half a second.
            self.rows, self.columns = self._settled_size(size)
        self._find_window()
        # The atlas: wait until it is drawn and the screen holds still.
        shot = self.wait_for(lambda s: self._atlas_drawn(s), 15, "the glyph atlas")
        self._make_atlas(shot)
        go.write_text("")
        self.x.run("xdotool", "windowfocus", "--sync", self.window)
        if kind == "foot":
            # weston draws the pointer over its output: to the window's corner, and foot hides it
            # from the first key on.
            x, y, w, h = self.window_rect
            self.x.run("xdotool", "mousemove", str(x + w - 1), str(y + h - 1))

    def _settled_size(self, size):
        last, since = None, time.monotonic()
        end = since + 15
        while time.monotonic() < end:
            try:
                now = size.read_text().split()
            except OSError:
                now = None
            if now != last:
                last, since = now, time.monotonic()
            elif now and time.monotonic() - since >= 0.5:
                return int(now[0]), int(now[1])
            time.sleep(0.05)
        raise SkipCase(f"{self.name} never told its size: {self._log_tail()}")

    def _private_folders(self):
        """Runtime, configuration and state folders of the test's own, as a desktop session
        would give them (konsole and weston want them; nothing of the user's is touched)."""
        folders = {}
        for name, sub in (("XDG_RUNTIME_DIR", "runtime"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("XDG_STATE_HOME", "state"),
                          ("XDG_CACHE_HOME", "cache")):
            folder = self.work / sub
            folder.mkdir(mode=0o700, exist_ok=True)
            folders[name] = str(folder)
        return folders

    def _start_weston(self, font_pixels):
        """weston with its output as a window on the Xvfb, in kiosk mode (the one client fills
        the output); returns its socket name. The output holds columns x rows cells of DejaVu
        Sans Mono at font_pixels (8 x 17 at 14 pixels)."""
        cell_width = round(font_pixels * 0.6)
        cell_height = round(font_pixels * 17 / 14)
        socket = f"olma-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        folders = self._private_folders()
        config = self.work / "weston.ini"
        config.write_text("[core]\nidle-time=0\n[shell]\nlocking=false\n")
        self.compositor_log = open(self.work / "weston.log", "wb")
        self.compositor = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
             f"--width={self.columns * cell_width}", f"--height={self.rows * cell_height}",
             f"--socket={socket}", f"--config={config}", "--idle-time=0"],
            env=clean_environment({**folders, "DISPLAY": self.x.name}),
            stdout=self.compositor_log, stderr=subprocess.STDOUT, start_new_session=True)
        path = pathlib.Path(folders["XDG_RUNTIME_DIR"]) / socket
        end = time.monotonic() + 30
        while not path.exists():
            if self.compositor.poll() is not None or time.monotonic() > end:
                self.compositor_log.flush()
                tail = (self.work / "weston.log").read_text(errors="replace")[-400:].strip()
                raise SkipCase(f"weston did not start: {tail}")
            time.sleep(0.05)
        return socket

    def _log_tail(self):
        try:
            self.log.flush()
            return (self.work / "terminal.log").read_text(errors="replace")[-400:].strip()
        except OSError:
            return ""

    def _find_window(self):
        end = time.monotonic() + 15
        while True:
            tree = self.x.run("xwininfo", "-root", "-children", check=False)
            windows = []
            for line in tree.splitlines():
                line = line.strip()
                if line.startswith("0x") and "+" in line:
                    ident = line.split()[0]
                    size = [p for p in line.split() if "x" in p and "+" in p]
                    if size:
                        w, h = size[0].split("+")[0].split("x")
                        if int(w) > 50 and int(h) > 50:
                            windows.append((int(w) * int(h), ident))
            if windows:
                self.window = max(windows)[1]
                break
            if time.monotonic() > end:
                raise SkipCase(f"{self.name} showed no window")
            time.sleep(0.1)
        # The text area: the largest window inside the top-level one (xterm's VT100 widget),
        # or the top-level window itself; the border lies inside it.
        info = self._window_info(self.window)
        tree = self.x.run("xwininfo", "-id", self.window, "-children")
        best = (info["width"] * info["height"], self.window)
        for line in tree.splitlines():
            line = line.strip()
            if line.startswith("0x"):
                child = self._window_info(line.split()[0])
                if child["mapped"] and child["width"] * child["height"] > best[0] * 0.5:
                    best = max(best, (child["width"] * child["height"], line.split()[0]))
        self.area_window = best[1]
        area = self._window_info(best[1])
        inner_w = area["width"] - 2 * self.border - self.inset[0]
        inner_h = area["height"] - 2 * self.border - self.inset[1]
        self.cell_width = inner_w // self.columns
        self.cell_height = inner_h // self.rows
        self.origin = (area["x"] + self.border + self.inset[0],
                       area["y"] + self.border + self.inset[1])
        self.window_rect = (info["x"], info["y"], info["width"], info["height"])

    def size_in_cells(self):
        """(columns, rows) the terminal's text area holds now, as its window has it."""
        area = self._window_info(self.area_window)
        return ((area["width"] - 2 * self.border) // self.cell_width,
                (area["height"] - 2 * self.border) // self.cell_height)

    def _window_info(self, ident):
        text = self.x.run("xwininfo", "-id", ident)
        values = {"mapped": "IsViewable" in text}
        for line in text.splitlines():
            line = line.strip()
            for key, name in (("Absolute upper-left X:", "x"), ("Absolute upper-left Y:", "y"),
                              ("Width:", "width"), ("Height:", "height")):
                if line.startswith(key):
                    values[name] = int(line.split(":")[1])
        return values

    def _atlas_drawn(self, shot):
        # Both ends of the two atlas rows carry ink, and two shots in a row are the same.
        cells = [(1, 1), (1, len(ATLAS_ROWS[0])), (2, 1), (2, len(ATLAS_ROWS[1]))]
        inked = all(len(shot.colours(self.cell_rect(r, c))) > 1 for r, c in cells)
        same = self._last_shot is not None and self._last_shot.data == shot.data
        self._last_shot = shot
        return inked and same

    def _make_atlas(self, shot):
        self.glyphs = {}
        for row, text in enumerate(ATLAS_ROWS, start=1):
            for column, char in enumerate(text, start=1):
                bits = self._cell_bits(shot, row, column)
                if bits is not None:
                    self.glyphs.setdefault(bits, char)

    # -- geometry -------------------------------------------------------------------------------

    def cell_rect(self, row, column, rows=1, columns=1):
        """Pixels of terminal cells from (row, column), 1-based."""
        x = self.origin[0] + (column - 1) * self.cell_width
        y = self.origin[1] + (row - 1) * self.cell_height
        return x, y, columns * self.cell_width, rows * self.cell_height

    def screen_origin(self):
        """(row, column) offset of the program's 80 x 25 screen, centred in the terminal."""
        return (self.rows - 25) // 2, (self.columns - 80) // 2

    def screen_rect(self, top=1, left=1, bottom=25, right=80):
        """Pixels of the cells top..bottom, left..right of the program's 80 x 25 screen."""
        dr, dc = self.screen_origin()
        return self.cell_rect(top + dr, left + dc, bottom - top + 1, right - left + 1)

    def text_area(self):
        """Pixels of the whole terminal's cells."""
        return self.cell_rect(1, 1, self.rows, self.columns)

    # -- reading text off the pixels ----------------------------------------------------------

    def _cell_bits(self, shot, row, column):
        """A cell's glyph as an int of bits (ink 1), independent of its colours; None if blank."""
        rect = self.cell_rect(row, column)
        pixels = list(shot.pixels(rect))
        counts = collections.Counter(pixels)
        background = counts.most_common(1)[0][0]
        ink = max(counts, key=lambda c: colour_distance(c, background))
        spread = colour_distance(ink, background)
        if spread < 12:
            return None
        bits = 0
        for p in pixels:
            bits = (bits << 1) | (colour_distance(p, background) * 2 > spread)
        return bits

    def read_cell(self, shot, row, column):
        bits = self._cell_bits(shot, row, column)
        if bits is None:
            return " "
        if bits in self.glyphs:
            return self.glyphs[bits]
        # Anti-aliased fonts smooth edges differently in other colours: the nearest glyph,
        # if it is near enough.
        best, distance = "?", None
        for glyph, char in self.glyphs.items():
            d = (glyph ^ bits).bit_count()
            if distance is None or d < distance:
                best, distance = char, d
        limit = max(4, bits.bit_count() // 5)
        if distance is not None and distance <= limit:
            return best
        # A few pixels of a neighbour's smoothed edge in an otherwise blank cell.
        return " " if bits.bit_count() <= 4 else "?"

    def read_row(self, shot, row, first=1, last=None):
        """The text of a terminal row as far as the glyph atlas knows it ('?' for others)."""
        last = last or self.columns
        return "".join(self.read_cell(shot, row, c) for c in range(first, last + 1))

    def read_screen(self, shot):
        return [self.read_row(shot, r) for r in range(1, self.rows + 1)]

    # -- input ----------------------------------------------------------------------------------

    def keys(self, *names, delay=0.15):
        """Types X key names (``Return``, ``Escape``, ``alt+w``, ``x``) into the terminal.

        After each key there is a pause, so that a lone Escape is never read together with the
        next key as Alt+key."""
        for name in names:
            self.x.run("xdotool", "key", "--clearmodifiers", name)
            time.sleep(delay)

    def type_text(self, text):
        self.x.run("xdotool", "type", "--delay", "40", text)

    # -- waiting --------------------------------------------------------------------------------

    def screenshot(self):
        return self.x.screenshot()

    def keep(self, shot, name):
        """Saves a screenshot (cropped to the window) as an artefact and returns its path."""
        return shot.save(ARTEFACTS / f"{name}.png", self.window_rect)

    def wait_for(self, predicate, timeout=10.0, what="the screen state", name=None):
        """Polls screenshots until predicate(shot) holds; returns that shot.

        On timeout the last screenshot is kept and named in the failure."""
        end = time.monotonic() + timeout
        while True:
            shot = self.screenshot()
            if predicate(shot):
                return shot
            if time.monotonic() > end:
                path = self.keep(shot, name or f"timeout-{self.name}-{os.getpid()}")
                raise e2e.E2EFailure(f"{self.name}: timed out after {timeout}s waiting for "
                                     f"{what}; screenshot kept as {path}")
            if self.proc.poll() is not None:
                path = self.keep(shot, name or f"ended-{self.name}-{os.getpid()}")
                raise e2e.E2EFailure(f"{self.name} ended (status {self.proc.returncode}) "
                                     f"before {what}; screenshot kept as {path}")
            time.sleep(0.15)

    def wait_for_text(self, text, timeout=10.0, rows=None):
        """Waits until a terminal row holds text (read off the pixels)."""
        rows = rows or range(1, self.rows + 1)
        return self.wait_for(lambda s: any(text in self.read_row(s, r) for r in rows), timeout,
                             f"{text!r} on the screen")

    def wait_still(self, rect, seconds=1.0, timeout=30.0, what="the picture to hold still"):
        """Waits until a region has not changed for the given time; returns the last shot."""
        state = {"data": None, "since": time.monotonic()}

        def still(shot):
            data = shot.region(rect)
            now = time.monotonic()
            if data != state["data"]:
                state["data"], state["since"] = data, now
                return False
            return now - state["since"] >= seconds
        return self.wait_for(still, timeout, what)

    def wait_exit(self, status_file, timeout=10.0):
        """The program's exit status from the file olma_command writes."""
        status_file = pathlib.Path(status_file)
        end = time.monotonic() + timeout
        while not status_file.exists() or not status_file.read_text().strip():
            if time.monotonic() > end:
                path = self.keep(self.screenshot(), f"no-exit-{self.name}-{os.getpid()}")
                raise e2e.E2EFailure(f"{self.name}: the program did not end within {timeout}s; "
                                     f"screenshot kept as {path}")
            time.sleep(0.1)
        return int(status_file.read_text().strip())

    # -- lifetime -------------------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait()
        if getattr(self, "log", None):
            self.log.close()
        if self.compositor is not None and self.compositor.poll() is None:
            self.compositor.terminate()
            try:
                self.compositor.wait(10)
            except subprocess.TimeoutExpired:
                self.compositor.kill()
                self.compositor.wait()
        if getattr(self, "compositor_log", None):
            self.compositor_log.close()
        if self.x is not None:
            self.x.close()
        shutil.rmtree(self.work, True)


# -- checks -------------------------------------------------------------------------------------

class Checks:
    """Named checks of one test file: each printed as it is made, failures counted at the end."""

    def __init__(self):
        self.failed = []
        self.skipped = []

    def expect(self, condition, what, expected_failure=None):
        """Records one check. expected_failure names why a failure is expected for now: such a
        failure is printed as XFAIL and does not fail the test (a pass then is printed too)."""
        if condition:
            print(f"ok: {what}" + (f" (was expected to fail: {expected_failure})"
                                   if expected_failure else ""))
        elif expected_failure:
            print(f"XFAIL: {what} -- expected to fail: {expected_failure}")
        else:
            print(f"FAILED: {what}")
            self.failed.append(what)
        sys.stdout.flush()
        return condition

    def case(self, name, function, *args, **options):
        """Runs one case; a SkipCase skips it with its reason, a failure is recorded."""
        print(f"== {name}")
        sys.stdout.flush()
        try:
            function(self, *args, **options)
        except SkipCase as reason:
            print(f"SKIPPED: {name}: {reason}")
            self.skipped.append(name)
        except e2e.E2EFailure as failure:
            print(f"FAILED: {name}: {failure}")
            self.failed.append(name)
        sys.stdout.flush()

    def finish(self):
        if self.failed:
            print(f"{len(self.failed)} check(s) failed: {'; '.join(self.failed)}",
                  file=sys.stderr)
            sys.exit(1)
        print("ok")


# -- the program's steps ------------------------------------------------------------------------

SETS = range(201, 212)


def screen_bar_shown(t):
    return lambda shot: "Choose menu" in t.read_row(shot, t.screen_origin()[0] + 25)


def close_about(t):
    t.wait_for_text("About", 15)
    t.keys("Return")
    t.wait_for(screen_bar_shown(t), 10, "the menu bar")


def start_drawing(t):
    """Output > Drawing lines from the bar (the pull-down closed), with the default answers."""
    t.keys("Return")
    t.wait_for_text("Drawing lines")
    t.keys("Return")
    t.wait_for_text("Will you set window ?", 30)
    t.keys("Return")
    t.wait_for_text("Choose type of display:")
    t.keys("Return")
    t.wait_for_text("Press any key to draw lines !")
    t.keys("Return")


def wait_drawn(t, pictures, timeout=60):
    """The last set's picture saved, then the terminal still for a second: the drawing ended and
    waits for its key."""
    last = pathlib.Path(pictures) / f"d505_{SETS[-1]}.png"
    end = time.monotonic() + timeout
    while not last.exists():
        if time.monotonic() > end:
            path = t.keep(t.screenshot(), f"{t.name}-not-drawn")
            raise e2e.E2EFailure(f"{t.name}: set {SETS[-1]} was never drawn; see {path}")
        time.sleep(0.2)
    return t.wait_still(t.text_area(), 1.0, 30, "the finished picture to hold still")


def expected_picture(t, limit=None):
    """The 4:3 area, centred, as large as the terminal's cells allow (and within limit pixels),
    with and without the last row kept free: (x, y, w, h) pixel rectangles."""
    areas = []
    for rows in (t.rows, t.rows - 1):
        area_w, area_h = t.columns * t.cell_width, rows * t.cell_height
        w, h = (area_w, area_w * 3 // 4) if area_w * 3 <= area_h * 4 else (area_h * 4 // 3, area_h)
        if limit and (w > limit or h > limit):
            scale = min(limit / w, limit / h)
            w, h = int(w * scale), int(h * scale)
        x = t.origin[0] + (area_w - w) // 2
        y = t.origin[1] + (area_h - h) // 2
        areas.append((x, y, w, h))
    return areas


def union(rects, margin_x=0, margin_y=0):
    x0 = min(r[0] for r in rects) - margin_x
    y0 = min(r[1] for r in rects) - margin_y
    x1 = max(r[0] + r[2] for r in rects) + margin_x
    y1 = max(r[1] + r[3] for r in rects) + margin_y
    return x0, y0, x1 - x0, y1 - y0


def check_picture_in_place(checks, t, shot, path, expected_failure=None):
    areas = expected_picture(t)
    box = shot.bounding_box(t.text_area())
    lit = shot.lit(t.text_area())
    smallest = min(a[2] for a in areas), min(a[3] for a in areas)
    checks.expect(lit > 0.02 * smallest[0] * smallest[1],
                  f"picture present: {lit} lit pixels in the terminal (see {path})",
                  expected_failure)
    if box is None:
        return
    # Within a cell of where the program places it, black all around.
    allowed = union(areas, t.cell_width, t.cell_height)
    inside = (box[0] >= allowed[0] and box[1] >= allowed[1] and
              box[0] + box[2] <= allowed[0] + allowed[2] and
              box[1] + box[3] <= allowed[1] + allowed[3])
    checks.expect(inside, f"picture in place: lit pixels {box} lie within {allowed}, "
                          f"black around", expected_failure)
    checks.expect(box[2] >= 0.85 * smallest[0] and box[3] >= 0.85 * smallest[1],
                  f"picture full size: {box[2]}x{box[3]} pixels of a {smallest[0]}x"
                  f"{smallest[1]} area", expected_failure)


def program_pids(folder, program="olma"):
    """The process ids of the program that runs from folder (by its executable's path)."""
    target = os.path.realpath(pathlib.Path(folder) / program)
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == target:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def check_same_as_repaint(checks, t, folder, shot, path, expected_failure=None):
    """The picture the terminal built up from the drawing's frames (changed rows alone, where the
    method sends them) is pixel for pixel the one a full repaint draws, over the whole terminal:
    the frame's lines next to every update included. A SIGWINCH without a new size makes the
    program wipe the picture and send it whole."""
    pids = program_pids(folder)
    checks.expect(len(pids) == 1, f"the program runs once from {folder} ({pids})")
    if len(pids) != 1:
        return
    rect = t.text_area()
    os.kill(pids[0], signal.SIGWINCH)
    time.sleep(1.0)
    repainted = t.wait_still(rect, 1.0, 30, "the repainted picture to hold still")
    repaint_path = t.keep(repainted, f"{t.name}-repainted")
    differing, where = shot.differences(repainted, rect)
    checks.expect(differing == 0,
                  f"the picture built from the drawing's frames ({path}) is the one a full "
                  f"repaint shows ({repaint_path}): {differing} pixels differ, within {where}",
                  expected_failure)


def make_data(folder):
    """Data sets 201 to 211 written by the sample algorithm program, as Run algoritm would."""
    (folder / "d505.wrk").write_bytes(b" 201\r\n 211\r\n")
    subprocess.run([str(folder / "d505_000.exe")], cwd=folder, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def prepare_drawing(build):
    """The program prepared with its data sets and a folder for the pictures it saves:
    (folder, pictures folder)."""
    folder = e2e.prepare_program(build)
    make_data(folder)
    pictures = folder / "pictures"
    pictures.mkdir()
    return folder, pictures


def check_drawing(checks, t, folder, pictures):
    """Waits for the drawing to finish, then checks it in place and against a full repaint;
    returns the screenshot."""
    shot = wait_drawn(t, pictures)
    path = t.keep(shot, f"{t.name}-drawing")
    check_picture_in_place(checks, t, shot, path)
    check_same_as_repaint(checks, t, folder, shot, path)
    return shot


def close_drawing_and_quit(checks, t, folder):
    """The drawing's final key back to the menu bar, then Alt+X ends the program with status 0."""
    t.keys("x")
    t.wait_for(screen_bar_shown(t), 10, "the menu bar after the drawing")
    t.keys("alt+x")
    status = t.wait_exit(folder / "olma.status")
    checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def bar_on_output(t):
    """The bar on Output with its pull-down closed: where a drawing returns to."""
    t.keys("alt+o")
    t.wait_for_text("Drawing lines")
    t.keys("Escape")
    t.wait_for(lambda s: not any("Drawing lines" in r for r in t.read_screen(s)), 10,
               "the pull-down to close")


# The PC's own white on light grey is 2.3:1 (VGA) and stays so in the 256-colour palette; with
# xterm's light grey of 229 it falls to 1.26:1, which a person can hardly read.
ABOUT_CONTRAST = 2.0


def check_about_contrast(checks, t, expected_failure=None):
    """The About box's text (its title and its lines) stands out from the box's background."""
    shot = t.wait_for_text("OLMA", 15)
    path = t.keep(shot, f"{t.name}-about")
    for what, rect in (("title", t.screen_rect(6, 36, 6, 44)),
                       ("text", t.screen_rect(7, 24, 17, 58))):
        ratio, background, ink, difference = text_contrast(shot, rect)
        checks.expect(ratio >= ABOUT_CONTRAST,
                      f"About box {what}: ink {ink} on {background}: contrast {ratio:.2f}:1 "
                      f"(at least {ABOUT_CONTRAST}:1), lightness difference {difference:.0f} "
                      f"L* (see {path})", expected_failure)
    return shot


def run_algorithm(checks, t, expected_failure=None):
    """Work > Run algoritm; checks the run screen as a person reads it at the prompt."""
    t.keys("alt+w")
    t.wait_for_text("Run algoritm")
    t.keys("Return")
    shot = t.wait_for_text("Press any key to continue !", 60)
    path = t.keep(shot, f"{t.name}-run-screen")
    rows = t.read_screen(shot)
    prompt = next(i for i, r in enumerate(rows) if "Press any key to continue !" in r)
    done = next((i for i, r in enumerate(rows) if "Heat equation: done" in r), None)
    written = [n for n in SETS if any(f"Heat equation: writing set {n}" in r for r in rows)]
    checks.expect(rows[0].startswith("Running program"),
                  f"run screen: row 1 reads {rows[0][:40].rstrip()!r} ('Running program ...')",
                  expected_failure)
    checks.expect(written == list(SETS),
                  f"run screen: the child's progress lines for sets {SETS[0]}-{SETS[-1]} are"
                  f" readable at the prompt (found {len(written)} of {len(SETS)}; see {path})",
                  expected_failure)
    checks.expect(done is not None and done < prompt,
                  f"run screen: 'Press any key to continue !' (row {prompt + 1}) comes after the "
                  f"child's last line 'Heat equation: done' (row "
                  f"{done + 1 if done is not None else 'none'})", expected_failure)
    t.keys("Return")
    t.wait_for(screen_bar_shown(t), 10, "the menu bar after the run")


def load_png(path):
    """A PNG file (such as a picture the program saved) as a Shot."""
    ppm = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=60).stdout
    return Shot.from_ppm(ppm)


def sub_cell_match(t, shot, picture, split=(2, 2), threshold=40):
    """How well the lit parts of a symbol-art picture follow the graphics screen.

    Each cell of the 80 x 25 screen is split into split[0] x split[1] parts, each matched with
    its share of the picture (which the symbol art spreads over the whole screen). Returns
    (precision, recall): the share of lit parts of the screenshot that are lit in the picture,
    and the share of the picture's lit parts that are lit in the screenshot. A terminal font
    that lacks the symbols shows a box for each, and the precision falls."""
    sx, sy = split
    x0, y0, width, height = t.screen_rect()
    columns, rows = 80 * sx, 25 * sy

    def lit_parts(image, left, top, w, h):
        parts = set()
        for j in range(rows):
            ya, yb = top + j * h // rows, top + (j + 1) * h // rows
            for i in range(columns):
                xa, xb = left + i * w // columns, left + (i + 1) * w // columns
                for row in image.rows((xa, ya, max(1, xb - xa), max(1, yb - ya))):
                    if max(row) > threshold:
                        parts.add((i, j))
                        break
        return parts

    seen = lit_parts(shot, x0, y0, width, height)
    drawn = lit_parts(picture, 0, 0, picture.width, picture.height)
    both = len(seen & drawn)
    return (both / len(seen) if seen else 0.0), (both / len(drawn) if drawn else 0.0)


def check_symbols_follow(checks, t, shot, picture):
    """Per half cell, what is lit in the screenshot is lit in the picture (a font without the
    symbols shows boxes, about 0.85), and per cell most of the picture is lit in the screenshot:
    the art thins the mesh so that its lines stay apart, which leaves some half cells of the
    dense picture dark, but a cell of the surface seldom lacks a line."""
    precision, _ = sub_cell_match(t, shot, picture, (2, 2))
    _, recall = sub_cell_match(t, shot, picture, (1, 1))
    checks.expect(precision >= 0.93 and recall >= 0.85,
                  f"the symbols follow the picture: {precision:.2f} of the lit half "
                  f"cells are lit in the graphics screen (at least 0.93), {recall:.2f} "
                  f"of its lit cells are shown (at least 0.85)")


def check_back_and_quit(checks, t, before, folder, what="text screen back pixel for pixel"):
    """The final key of a drawing gives back the text screen exactly as `before` showed it in the
    80x25 area; Alt+X then ends the program with status 0."""
    t.keys("x")
    rect = t.screen_rect()
    try:
        t.wait_for(lambda s: s.region(rect) == before.region(rect), 10,
                   "the text screen exactly as before the drawing")
        differing = 0
    except e2e.E2EFailure:
        after = t.screenshot()
        differing, where = after.differences(before, rect)
        t.keep(after, f"{t.name}-after-drawing")
        print(f"  {differing} pixels differ, within {where}")
    checks.expect(differing == 0, f"{what} after the final key")
    t.keys("alt+x")
    status = t.wait_exit(folder / "olma.status")
    checks.expect(status == 0, f"Alt+X ends the program (status {status})")


# -- symbol art inside a multiplexer ------------------------------------------------------------

# How far (0-255 per channel) a pixel may be from a palette colour and still count as it.
PALETTE_TOLERANCE = 8


class Multiplexer:
    """A multiplexer of its own: a name no other test shares and a configuration file of its own,
    removed again by close() after the subclass's quit()."""

    def __init__(self, kind, suffix, configuration):
        self.name = f"olma-rt-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        config = tempfile.NamedTemporaryFile("w", prefix=f"olma-rt-{kind}-", suffix=suffix,
                                             delete=False)
        config.write(configuration)
        config.close()
        self.config = pathlib.Path(config.name)

    def quit(self):
        raise NotImplementedError

    def close(self):
        self.quit()
        self.config.unlink(missing_ok=True)


def symbol_art_command(build, multiplexer):
    """The program prepared with its data sets, to run inside the multiplexer with symbol art
    (OLMA_GRAPHICS unset) and its pictures saved: (folder, pictures folder, command line)."""
    folder, pictures = prepare_drawing(build)
    command = multiplexer.command(olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)},
                                               unset=("OLMA_GRAPHICS",)))
    return folder, pictures, command


def menu_screen_and_palette(t):
    """The menu screen held still, the colour mode its light grey shows and the PC palette as
    that mode shows it."""
    before = t.wait_still(t.screen_rect(), 0.5, 10, "the menu screen to hold still")
    light_grey = before.pixel(*t.screen_rect(1, 40)[:2])
    mode = colour_mode_of(light_grey)
    palette = palette_as_shown(mode or "vga")
    print(f"  the text screen shows light grey as {light_grey}: {mode} colours")
    return before, mode, palette


def check_symbol_art_drawing(checks, t, pictures, mode, palette, read_text, reader):
    """Draws with the default answers and checks what the multiplexer shows: the strip's text
    in its own copy of the window (read_text, named reader), a picture, and every lit pixel in
    the palette. Returns the screenshot, its colour counts, the off-palette colours and the
    saved graphics screen."""
    start_drawing(t)
    shot = wait_drawn(t, pictures)
    path = t.keep(shot, f"{t.name}-drawing")
    # The strip's last text follows the last picture after the drawing's pause; on a loaded
    # machine the copy may be read a moment before it arrives.
    end = time.monotonic() + 10
    while True:
        text = read_text().split("\n")
        strip = [(i + 1, line) for i, line in enumerate(text) if "Field was drawn" in line]
        if strip or time.monotonic() > end:
            break
        time.sleep(0.2)
    checks.expect(len(strip) == 1 and "Field was drawn !" in strip[0][1],
                  f"strip text reads as text: {reader} row "
                  f"{strip[0][0] if strip else '?'} is "
                  f"{strip[0][1].strip() if strip else None!r}")
    lit = shot.lit(t.text_area())
    checks.expect(lit > 5000, f"a picture is drawn: {lit} lit pixels (see {path})")
    counts = shot.colours(t.text_area())
    strays = {c: n for c, n in counts.items() if max(c) > 24 and
              nearest(c, palette)[1] > PALETTE_TOLERANCE}
    checks.expect(not strays,
                  f"every lit pixel within {PALETTE_TOLERANCE} of the PC palette as the "
                  f"text screen shows it ({mode}); off-palette: "
                  f"{sorted(strays.items(), key=lambda kv: -kv[1])[:5]}")
    saved = load_png(pictures / f"d505_{SETS[-1]}.png")
    return shot, counts, strays, saved
