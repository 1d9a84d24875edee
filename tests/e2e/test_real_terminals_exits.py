"""The shell's screen after the program ends, looked at through screenshots: in GNU screen with
altscreen off (Debian's default), which has one screen only, Alt+X leaves a cleared window with
the prompt at its top-left, with or without a run before; with altscreen on the earlier content
comes back with the prompt under it. An mlterm far too small for the program is grown and gets its
size back at the end, with the prompt on a line of its own under the run's last line."""

import subprocess
import time

import olma_e2e as e2e
import real_terminals as rt

PROMPT = "glass$"


def with_shell_after(folder):
    """A line of earlier output, the program (status in olma.status), then an interactive shell
    whose prompt is PROMPT."""
    return ["env", "-u", "OLMA_GRAPHICS", "/bin/sh", "-c",
            'echo earlier; "$0"; echo $? > "$(dirname "$0")/olma.status"; '
            f'PS1="{PROMPT} " exec /bin/sh -i', str(folder / "olma")]


class Screen(rt.Multiplexer):
    def __init__(self, altscreen):
        super().__init__("screen", ".rc", "startup_message off\nhardstatus ignore\n"
                         f"term screen-256color\naltscreen {'on' if altscreen else 'off'}\n")

    def command(self, inner):
        return ["screen", "-c", str(self.config), "-S", self.name, *inner]

    def quit(self):
        subprocess.run(["screen", "-S", self.name, "-X", "quit"], capture_output=True,
                          timeout=30)


def marked_rows(t, shot, rows):
    """The rows (1-based) of the terminal that are not all in one colour."""
    return [r for r in rows if len(shot.colours(t.cell_rect(r, 1, 1, t.columns))) > 1]


def quit_and_read(checks, t, folder, name):
    t.keys("alt+x")
    status = t.wait_exit(folder / "olma.status")
    checks.expect(status == 0, f"Alt+X ends the program (status {status})")
    shot = t.wait_for(lambda s: any(r.startswith(PROMPT) for r in t.read_screen(s)), 10,
                      "the shell's prompt")
    # The shell is idle; a moment more shows anything still arriving.
    time.sleep(0.5)
    shot = t.screenshot()
    path = t.keep(shot, f"{name}-after-alt-x")
    return shot, t.read_screen(shot), path


def screen_exit(checks, build, altscreen, run):
    rt.require_tools("screen")
    folder = e2e.prepare_program(build)
    session = Screen(altscreen)
    name = f"screen-altscreen-{'on' if altscreen else 'off'}{'-run' if run else ''}"
    try:
        with rt.Terminal("xterm", session.command(with_shell_after(folder)), cwd=folder,
                         term="xterm-256color", name=name) as t:
            t.wait_for_text("Project team OLMA", 15)
            t.keys("Return")
            t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
            if run:
                rt.run_algorithm(checks, t)
            shot, rows, path = quit_and_read(checks, t, folder, name)
            at = next(i + 1 for i, r in enumerate(rows) if r.startswith(PROMPT))
            if altscreen:
                checks.expect(rows[0].rstrip() == "earlier" and at == 2,
                              f"the earlier content is back with the prompt under it: row 1 "
                              f"{rows[0].rstrip()!r}, prompt on row {at} (see {path})")
                lit = marked_rows(t, shot, range(3, t.rows + 1))
            else:
                checks.expect(at == 1 and rows[0].startswith(PROMPT + " "),
                              f"the prompt is at the top-left: row {at} reads "
                              f"{rows[at - 1].rstrip()!r} (see {path})")
                lit = marked_rows(t, shot, range(2, t.rows + 1))
            checks.expect(not lit, f"the rest of the window is cleared (rows not blank: {lit}; "
                                   f"see {path})")
    finally:
        session.close()


def mlterm_shrink_back(checks, build):
    folder = e2e.prepare_program(build)
    # Narrow enough for no screen of the program to fit, wide enough for the glyph atlas.
    with rt.Terminal("mlterm", with_shell_after(folder), columns=48, rows=12, cwd=folder,
                     name="mlterm-48x12") as t:
        try:
            t.wait_for(lambda s: t.size_in_cells() == (80, 25), 15, "the window to grow")
        except e2e.E2EFailure:
            raise rt.SkipCase(f"mlterm did not grow when asked ({t.size_in_cells()})")
        # Screenshots are kept of the window as it now is.
        t.columns, t.rows = 80, 25
        t._find_window()
        t.wait_for_text("Project team OLMA", 15)
        t.keys("Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
        t.keys("alt+w")
        t.wait_for_text("Run algoritm")
        t.keys("Return")
        t.keep(t.wait_for_text("Press any key to continue !", 60), f"{t.name}-run-screen")
        t.keys("Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar after the run")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")
        end = time.monotonic() + 5
        while t.size_in_cells() != (48, 12) and time.monotonic() < end:
            time.sleep(0.1)
        checks.expect(t.size_in_cells() == (48, 12),
                      f"the window is back to 48 x 12 ({t.size_in_cells()})")
        t.columns, t.rows = t.size_in_cells()
        t._find_window()
        shot = t.wait_for(lambda s: any(r.startswith(PROMPT) for r in t.read_screen(s)), 10,
                          "the shell's prompt")
        time.sleep(0.5)
        shot = t.screenshot()
        path = t.keep(shot, f"{t.name}-after-alt-x")
        rows = t.read_screen(shot)
        at = next(i for i, r in enumerate(rows) if r.startswith(PROMPT))
        checks.expect(rows[at].rstrip().rstrip("?").rstrip() == PROMPT,
                      f"the prompt is on a line of its own: {rows[at].rstrip()!r} (see {path})")
        checks.expect(at > 0 and "Press any key to continue !" in rows[at - 1],
                      f"the run's last line is kept above it: "
                      f"{rows[at - 1].rstrip() if at else None!r}")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("GNU screen, altscreen off: Alt+X", screen_exit, build, False, False)
    checks.case("GNU screen, altscreen off: a run, then Alt+X", screen_exit, build, False, True)
    checks.case("GNU screen, altscreen on: a run, then Alt+X", screen_exit, build, True, True)
    checks.case("mlterm 48x12, grown: a run, then Alt+X", mlterm_shrink_back, build)
    checks.finish()


if __name__ == "__main__":
    main()
