"""The mouse in the window, as a user drives it with the real pointer (xdotool under Xvfb): a
press on the menu bar and a drag along it opens each title's menu in turn; a press outside an
input dialog closes it and a double click in its field is Enter; the help window's thumb
follows a drag."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e as we  # noqa: E402

SCREEN = (0, 0, 720, 400)


def rows(font, shot):
    return [font.read_row(shot, SCREEN, row) for row in range(1, 26)]


def shows(font, text):
    return lambda shot: any(text in line for line in rows(font, shot))


def lacks(font, text):
    return lambda shot: not shows(font, text)(shot)


def pointer(w, *args):
    w.x.run("xdotool", *args)
    time.sleep(0.12)


def at(w, column, row):
    """The pointer to the middle of a cell of the screen (at scale 1 in the 720 x 400 window)."""
    pointer(w, "mousemove", "--window", str(w.window), str((column - 1) * we.CELL_W + 4),
            str((row - 1) * we.CELL_H + 8))


def mouse(checks, folder):
    font = we.VgaFont()
    with we.Window(folder, name="window-mouse") as w:
        w.wait_for(shows(font, "About"), 15, "the About box")
        w.keys("Return")
        w.wait_for(lambda s: "Choose menu" in font.read_row(s, SCREEN, 25), 15, "the menu bar")

        # Press on Some, drag along the bar over Work and Output, release on the bar.
        at(w, 4, 1)
        pointer(w, "mousedown", "1")
        w.wait_for(shows(font, "About program"), 10, "Some's menu from the press")
        for column, item in ((17, "Run algoritm"), (24, "Drawing lines"), (10, "Numbers for solve")):
            at(w, column, 1)
            w.wait_for(shows(font, item), 10, f"the menu with {item!r} from the drag")
        pointer(w, "mouseup", "1")
        shot = w.wait_still()
        checks.expect(shows(font, "Numbers for solve")(shot),
                      "a press on Some and a drag along the bar opened Work, Output and Input in "
                      "turn; the release on the bar leaves Input open")
        w.keep(shot, "dragged-to-input")
        # A press on its separator line keeps it open.
        separator = next(i for i, line in enumerate(rows(font, shot), 1)
                         if "Numbers for draw" in line) + 1
        at(w, 12, separator)
        pointer(w, "click", "1")
        time.sleep(0.3)
        checks.expect(shows(font, "Numbers for solve")(w.shot()),
                      "a press on the pull-down's separator leaves it open")

        # The begin number's dialog: a press outside closes it.
        w.keys("b")
        w.wait_for(shows(font, "Input begin number"), 10, "the Input dialog")
        at(w, 5, 21)
        pointer(w, "click", "1")
        w.wait_for(lacks(font, "Input begin number"), 10, "the dialog closed by a press outside")
        checks.expect(True, "a press outside the Input dialog closes it")

        # Again: a press on its title does nothing, a double click in the field is Enter.
        w.keys("alt+i", "b")
        w.wait_for(shows(font, "Input begin number"), 10, "the Input dialog again")
        at(w, 40, 10)
        pointer(w, "click", "1")
        time.sleep(0.3)
        checks.expect(shows(font, "Input begin number")(w.shot()),
                      "a press on the dialog's title leaves it open")
        at(w, 24, 13)
        pointer(w, "click", "--repeat", "2", "--delay", "80", "1")
        w.wait_for(lacks(font, "Input begin number"), 10, "the dialog closed by a double click")
        checks.expect(True, "a double click in the field is Enter")

        # Help on the menu bar: drag the thumb down the bar.
        w.wait_for(lambda s: "Choose menu" in font.read_row(s, SCREEN, 25), 15, "the menu bar")
        w.keys("F1")
        shot = w.wait_for(shows(font, "Help"), 10, "the help window")
        shot = w.wait_still()
        before = rows(font, shot)[6:19]
        at(w, 65, 8)
        pointer(w, "mousedown", "1")
        for row in range(9, 19):
            at(w, 65, row)
        pointer(w, "mouseup", "1")
        shot = w.wait_still()
        after = rows(font, shot)[6:19]
        w.keep(shot, "help-thumb-dragged")
        checks.expect(after != before, "dragging the help window's thumb down scrolls the text")
        w.keys("Escape")
        w.keys("alt+x", last=True)
        checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    checks = rt.Checks()
    checks.case("the mouse in the window", mouse, folder)
    checks.finish()


if __name__ == "__main__":
    e2e.run(main)
