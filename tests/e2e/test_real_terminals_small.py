"""Windows smaller than the program's 80 x 25 screen under Xvfb, looked at through screenshots:
xterm's default window of 80 x 24 as xterm starts it (requests to resize the window refused),
kitty at the size it opens with when nothing is set, and a tmux pane of 80 x 23 (tmux with its
status line in an 80 x 24 xterm). Each shows the About box, the bar and every pull-down, a
dialog, the information box and help with all their text, read off the pixels, with no message
and no request to grow; Alt+X ends the program. A window too small for the text still gets the
message, and where xterm allows it the window is asked to grow and given its size back. The
drawing's picture, kitty's and sixel, is scaled into the pixels the smaller window has."""

import os
import re
import subprocess
import time

import olma_e2e as e2e
import real_terminals as rt

ABOUT = ["About", "OLMA", "Version 1.0", "(C) OLMA project team", "Authors:",
         "Numerical methods group", "Project team OLMA", "Press any key ..."]
PULL_DOWNS = {
    "s": ["About program ...", "Change dir ...", "Get info ...", "DOS shell", "Quit Alt-X"],
    "i": ["Numbers for solve", "Numbers for draw", "Number of algoritm", "Begin number",
          "End number"],
    "w": ["Run algoritm"],
    "o": ["Drawing lines"],
    "h": ["Help about program", "Help about errors", "Information about method",
          "Information about authors"],
}
HELP = ["The Help menu (Alt+H) opens this help window on", "Help about program what OLMA does",
        "Information about authors who wrote OLMA",
        "F1 opens help on whatever you see, at any time"]
INFORMATION = ["Information", "Free DYNAMIC Memory:", "Free STACK Memory:", "Current date:",
               "Current time:"]


def squeezed(line):
    """A row as words: glyphs the atlas does not know (lines, shading) and runs of blanks read
    as one blank."""
    return re.sub(r" +", " ", line.replace("?", " ")).strip()


def screen_lines(t, shot):
    return [squeezed(line) for line in t.read_screen(shot)]


def shows(t, lines):
    def predicate(shot):
        text = screen_lines(t, shot)
        return all(any(line in row for row in text) for line in lines)
    return predicate


def check_shown(checks, t, lines, what, keep=None):
    """Waits for every line to be read somewhere on the window; a check per line missing."""
    try:
        shot = t.wait_for(shows(t, lines), 15, what)
    except e2e.E2EFailure as failure:
        checks.expect(False, f"{t.name}: {what}: {failure}")
        return None
    if keep:
        t.keep(shot, f"{t.name}-{keep}")
    text = screen_lines(t, shot)
    for line in lines:
        checks.expect(any(line in row for row in text), f"{t.name}: {what}: {line!r} whole")
    return shot


def walk_screens(checks, t, folder, rows):
    """The screens of the menus and boxes, each with all its text, in a window of `rows` rows
    for the program."""
    shot = check_shown(checks, t, ABOUT, "the About box", keep="about")
    if shot is not None:
        checks.expect(squeezed(t.read_row(shot, rows)) == "Press any key ...",
                      f"{t.name}: the status line on the last row: {t.read_row(shot, rows)!r}")
    t.keys("Return")
    shot = t.wait_for(lambda s: "Choose menu" in t.read_row(s, rows), 10, "the menu bar")
    checks.expect(squeezed(t.read_row(shot, 1)) == "Some Input Work Output Help",
                  f"{t.name}: the bar's titles: {t.read_row(shot, 1)!r}")
    for letter, items in PULL_DOWNS.items():
        t.keys(f"alt+{letter}")
        check_shown(checks, t, items, f"the pull-down of Alt+{letter.upper()}",
                    keep="pull-down-help" if letter == "h" else None)
        t.keys("Escape")
    t.wait_for(lambda s: "Choose menu" in t.read_row(s, rows), 10, "the pull-downs closed")
    t.keys("alt+s", "Down", "Return")
    check_shown(checks, t, ["Input directory :"], "the change-directory dialog", keep="dialog")
    t.keys("Escape")
    t.keys("alt+i", "Down", "Down", "Return")
    check_shown(checks, t, ["Input number of algoritm :"], "an input-number dialog")
    t.keys("Escape")
    t.keys("alt+s", "Down", "Down", "Return")
    check_shown(checks, t, INFORMATION, "the information box")
    t.keys("Escape")
    t.wait_for(lambda s: "Choose menu" in t.read_row(s, rows), 10, "the box closed")
    t.keys("alt+h", "Return")
    t.wait_for(lambda s: "Help" in t.read_row(s, rows), 10, "help from the Help menu")
    t.keys("Escape")
    t.keys("F1")
    check_shown(checks, t, HELP, "help on F1", keep="help")
    t.keys("Escape")
    shot = t.wait_for(lambda s: "Choose menu" in t.read_row(s, rows), 10, "help closed")
    text = "\n".join(t.read_screen(shot))
    checks.expect("OLMA needs" not in text, f"{t.name}: no message")
    t.keys("alt+x")
    status = t.wait_exit(folder / "olma.status")
    checks.expect(status == 0, f"{t.name}: Alt+X ends the program (status {status})")


def xterm_80x24(checks, build):
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder, keep_open=True), cwd=folder, rows=24,
                     name="xterm-80x24") as t:
        walk_screens(checks, t, folder, 24)
        checks.expect(t.size_in_cells() == (80, 24),
                      f"{t.name}: the window keeps its size {t.size_in_cells()}")


def kitty_default(checks, build):
    folder = e2e.prepare_program(build)
    with rt.Terminal("kitty", rt.olma_command(folder), cwd=folder, default_size=True,
                     name="kitty-default") as t:
        print(f"kitty opens at {t.columns} x {t.rows}")
        if t.columns >= 80 and t.rows >= 25:
            raise rt.SkipCase(f"kitty opened at {t.columns} x {t.rows}, not smaller than 80 x 25")
        walk_screens(checks, t, folder, t.rows)


def drawing(checks, build, kind, label, **options):
    """The drawing's picture, scaled into the window's pixels, in place; the menus after it."""
    folder, pictures = rt.prepare_drawing(build)
    command = rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)},
                              unset=("OLMA_GRAPHICS",))
    with rt.Terminal(kind, command, cwd=folder, name=label, **options) as t:
        rows = t.rows
        t.wait_for_text("Project team OLMA", 15)
        t.keys("Return")
        t.wait_for(lambda s: "Choose menu" in t.read_row(s, rows), 10, "the menu bar")
        t.keys("alt+o")
        t.wait_for_text("Drawing lines")
        t.keys("Return")
        check_shown(checks, t, ["Will you set window"], "the yes/no question")
        t.keys("Return")
        check_shown(checks, t, ["Choose type of display:"], "the list of displays", keep="list")
        t.keys("Return")
        t.wait_for_text("Press any key to draw lines !")
        t.keys("Return")
        shot = rt.wait_drawn(t, pictures)
        path = t.keep(shot, f"{t.name}-drawing")
        rt.check_picture_in_place(checks, t, shot, path)
        t.keys("x")
        t.wait_for(lambda s: "Choose menu" in t.read_row(s, rows), 10, "the menus after it")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"{t.name}: Alt+X after the drawing (status {status})")


class TmuxWithStatus(rt.Multiplexer):
    """A tmux of its own with its status line, so the pane is one row shorter than the window."""

    def __init__(self):
        super().__init__("tmux", ".conf", "set -as terminal-features ',xterm*:RGB'\n")

    def command(self, inner):
        return ["tmux", "-L", self.name, "-f", str(self.config), "new-session", *inner]

    def quit(self):
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        subprocess.run(["tmux", "-L", self.name, "kill-server"], capture_output=True, env=env,
                       timeout=30)


def tmux_pane_80x23(checks, build):
    rt.require_tools("tmux")
    tmux = TmuxWithStatus()
    try:
        folder = e2e.prepare_program(build)
        with rt.Terminal("xterm", tmux.command(rt.olma_command(folder)), cwd=folder, rows=24,
                         term="xterm", name="tmux-80x23") as t:
            walk_screens(checks, t, folder, 23)
    finally:
        tmux.close()


def too_small_for_text(checks, build):
    """A window of 50 x 12 cannot show the About box's text: the message says what to do;
    where xterm allows it, the window is asked to grow, and its size comes back at the end."""
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder), cwd=folder, columns=50, rows=12,
                     name="xterm-50x12") as t:
        shot = t.wait_for_text("Make the window", 15)
        t.keep(shot, f"{t.name}-too-small")
        text = " ".join(squeezed(line) for line in t.read_screen(shot))
        checks.expect("this one is 50 x 12" in text and "font smaller" in text and
                      "Alt+X to quit" in text, f"the message says what to do: {text!r}")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program while the window is small "
                                   f"(status {status})")
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder, keep_open=True), cwd=folder, columns=50,
                     rows=12, extra_args=("-xrm", "XTerm*allowWindowOps: true"),
                     name="xterm-50x12-window-ops") as t:
        t.wait_for(lambda s: t.size_in_cells() == (80, 25), 15, "the window to grow to 80 x 25")
        t.columns, t.rows = 80, 25
        shot = t.wait_for_text("Project team OLMA", 15)
        t.keep(shot, f"{t.name}-grown")
        checks.expect("Press any key" in t.read_row(shot, 25),
                      "the About box and its status line show in the grown window")
        t.keys("Return", "alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")
        end = time.monotonic() + 5
        size = t.size_in_cells()
        while size != (50, 12) and time.monotonic() < end:
            time.sleep(0.1)
            size = t.size_in_cells()
        checks.expect(size == (50, 12), f"the window is back to 50 x 12 at the end ({size})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm 80x24, window operations refused (xterm's default)", xterm_80x24, build)
    checks.case("kitty at the size it opens with", kitty_default, build)
    checks.case("tmux pane of 80x23 in an 80x24 xterm", tmux_pane_80x23, build)
    checks.case("a window too small for the text", too_small_for_text, build)
    checks.case("kitty at the size it opens with: a drawing (kitty graphics)", drawing, build,
                "kitty", default_size=True, label="kitty-default-drawing")
    checks.case("xterm -ti vt340 80x24: a drawing (sixel)", drawing, build, "xterm", rows=24,
                vt340=True, label="xterm-vt340-80x24")
    checks.finish()


if __name__ == "__main__":
    main()
