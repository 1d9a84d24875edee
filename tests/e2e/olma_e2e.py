"""End-to-end test helpers: the built program in a pseudo-terminal, read back through pyte.

Runs with Debian's /usr/bin/python3 and python3-pyte only. Each test script is started by CTest
as ``/usr/bin/python3 tests/e2e/test_x.py BUILD_DIR`` and must exit non-zero on failure.

A typical test::

    import sys
    import olma_e2e as e2e

    def main():
        folder = e2e.prepare_program(e2e.build_dir_from_argv())  # fresh copy, never BUILD_DIR
        with e2e.Session(folder / "olma") as s:               # 80x25, TERM=xterm-256color
            s.wait_for_text("\u2591")                          # desktop pattern is drawn
            cell = s.cell(3, 1)                                # 1-based row, column
            e2e.check(cell.char == "\u2591" and e2e.pc_colours(cell) == (1, 7), s, "desktop")
            s.send(e2e.alt("x"))                               # Alt+X: ESC x
            status = s.wait_exit(5)
            e2e.check(status == 0, s, f"exit status {status}")
            e2e.check(not s.cursor_hidden(), s, "cursor visible at the end")
            e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")

    if __name__ == "__main__":
        e2e.run(main)

What is here:

- ``prepare_program(build_dir)`` copies olma, d505.hlp and d505_*.exe into a new temporary
  folder (removed at exit) and returns it as a ``pathlib.Path``. Tests never write into BUILD_DIR
  and may run in parallel.
- ``Session(program, columns=80, rows=25, env=None, cwd=None, args=())`` starts the program in a
  pty with its own session and controlling terminal. ``env`` entries are added to a clean default
  environment (TERM=xterm-256color, LANG/LC_ALL=C.UTF-8, PATH, HOME); a value of None removes a
  variable. All output goes into ``s.screen`` (a pyte Screen) and ``s.output`` (raw bytes). pyte
  answers terminal queries (DA1) through the pty like a real terminal would.
  - ``send(*keys)``: each key is bytes, str (UTF-8) or a name from ``KEYS`` ("ENTER", "ESC",
    "UP", "CTRL_PGUP", "F1", ...). ``alt("x")`` is ESC + letter. After a lone ESC the next send
    waits until the ESC time limit has passed, so the two are not read as Alt+key.
  - ``wait_for(predicate, timeout)`` / ``wait_for_text(text, timeout)``: reads output (select on
    the pty, no busy loop) until the predicate on the session holds; raises ``E2EFailure`` with a
    screen dump on timeout or when the program ends first.
  - ``pump(seconds)``: keeps reading output for a while (for "nothing changes" checks).
  - ``row_text(row)``, ``rows()``, ``dump()``, ``cell(row, column)`` (pyte Char with ``.data``,
    ``.fg``, ``.bg``, ``.bold``; ``.char`` is an alias of ``.data``), ``cursor()`` (1-based row,
    column), ``cursor_hidden()``; rows and columns are 1-based.
  - ``resize(columns, rows)`` changes the pty size (the program gets SIGWINCH) and pyte's.
  - ``signal(sig)`` sends a signal to the program.
  - ``wait_exit(timeout)`` returns the exit code, or -N for a signal N; output is read meanwhile.
  - ``stty_before`` (taken before the start) and ``stty()`` give ``stty -g`` of the pty.
  - ``alternate_screen_active()`` tells from the raw output whether the program left the
    alternate screen it entered.
  - ``cpu_seconds(seconds)`` measures the program's CPU time (utime + stime from /proc) while
    reading its output for that long: for tests that the program idles without busy polling.
- ``pc_colours(cell)`` maps a pyte cell's colours to PC colour numbers (foreground 0-15,
  background 0-7), whether they came as 16-colour SGR (bright = bold in pyte) or as 24-bit VGA.
- ``Tmux(program, columns=80, rows=25, env=None, cwd=None)``: the program under tmux on a socket
  of its own (``tmux -L``), with ``send(*keys)`` (same names), ``capture()`` (``capture-pane -p
  -e`` text), ``screen()`` (that capture replayed into a pyte Screen, so ``cell()`` works the same),
  ``wait_for_text``, ``pane_format("#{alternate_on}")``, ``exit_status()`` (a shell stays in
  the pane after the program and prints it, so the pane's state after the end can be checked), and ``kill-server`` on close.
- ``check(condition, session, message)`` raises ``E2EFailure`` with a dump; ``run(main)`` runs a
  test's main, prints failures with their dump and exits 1 on failure.
"""

import atexit
import fcntl
import os
import pathlib
import re
import resource
import select
import shutil
import signal as signal_module
import struct
import subprocess
import sys
import tempfile
import termios
import time
import uuid

import pyte

# The time after a lone ESC after which the program reads it as the Esc key (with a margin).
ESC_GAP_SECONDS = 0.12

KEYS = {
    "ENTER": b"\r",
    "ESC": b"\x1b",
    "TAB": b"\t",
    "SHIFT_TAB": b"\x1b[Z",
    "BACKSPACE": b"\x7f",
    "CTRL_Y": b"\x19",
    "UP": b"\x1b[A",
    "DOWN": b"\x1b[B",
    "RIGHT": b"\x1b[C",
    "LEFT": b"\x1b[D",
    "HOME": b"\x1b[H",
    "END": b"\x1b[F",
    "PGUP": b"\x1b[5~",
    "PGDN": b"\x1b[6~",
    "CTRL_PGUP": b"\x1b[5;5~",
    "CTRL_PGDN": b"\x1b[6;5~",
    "INS": b"\x1b[2~",
    "DEL": b"\x1b[3~",
    "F1": b"\x1bOP",
}

# PC colour numbers 0-7 by pyte's colour names (pyte follows ANSI order, the PC does not).
_PC_BY_NAME = {
    "black": 0,
    "blue": 1,
    "green": 2,
    "cyan": 3,
    "red": 4,
    "magenta": 5,
    "brown": 6,
    "white": 7,
}

# The VGA palette as 24-bit SGR colours appear in pyte (hex rrggbb).
_VGA_HEX = [
    "000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa", "aa5500", "aaaaaa",
    "555555", "5555ff", "55ff55", "55ffff", "ff5555", "ff55ff", "ffff55", "ffffff",
]

# The 256-colour palette entries the program uses for the PC colours, as pyte shows them.
_PALETTE_256_HEX = [
    "000000", "0000af", "00af00", "00afaf", "af0000", "af00af", "af5f00", "a8a8a8",
    "585858", "5f5fff", "5fff5f", "5fffff", "ff5f5f", "ff5fff", "ffff5f", "ffffff",
]


class E2EFailure(AssertionError):
    pass


def alt(letter):
    """Alt+letter as a terminal with metaSendsEscape sends it."""
    return b"\x1b" + letter.encode()


def key_bytes(key):
    if isinstance(key, bytes):
        return key
    if key in KEYS:
        return KEYS[key]
    return key.encode("utf-8")


def build_dir_from_argv():
    if len(sys.argv) < 2:
        raise SystemExit(f"usage: {sys.argv[0]} BUILD_DIR")
    return pathlib.Path(sys.argv[1]).resolve()


def prepare_program(build_dir):
    """Copies the program and the files next to it into a fresh temporary folder."""
    build_dir = pathlib.Path(build_dir)
    program = build_dir / "olma"
    if not program.exists():
        raise E2EFailure(f"{program} is not built")
    folder = pathlib.Path(tempfile.mkdtemp(prefix="olma-e2e-"))
    atexit.register(shutil.rmtree, folder, True)
    files = [program] + sorted(build_dir.glob("d505_*.exe"))
    for beside in ("d505.hlp", "olma-window.so"):
        if (build_dir / beside).exists():
            files.append(build_dir / beside)
    for path in files:
        shutil.copy2(path, folder / path.name)
    return folder


def base_environment(extra=None):
    env = {
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": os.environ.get("HOME", "/tmp"),
    }
    for name, value in (extra or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def pc_colours(cell):
    """(foreground 0-15, background 0-7) of a pyte cell, None for a colour pyte calls default."""
    def one(name, bright):
        if name in _PC_BY_NAME:
            return _PC_BY_NAME[name] + (8 if bright else 0)
        if name in _VGA_HEX:
            return _VGA_HEX.index(name)
        if name in _PALETTE_256_HEX:
            return _PALETTE_256_HEX.index(name)
        return None

    return one(cell.fg, cell.bold), one(cell.bg, False)


def dump_screen(screen, origin=(1, 1)):
    lines = []
    for number, line in enumerate(screen.display, start=1):
        lines.append(f"{number:3d}|{line}|")
    cursor = screen.cursor
    lines.append(f"cursor row {cursor.y + 1} column {cursor.x + 1}"
                 f" {'hidden' if cursor.hidden else 'visible'}")
    return "\n".join(lines)


class _Screen(pyte.Screen):
    """A pyte screen that answers terminal queries through the pty like a terminal does."""

    def __init__(self, columns, rows, reply):
        super().__init__(columns, rows)
        self._reply = reply

    def set_margins(self, *args, **kwargs):
        # pyte takes the private CSI ? Pm r (restore modes) for setting margins, and fails.
        if kwargs.get("private"):
            return
        # pyte reads CSI r (no parameters, as 0) as a new top margin; terminals reset the region.
        if args in ((), (0,)):
            args = ()
        super().set_margins(*args)

    def write_process_input(self, data):
        self._reply(data.encode("utf-8"))


def _cell(screen, row, column):
    char = screen.buffer[row - 1][column - 1]
    # pyte's Char is a namedtuple; give it the name the tests read.
    return _Cell(char)


class _Cell:
    __slots__ = ("data", "fg", "bg", "bold", "reverse")

    def __init__(self, char):
        self.data = char.data
        self.fg = char.fg
        self.bg = char.bg
        self.bold = char.bold
        self.reverse = char.reverse

    @property
    def char(self):
        return self.data

    def __repr__(self):
        return f"Cell({self.data!r} fg={self.fg} bg={self.bg} bold={self.bold})"


class Session:
    def __init__(self, program, columns=80, rows=25, env=None, cwd=None, args=()):
        self.program = pathlib.Path(program)
        self.columns = columns
        self.rows_count = rows
        self.output = bytearray()
        self.screen = _Screen(columns, rows, self._write)
        self.stream = pyte.ByteStream(self.screen)
        self.master, self.slave = os.openpty()
        self._set_size(columns, rows)
        os.set_blocking(self.master, False)
        self.stty_before = self.stty()
        self._esc_sent_at = None
        self.status = None
        self.proc = subprocess.Popen(
            [str(self.program), *args],
            stdin=self.slave, stdout=self.slave, stderr=self.slave,
            cwd=str(cwd or self.program.parent), env=base_environment(env),
            start_new_session=True, preexec_fn=_take_controlling_terminal, close_fds=True)
        try:
            self._pidfd = os.pidfd_open(self.proc.pid)
        except (AttributeError, OSError):
            self._pidfd = None

    # -- lifetime -----------------------------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal_module.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait()
        for fd in (self.master, self.slave, self._pidfd):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master = self.slave = self._pidfd = None

    # -- input --------------------------------------------------------------------------------

    def send(self, *keys):
        for key in keys:
            data = key_bytes(key)
            if self._esc_sent_at is not None:
                # A lone ESC must not join the next key into Alt+key.
                self.pump(self._esc_sent_at + ESC_GAP_SECONDS - time.monotonic())
                self._esc_sent_at = None
            self._write(data)
            if data == b"\x1b":
                self._esc_sent_at = time.monotonic()

    def send_text(self, text):
        self.send(text)

    def _write(self, data):
        view = memoryview(data)
        while view:
            try:
                written = os.write(self.master, view)
            except BlockingIOError:
                self._read_ready(0.05)
                continue
            view = view[written:]

    # -- output -------------------------------------------------------------------------------

    def _read_ready(self, timeout):
        """Reads whatever the program wrote within timeout; False when nothing came."""
        if self.master is None:
            return False
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return False
        got = False
        while True:
            try:
                data = os.read(self.master, 65536)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                break
            if not data:
                break
            got = True
            self.output += data
            self.stream.feed(data)
        return got

    def pump(self, seconds):
        """Reads output for this long."""
        end = time.monotonic() + max(0.0, seconds)
        while True:
            left = end - time.monotonic()
            if left <= 0:
                break
            self._read_ready(left)
        self._read_ready(0)

    def wait_for(self, predicate, timeout=5.0, what="the condition"):
        end = time.monotonic() + timeout
        self._read_ready(0)
        while not predicate(self):
            left = end - time.monotonic()
            if left <= 0:
                raise E2EFailure(f"timed out after {timeout}s waiting for {what}\n{self.dump()}")
            if self.proc.poll() is not None:
                self._read_ready(0.05)
                if predicate(self):
                    break
                raise E2EFailure(f"the program ended (status {self._status()}) before {what}\n"
                                 f"{self.dump()}")
            self._read_ready(min(left, 0.5))
        return True

    def wait_for_text(self, text, timeout=5.0):
        return self.wait_for(lambda s: any(text in line for line in s.screen.display), timeout,
                             f"{text!r} on the screen")

    # -- reading the screen ---------------------------------------------------------------------

    def rows(self):
        return list(self.screen.display)

    def row_text(self, row):
        return self.screen.display[row - 1]

    def cell(self, row, column):
        return _cell(self.screen, row, column)

    def cursor(self):
        return self.screen.cursor.y + 1, self.screen.cursor.x + 1

    def cursor_hidden(self):
        return bool(self.screen.cursor.hidden)

    def dump(self):
        return dump_screen(self.screen)

    def screen_cells(self):
        """The 80 x 25 screen from the top-left, every cell as (character, PC colours)."""
        return [[(self.cell(r, c).char, pc_colours(self.cell(r, c))) for c in range(1, 81)]
                for r in range(1, 26)]

    def close_about(self):
        """Closes the About box shown at start-up and waits for the menu bar."""
        self.wait_for_text("About", 10)
        self.send("ENTER")
        self.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")

    def alternate_screen_active(self):
        entered = self.output.rfind(b"\x1b[?1049h")
        left = self.output.rfind(b"\x1b[?1049l")
        return entered > left

    # -- the process ----------------------------------------------------------------------------

    def resize(self, columns, rows):
        self.columns, self.rows_count = columns, rows
        self.screen.resize(rows, columns)
        self._set_size(columns, rows)

    def _set_size(self, columns, rows):
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def signal(self, sig):
        os.kill(self.proc.pid, sig)

    def pid(self):
        return self.proc.pid

    def _status(self):
        code = self.proc.returncode
        return code

    def wait_exit(self, timeout=5.0):
        """Exit code of the program (-N when a signal N ended it); reads output meanwhile."""
        end = time.monotonic() + timeout
        while self.proc.poll() is None:
            left = end - time.monotonic()
            if left <= 0:
                raise E2EFailure(f"the program did not end within {timeout}s\n{self.dump()}")
            fds = [self.master] + ([self._pidfd] if self._pidfd is not None else [])
            wait = left if self._pidfd is not None else min(left, 0.05)
            ready, _, _ = select.select(fds, [], [], wait)
            if self.master in ready:
                self._read_ready(0)
        self._read_ready(0.05)
        self.status = self.proc.returncode
        return self.status

    def stty(self):
        """``stty -g`` of the pty as the program's terminal sees it."""
        result = subprocess.run(["stty", "-g"], stdin=self.slave, capture_output=True, text=True,
                                check=True)
        return result.stdout.strip()

    def cpu_seconds(self, seconds):
        """CPU time the program used while its output was read for `seconds`."""
        before = process_cpu_seconds(self.proc.pid)
        self.pump(seconds)
        return process_cpu_seconds(self.proc.pid) - before


def _take_controlling_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    # Tests send crash signals on purpose: no core files.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def process_cpu_seconds(pid):
    """utime + stime of a process in seconds, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # Fields after the command name start at field 3 (state); utime and stime are fields 14, 15.
    ticks = int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


_EXIT_MARK = "olma-e2e-exit "
_SGR = re.compile(r"\x1b\[([0-9;]*)m")


def _unbold_normal_colours(match):
    """pyte keeps a bright colour as bold; a normal colour after it must end that bold."""
    params = match.group(1).split(";") if match.group(1) else ["0"]
    out = []
    i = 0
    while i < len(params):
        p = params[i]
        if p in ("38", "48") and i + 1 < len(params):
            take = 5 if params[i + 1] == "2" else 3
            out.extend(params[i:i + take])
            i += take
            continue
        if p.isdigit() and 30 <= int(p) <= 37:
            out.append("22")
        out.append(p)
        i += 1
    return "\x1b[" + ";".join(out) + "m"


class Tmux:
    """The program under tmux on a server of its own; closed with kill-server."""

    def __init__(self, program, columns=80, rows=25, env=None, cwd=None, args=()):
        self.socket = f"olma-e2e-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        self.columns, self.rows_count = columns, rows
        program = pathlib.Path(program)
        environment = base_environment(env)
        environment.pop("TERM", None)  # tmux sets TERM inside the pane
        # A shell stays in the pane after the program, so the pane's state after the end (cursor,
        # alternate screen) is the program's doing, and it prints the exit status.
        command = (["env"] + [f"{k}={v}" for k, v in environment.items()] +
                   ["/bin/sh", "-c", f'"$0" "$@"; echo; echo "{_EXIT_MARK}$?"; exec sleep 3600',
                    str(program), *args])
        # The pane stays after the program ends, so its exit status can be read.
        config = tempfile.NamedTemporaryFile("w", prefix="olma-tmux-", suffix=".conf", delete=False)
        config.write("set -g remain-on-exit on\n")
        config.close()
        atexit.register(os.unlink, config.name)
        self._tmux("-f", config.name, "new-session", "-d", "-x", str(columns), "-y", str(rows),
                   "-c", str(cwd or program.parent), *command)

    def _tmux(self, *args, check=True):
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                                text=True, env={**os.environ, "TMUX": ""})
        if check and result.returncode != 0:
            raise E2EFailure(f"tmux {' '.join(args)} failed: {result.stderr}")
        return result.stdout

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        self._tmux("kill-server", check=False)

    def send(self, *keys):
        for key in keys:
            data = key_bytes(key)
            self._tmux("send-keys", "-t", "0", "-H", *[f"{b:02x}" for b in data])
            if data == b"\x1b":
                time.sleep(ESC_GAP_SECONDS)

    def capture(self):
        """The pane as text with escape sequences for its attributes (capture-pane -p -e)."""
        # -N keeps trailing blanks, which carry colours too.
        return self._tmux("capture-pane", "-p", "-e", "-N", "-t", "0")

    def screen(self):
        """The capture replayed into a pyte screen of the pane's size."""
        screen = pyte.Screen(self.columns, self.rows_count)
        stream = pyte.Stream(screen)
        lines = self.capture().split("\n")[: self.rows_count]
        # Attributes carry on from one line to the next, as tmux writes them.
        for number, line in enumerate(lines):
            stream.feed(f"\x1b[{number + 1};1H" + _SGR.sub(_unbold_normal_colours, line))
        return screen

    def cell(self, row, column, screen=None):
        return _cell(screen or self.screen(), row, column)

    def dump(self):
        return dump_screen(self.screen())

    def wait_for_text(self, text, timeout=5.0):
        return self.wait_for(lambda t: text in t._tmux("capture-pane", "-p", "-t", "0"), timeout,
                             f"{text!r} in the pane")

    def wait_for(self, predicate, timeout=5.0, what="the condition"):
        # tmux has no way to notify us of a change; poll gently.
        end = time.monotonic() + timeout
        while not predicate(self):
            if time.monotonic() > end:
                raise E2EFailure(f"timed out after {timeout}s waiting for {what}\n{self.dump()}")
            time.sleep(0.05)
        return True

    def pane_format(self, format_text):
        """A tmux format of the pane, such as #{alternate_on} or #{cursor_flag}."""
        return self._tmux("display-message", "-p", "-t", "0", format_text).strip()


    def exit_status(self, timeout=5.0):
        """Exit code of the program, -N when a signal N ended it."""
        def status_text(t):
            text = t._tmux("capture-pane", "-p", "-t", "0")
            return text[text.find(_EXIT_MARK):].split("\n")[0] if _EXIT_MARK in text else ""
        self.wait_for(lambda t: status_text(t)[len(_EXIT_MARK):].strip().isdigit(), timeout,
                      "the program to end")
        code = int(status_text(self)[len(_EXIT_MARK):].strip())
        return -(code - 128) if code > 128 else code


def check(condition, session, message):
    if not condition:
        dump = session.dump() if session is not None else ""
        raise E2EFailure(f"{message}\n{dump}")


def run(main):
    """Runs a test's main and turns a failure into exit status 1 with its message."""
    try:
        main()
    except E2EFailure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    except AssertionError as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
    print("ok")


# ---- algorithm programs and sizes for the run-screen and too-small tests --------------------

def write_algorithm(folder, number, body):
    """A shell-script algorithm program d505_NNN.exe in the folder (body: sh commands)."""
    path = pathlib.Path(folder) / f"d505_{number:03d}.exe"
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(0o755)
    return path


def run_algorithm_number(session, number):
    """Input > Numbers for solve with this algorithm number, then Work > Run algoritm."""
    session.send(alt("i"))
    session.wait_for_text("Number of algoritm")
    session.send("a")
    session.wait_for_text("Input number")
    session.send(*str(number), "ENTER")
    session.wait_for(lambda s: "Choose menu" in s.dump(), what="the bar after the dialog")
    session.send(alt("w"))
    session.wait_for_text("Run algoritm")
    session.send("r")


def tmux_resize(tmux, columns, rows):
    """Resizes the tmux window (and so the pane the program runs in)."""
    tmux._tmux("resize-window", "-t", "0", "-x", str(columns), "-y", str(rows))
    tmux.columns, tmux.rows_count = columns, rows


def tmux_lines(tmux):
    """The pane's rows as plain text (1-based list index + 1), trailing blanks removed."""
    text = tmux._tmux("capture-pane", "-p", "-t", "0")
    return [line.rstrip() for line in text.split("\n")[: tmux.rows_count]]


class LateReplySession(Session):
    """A Session whose terminal answers the program's start-up queries late, as over a slow link.

    pyte's own answers are not sent. Once the queries (ending with DA1, ``ESC [ c``) appear in the
    output, ``pieces`` (a list of bytes) are written to the program, the first ``delay`` seconds
    later and each further one ``gap`` seconds after the one before. ``answered_at`` is the
    monotonic time the last piece was written (None until then).
    """

    def __init__(self, program, pieces, delay=0.3, gap=0.0, **kwargs):
        super().__init__(program, **kwargs)
        self.screen._reply = lambda data: None
        self._pieces = list(pieces)
        self._delay, self._gap = delay, gap
        self._due = []
        self._asked = False
        self.answered_at = None

    def _read_ready(self, timeout):
        now = time.monotonic()
        while self._due and self._due[0][0] <= now:
            _, data = self._due.pop(0)
            self._write(data)
            if not self._due:
                self.answered_at = time.monotonic()
        if self._due:
            timeout = min(timeout, max(0.0, self._due[0][0] - now))
        got = super()._read_ready(timeout)
        if not self._asked and b"\x1b[c" in self.output:
            self._asked = True
            start = time.monotonic() + self._delay
            self._due = [(start + i * self._gap, piece) for i, piece in enumerate(self._pieces)]
        return got


# ---- terminal modes left on ----------------------------------------------------------------------

_MODE_SEQUENCE = re.compile(rb"\x1b\[([0-9;?]*)([hlrm])|\x1b([=>])|\x1b\(([0-9A-Za-z])|([\x0e\x0f])")


def modes_after(data):
    """The terminal modes raw output bytes leave set, for the modes they touch: "?N" for the
    private modes (DECSET/DECRST), "keypad", "insert", "scrolling region", "G0 line drawing",
    "G1 shifted in" and "attributes" (an SGR that does not start from the default), each True
    or False as the last sequence for it left it. pyte models none of the mouse, paste or focus
    modes, so tests read them from the bytes."""
    modes = {}
    for match in _MODE_SEQUENCE.finditer(bytes(data)):
        params, final, keypad, charset, shift = match.groups()
        if keypad:
            modes["keypad"] = keypad == b"="
        elif charset:
            modes["G0 line drawing"] = charset == b"0"
        elif shift:
            modes["G1 shifted in"] = shift == b"\x0e"
        elif params.startswith(b"?") and final in (b"h", b"l"):
            for number in params[1:].split(b";"):
                modes["?" + number.decode()] = final == b"h"
        elif params == b"4" and final in (b"h", b"l"):
            modes["insert"] = final == b"h"
        elif final == b"r" and not params.startswith(b"?"):
            modes["scrolling region"] = bool(params)
        elif final == b"m":
            modes["attributes"] = not (params in (b"", b"0") or params.startswith(b"0;"))
    return modes


# ---- hostile files and faults: data sets and the terminal given back -------------------------

def check_given_back(s, what):
    check(s.stty() == s.stty_before, s, f"{what}: terminal modes {s.stty()} != {s.stty_before}")
    check(not s.cursor_hidden(), s, f"{what}: the cursor is visible")
    check(not s.alternate_screen_active(), s, f"{what}: the alternate screen is left")


def write_sets(folder, first=201, last=211):
    """Step and field files d505_N.0/.1/.2 for the sets first..last, small but drawable."""
    steps = lambda n: f"{n}\r\nsteps\r\n" + " ".join(["1"] * (n - 1) + ["0"]) + "\r\n"
    for n in range(first, last + 1):
        field = "".join(f"title {k}\r\n" for k in range(10)) + "values\r\n"
        for i in range(5):
            field += " ".join(str((i * j + n) % 7) for j in range(6)) + "\r\n\r\n"
        for ext, text in ((0, steps(6)), (1, steps(5)), (2, field)):
            (pathlib.Path(folder) / f"d505_{n}.{ext}").write_bytes(text.encode())


def default_drawing_answers(s):
    """After Drawing lines is chosen: the default window and display, up to the key that starts
    the drawing."""
    s.wait_for_text("Will you set window ?", timeout=20)
    s.send("ENTER")
    s.wait_for_text("Choose type of display:")
    s.send("ENTER")
    s.wait_for_text("Press any key to draw lines !")
