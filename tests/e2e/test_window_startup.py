"""The window display: no desktop is one line and status 1; the start-up screen and a pull-down
are the terminal's screen drawn in the VGA font pixel for pixel; closing the window ends the
program as Alt+X does."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e as we  # noqa: E402


def no_desktop(checks, folder):
    for display, what in ((None, "DISPLAY unset"), (we.unused_display(), "no X server there")):
        status, lines, stdout = we.without_desktop(folder, display)
        checks.expect(status == 1, f"{what}: status 1 (got {status})")
        checks.expect(len(lines) == 1 and "DISPLAY" in lines[0] and lines[0].startswith("olma: "),
                      f"{what}: one line on standard error saying why: {lines}")
        checks.expect(stdout == b"", f"{what}: nothing on standard output")


def same_as_terminal(checks, w, font, folder, keys, what):
    expected = font.render(we.terminal_cells(folder, keys))
    shot = w.wait_still()
    checks.expect((shot.width, shot.height) == (720, 400),
                  f"{what}: the window is 720 x 400 (got {shot.width} x {shot.height})")
    count, box = shot.differences(expected, (0, 0, 720, 400))
    if count:
        w.keep(shot, f"{what}-window")
        w.keep(expected, f"{what}-expected")
    checks.expect(count == 0, f"{what}: the window shows the terminal's screen in the VGA font "
                              f"pixel for pixel ({count} pixels differ, within {box})")


def startup_keys_and_close(checks, folder):
    font = we.VgaFont()
    with we.Window(folder, name="window-startup") as w:
        same_as_terminal(checks, w, font, folder, [], "start-up")
        w.keys("Return", "alt+s")
        same_as_terminal(checks, w, font, folder, ["ENTER", e2e.alt("s")], "the Some pull-down")
        # The mouse gives the same commands: a press on the title "Work" (column 17 of row 1, in
        # the 9 x 16 cells of the picture at scale 1) is its Alt key.
        w.x.run("xdotool", "mousemove", "--window", str(w.window), str(16 * 9 + 4), "8",
                "click", "1")
        same_as_terminal(checks, w, font, folder, ["ENTER", e2e.alt("s"), e2e.alt("w")],
                         "the Work pull-down opened by a click")
        # Idle in the open pull-down: reported, not judged here (the benchmark's business).
        before, start = w.cpu_ticks(), time.monotonic()
        time.sleep(2)
        ticks, seconds = w.cpu_ticks() - before, time.monotonic() - start
        print(f"idle processor use in the pull-down: {ticks / os.sysconf('SC_CLK_TCK') / seconds:.1%}")
        w.close()
        status = w.wait_exit(15)
        checks.expect(status == 0, f"closing the window ends the program normally (status {status})")
        stderr = (folder / "olma.stderr").read_bytes()
        checks.expect(stderr == b"", f"nothing on standard error: {stderr[:200]!r}")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    checks = rt.Checks()
    checks.case("no desktop", no_desktop, folder)
    checks.case("start-up, keys and closing", startup_keys_and_close, folder)
    checks.finish()


if __name__ == "__main__":
    e2e.run(main)
