"""The children's terminal in the window as a terminal, and closing the window while it runs.

- Closing the window while the shell runs a command, and while an algorithm program runs: the
  program and every process of its session are gone within a second (watched by their pids),
  and the program's status is 0, as after Alt+X.
- The alternate screen: `tput smcup` ... `tput rmcup`, and vi, bring the shell's earlier output
  back.
- The scrollback: after 60 lines of output the wheel brings back line 1, Shift+PgDn and a key
  bring the live screen back.
- A character code page 437 lacks (the euro sign) is drawn from the Unicode font.
"""

import gzip
import os
import pathlib
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e as we  # noqa: E402

SCREEN = (0, 0, 720, 400)
UNICODE_FONT = pathlib.Path("/usr/share/consolefonts/Uni2-VGA16.psf.gz")


def rows(font, shot):
    return [font.read_row(shot, SCREEN, row) for row in range(1, 26)]


def shows(font, text):
    return lambda shot: any(text in line for line in rows(font, shot))


def session_of(pid):
    """The pids of every live process whose session is `pid`'s own (the program leads it)."""
    found = set()
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] != "Z" and int(fields[3]) == pid:
            found.add(int(entry.name))
    return found


def alive(pids):
    living = set()
    for pid in pids:
        try:
            state = (pathlib.Path("/proc") / str(pid) / "stat").read_text().rsplit(")", 1)[1]
        except (OSError, IndexError):
            continue
        if state.split()[0] != "Z":
            living.add(pid)
    return living


def names(pids):
    out = []
    for pid in sorted(pids):
        try:
            out.append(f"{pid}:{(pathlib.Path('/proc') / str(pid) / 'comm').read_text().strip()}")
        except OSError:
            out.append(f"{pid}:?")
    return out


def settled(w):
    """The window a little after the last output (the blinking cursor never lets it hold still)."""
    time.sleep(0.5)
    return w.shot()


def start(w, font):
    w.wait_for(shows(font, "About"), 15, "the About box")
    w.keys("Return")
    w.wait_for(lambda s: "Choose menu" in font.read_row(s, SCREEN, 25), 15, "the menu bar")


def close_and_watch(checks, w, what, expected_names):
    """Closes the window and watches the session's processes go."""
    pids = session_of(w.proc.pid)
    listed = names(pids)
    checks.expect(all(any(n in p for p in listed) for n in expected_names),
                  f"{what}: the session holds {expected_names}: {listed}")
    closed = time.monotonic()
    w.close()
    left = pids
    while left and time.monotonic() - closed < 10:
        time.sleep(0.02)
        left = alive(pids)
    gone = time.monotonic() - closed
    checks.expect(not left and gone <= 1.0,
                  f"{what}: the program and every process of its session gone {gone:.2f} s "
                  f"after the close (left: {names(left)})")
    status = w.wait_exit(5)
    checks.expect(status == 0, f"{what}: status {status}, as after Alt+X")


def close_in_the_shell(checks, folder):
    font = we.VgaFont()
    with we.Window(folder, {"SHELL": "/bin/bash"}, name="window-close-shell") as w:
        start(w, font)
        w.keys("alt+s", "d")
        w.wait_for(shows(font, "Type exit to Return to OLMA"), 15, "the shell's greeting")
        w.type("sleep 1000")
        w.keys("Return")
        deadline = time.monotonic() + 10
        while not any("sleep" in n for n in names(session_of(w.proc.pid))):
            if time.monotonic() > deadline:
                raise e2e.E2EFailure("sleep never started")
            time.sleep(0.1)
        close_and_watch(checks, w, "the shell running sleep", ["olma", "bash", "sleep"])


def close_in_an_algorithm(checks, folder):
    font = we.VgaFont()
    program = folder / "d505_000.exe"
    # An algorithm program that runs long, with a child of its own.
    program.write_text("#!/bin/sh\necho long algorithm running\nsleep 600 &\nwait\n")
    program.chmod(0o755)
    with we.Window(folder, {"SHELL": "/bin/sh"}, name="window-close-algorithm") as w:
        start(w, font)
        w.keys("alt+w", "Return")
        w.wait_for(shows(font, "long algorithm running"), 15, "the algorithm program's output")
        close_and_watch(checks, w, "an algorithm program", ["olma", "d505_000", "sleep"])


def close_with_the_hang_up_ignored(checks, folder):
    """An algorithm program that ignores the hang-up is killed a few seconds after the close,
    as after a request to end; the program ends with it."""
    font = we.VgaFont()
    program = folder / "d505_000.exe"
    program.write_text("#!/bin/sh\ntrap '' HUP\necho stubborn algorithm running\n"
                       "while :; do sleep 1; done\n")
    program.chmod(0o755)
    with we.Window(folder, {"SHELL": "/bin/sh"}, name="window-close-stubborn") as w:
        start(w, font)
        w.keys("alt+w", "Return")
        w.wait_for(shows(font, "stubborn algorithm running"), 15, "the algorithm's output")
        pids = session_of(w.proc.pid)
        closed = time.monotonic()
        w.close()
        left = pids
        while left and time.monotonic() - closed < 15:
            time.sleep(0.05)
            left = alive(pids)
        gone = time.monotonic() - closed
        checks.expect(not left and 2.5 <= gone <= 4.5,
                      f"the program and its session gone {gone:.2f} s after the close, the "
                      f"program killed after its 3 s (left: {names(left)})")
        status = w.wait_exit(5)
        checks.expect(status == 0, f"status {status}, as after Alt+X")


def shell_session(checks, folder):
    font = we.VgaFont()
    with we.Window(folder, {"SHELL": "/bin/bash"}, name="window-terminal") as w:
        start(w, font)
        w.keys("alt+s", "d")
        w.wait_for(shows(font, "Type exit to Return to OLMA"), 15, "the shell's greeting")

        # The alternate screen and back.
        w.type("echo before-$((40+2)); tput smcup; clear; echo other-$((6*7)); sleep 1.5; tput rmcup")
        w.keys("Return")
        inside = w.wait_for(shows(font, "other-42"), 15, "the alternate screen")
        checks.expect(not shows(font, "before-42")(inside),
                      "tput smcup: the program's own screen, the earlier output not on it")
        w.keep(inside, "alternate")
        back = w.wait_for(lambda s: not shows(font, "other-42")(s), 15, "the main screen")
        back = settled(w)
        lines = rows(font, back)
        checks.expect(any(line.startswith("before-42") for line in lines) and
                      any("Type exit to Return to OLMA" in line for line in lines),
                      "tput rmcup: the shell's earlier output is back, greeting included")
        w.keep(back, "after-rmcup")

        # vi as well: its screen while it runs, the shell's output back after :q.
        w.type("echo before-vi-$((50+5)); vi -u NONE -N +'set nomore' /etc/hostname")
        w.keys("Return")
        inside = w.wait_for(lambda s: any(line.startswith("~") for line in rows(font, s)), 15,
                            "vi's screen")
        checks.expect(not shows(font, "before-vi-55")(inside),
                      "vi runs on its own screen, the shell's output not on it")
        w.keep(inside, "vi")
        w.type(":q")
        w.keys("Return")
        after = w.wait_for(lambda s: any(line.startswith("before-vi-55") for line in rows(font, s)),
                           15, "the shell's output after vi")
        checks.expect(not any(line.startswith("~") for line in rows(font, after)),
                      "after vi the shell's earlier output is back and vi's screen gone")
        w.keep(settled(w), "after-vi")

        # Sixty lines, then the wheel back to the first.
        w.type("clear; for i in $(seq 1 60); do echo scrolled-line-$i; done")
        w.keys("Return")
        w.wait_for(shows(font, "scrolled-line-60"), 15, "the 60 lines")
        live = settled(w)
        checks.expect(not shows(font, "scrolled-line-1 ")(live) and
                      not any(line.startswith("scrolled-line-1 ") for line in rows(font, live)),
                      "line 1 has scrolled off the screen")
        x, y = 360, 200
        w.x.run("xdotool", "mousemove", "--window", str(w.window), str(x), str(y))
        for _ in range(20):
            w.x.run("xdotool", "click", "--window", str(w.window), "4")
            time.sleep(0.03)
        top = w.wait_for(lambda s: font.read_row(s, SCREEN, 1).startswith("scrolled-line-1 ") or
                         font.read_row(s, SCREEN, 2).startswith("scrolled-line-1 "), 10,
                         "line 1 back through the wheel")
        checks.expect(True, "the wheel brings line 1 of the output back")
        w.keep(top, "scrolled-back")
        w.keys("shift+Next", "shift+Next", "shift+Next", "shift+Next", "shift+Next", "shift+Next")
        w.wait_for(shows(font, "scrolled-line-60"), 10, "the live screen after Shift+PgDn")
        w.keys("shift+Prior")
        w.wait_for(lambda s: not shows(font, "scrolled-line-60")(s), 10, "Shift+PgUp")
        w.type("e")
        w.wait_for(shows(font, "scrolled-line-60"), 10, "the live screen after a key")
        checks.expect(True, "Shift+PgUp and Shift+PgDn page through it; a typed key comes back")
        w.keys("BackSpace")

        # The euro sign, which the code page lacks.
        w.type("clear; printf '\\342\\202\\254 euro\\n'")
        w.keys("Return")
        w.wait_for(lambda s: any(line[1:].startswith(" euro") for line in rows(font, s)), 15,
                   "the euro line")
        shot = settled(w)
        row = next(i for i, line in enumerate(rows(font, shot), 1) if line[1:].startswith(" euro"))
        expected = euro_cell(shot, row)
        checks.expect(expected is True, f"the euro sign is drawn as the Unicode font's euro "
                                        f"({expected})")
        w.keep(shot, "euro")
        w.type("exit")
        w.keys("Return")
        w.wait_for(lambda s: "Choose menu" in font.read_row(s, SCREEN, 25), 15, "the menu bar")
        w.keys("alt+x", last=True)
        checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def euro_cell(shot, row):
    """True when the cell at column 1 of `row` is the euro glyph of the Unicode console font in
    light grey on black, else what differs."""
    if not UNICODE_FONT.exists():
        raise rt.SkipCase(f"{UNICODE_FONT} is missing")
    font = we.VgaFont(UNICODE_FONT)
    glyph = font.by_char.get("\u20ac")
    if glyph is None:
        return "the font has no euro"
    bits = font.glyphs[glyph]
    x0, y0 = 0, (row - 1) * we.CELL_H
    for r in range(we.CELL_H):
        for c in range(8):
            lit = bool(bits[r] & (0x80 >> c))
            want = rt.VGA[7] if lit else rt.VGA[0]
            got = shot.pixel(x0 + c, y0 + r)
            if tuple(got) != tuple(want):
                return f"pixel {c},{r} is {got}, not {want}"
    return True


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    checks = rt.Checks()
    checks.case("closing the window while the shell runs a command", close_in_the_shell, folder)
    checks.case("the alternate screen, the scrollback and the euro in the shell", shell_session,
                folder)
    checks.case("closing the window while an algorithm program runs", close_in_an_algorithm,
                e2e.prepare_program(e2e.build_dir_from_argv()))
    checks.case("closing the window while an algorithm ignores the hang-up",
                close_with_the_hang_up_ignored, e2e.prepare_program(e2e.build_dir_from_argv()))
    checks.finish()


if __name__ == "__main__":
    e2e.run(main)
