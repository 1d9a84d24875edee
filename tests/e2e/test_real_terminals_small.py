"""xterm's default window of 80 x 24 under Xvfb, one row short of the program's screen, looked
at through screenshots: as xterm starts it (requests to resize the window are not allowed) the
message says how to go on and Alt+X ends the program; where xterm allows them, the window is
asked to grow, the About box shows, and the old size comes back at the end."""

import time

import olma_e2e as e2e
import real_terminals as rt


def window_ops_refused(checks, build):
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder), cwd=folder, rows=24,
                     name="xterm-80x24") as t:
        shot = t.wait_for_text("enlarge the window", 15)
        t.keep(shot, f"{t.name}-too-small")
        line = next(r for r in t.read_screen(shot) if "enlarge" in r).strip()
        checks.expect("80 x 25" in line and "Alt+X" in line,
                      f"the message names the size and the way out: {line!r}")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program while the window is small "
                                   f"(status {status})")


def window_ops_allowed(checks, build):
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder, keep_open=True), cwd=folder, rows=24,
                     extra_args=("-xrm", "XTerm*allowWindowOps: true"),
                     name="xterm-80x24-window-ops") as t:
        t.wait_for(lambda s: t.size_in_cells()[1] >= 25, 15, "the window to grow to 25 rows")
        checks.expect(t.size_in_cells() == (80, 25),
                      f"the window grew to {t.size_in_cells()} cells (asked for 80 x 25)")
        t.rows = 25
        shot = t.wait_for_text("Project team OLMA", 15)
        t.keep(shot, f"{t.name}-grown")
        checks.expect("Choose menu" not in t.read_row(shot, 25) and
                      "Press any key" in t.read_row(shot, 25),
                      "the About box and its status line show in the grown window")
        t.keys("Return", "alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")
        # The window is given its old size back on the way out.
        end = time.monotonic() + 5
        size = t.size_in_cells()
        while size != (80, 24) and time.monotonic() < end:
            time.sleep(0.1)
            size = t.size_in_cells()
        checks.expect(size == (80, 24), f"the window is back to 80 x 24 at the end ({size})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm 80x24, window operations refused (xterm's default)", window_ops_refused,
                build)
    checks.case("xterm 80x24, window operations allowed", window_ops_allowed, build)
    checks.finish()


if __name__ == "__main__":
    main()
