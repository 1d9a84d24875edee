"""Terminals smaller than 80 x 25 (xterm's default 80 x 24, a tmux pane of 80 x 23, kitty's
71 x 23 and a window of 72 x 23): the program shows its screen with filler rows and columns
left out, asks nothing of the terminal, and every screen of the menus and boxes keeps all its
text: the About box, the bar and every pull-down, help, the input and change-directory dialogs,
the information box and a message box. A click on a title opens its pull-down where the title
is shown, a run with its prompt and the output stays sane, and Alt+X gives the terminal back."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

GROW = re.compile(rb"\x1b\[8;\d+;\d+t")

ABOUT = ["About", "OLMA", "Version 1.0", "(C) OLMA project team", "Authors:",
         "Numerical methods group", "Project team OLMA"]
PULL_DOWNS = {
    "s": ["About program ...", "Change dir ...", "Get info ...", "DOS shell", "Quit Alt-X"],
    "i": ["Numbers for solve", "Numbers for draw", "Number of algoritm", "Begin number",
          "End number"],
    "w": ["Run algoritm"],
    "o": ["Drawing lines"],
    "h": ["Help about program", "Help about errors", "Information about method",
          "Information about authors"],
}


def squeezed(text):
    """Text with every run of blanks as one, as the check reads words and their order."""
    return re.sub(r" +", " ", text.replace("░", " ")).strip()


def screen_text(s):
    return "\n".join(squeezed(line) for line in s.screen.display)


def expect_lines(s, lines, what):
    text = screen_text(s)
    for line in lines:
        e2e.check(line in text, s, f"{what}: {line!r} is shown whole")


def wait_lines(s, lines, what, timeout=10):
    s.wait_for(lambda s: all(line in screen_text(s) for line in lines), timeout, what)
    expect_lines(s, lines, what)


def column_of(s, row, text):
    line = s.row_text(row)
    return line.index(text) + 1


def screens_fit(folder, columns, rows):
    size = f"{columns}x{rows}"
    with e2e.Session(folder / "olma", columns=columns, rows=rows) as s:
        wait_lines(s, ABOUT + ["Press any key ..."], f"{size}: the About box")
        e2e.check(not GROW.search(s.output) and b"OLMA needs" not in s.output, s,
                  f"{size}: no request to grow and no message")
        e2e.check(s.row_text(rows).strip() == "Press any key ...", s,
                  f"{size}: the status line on the terminal's last row")
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(rows), what=f"{size}: the menu bar")
        e2e.check(squeezed(s.row_text(1)) == "Some Input Work Output Help", s,
                  f"{size}: the bar's titles, a blank between each: {s.row_text(1)!r}")
        for letter, items in PULL_DOWNS.items():
            s.send(e2e.alt(letter))
            wait_lines(s, items, f"{size}: the pull-down of Alt+{letter.upper()}")
            s.send("ESC")
            s.wait_for(lambda s: items[0] not in screen_text(s), what="the pull-down closed")
        # A click on the Help title where it is shown opens its pull-down.
        column = column_of(s, 1, "Help")
        s.send(f"\x1b[<0;{column};1M".encode(), f"\x1b[<0;{column};1m".encode())
        wait_lines(s, PULL_DOWNS["h"], f"{size}: the Help pull-down opened by a click")
        s.send("ESC")
        s.send("F1")
        wait_lines(s, ["Help", "The Help menu (Alt+H) opens this help window on",
                       "Help about program what OLMA does",
                       "F1 opens help on whatever you see, at any time"], f"{size}: help")
        s.send("PGDN")
        s.pump(0.3)
        s.send("ESC")
        s.wait_for(lambda s: "Choose menu" in s.row_text(rows), what="help closed")
        s.send(e2e.alt("s"), "DOWN", "ENTER")
        wait_lines(s, ["Input directory :"], f"{size}: the change-directory dialog")
        s.send("abc")
        s.wait_for(lambda s: "abc" in screen_text(s), what="the name typed")
        cursor = s.cursor()
        e2e.check(s.row_text(cursor[0])[cursor[1] - 4:cursor[1] - 1] == "abc", s,
                  f"{size}: the cursor right after the name typed ({cursor})")
        s.send("ESC")
        s.wait_for(lambda s: "Input directory" not in screen_text(s), what="the dialog closed")
        s.send(e2e.alt("i"), "DOWN", "DOWN", "ENTER")
        wait_lines(s, ["Input number of algoritm :"], f"{size}: an input-number dialog")
        s.send("ESC")
        s.wait_for(lambda s: "algoritm :" not in screen_text(s), what="the dialog closed")
        s.send(e2e.alt("s"), "DOWN", "DOWN", "ENTER")
        wait_lines(s, ["Information", "Free DYNAMIC Memory:", "Free STRING Memory:",
                       "Free STACK Memory:", "Current date:", "Current time:"],
                   f"{size}: the information box")
        s.send("ESC")
        s.wait_for(lambda s: "Current time" not in screen_text(s), what="the box closed")
        s.send(e2e.alt("o"), "ENTER")
        wait_lines(s, ["Warning", "File(s) with number 201 not found !"], f"{size}: a message box")
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(rows), what="the message closed")
        e2e.check(b"OLMA needs" not in s.output and not GROW.search(s.output), s,
                  f"{size}: never a message nor a request to grow")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"{size}: Alt+X, status {status}")
        e2e.check(s.stty() == s.stty_before and not s.alternate_screen_active(), s,
                  f"{size}: the terminal given back")


def run_prompt(folder):
    """The run prompt is drawn over the output on the terminal's rows, the menus come back."""
    with e2e.Session(folder / "olma", columns=80, rows=24) as s:
        s.wait_for_text("About", 10)
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(24), what="the menu bar")
        s.send(e2e.alt("w"), "ENTER")
        s.wait_for_text("Press any key to continue !", 30)
        e2e.check(not s.alternate_screen_active(), s, "the prompt is on the main screen")
        row = next(r for r in range(1, 25) if "Press any key to continue !" in s.row_text(r))
        e2e.check(any("Heat equation" in s.row_text(r) for r in range(1, row)), s,
                  "the output is above the prompt")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(24), what="the menus back")
        e2e.check((folder / "d505_211.2").exists(), s, "the sample wrote its sets")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt+X after the run")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    for columns, rows in ((80, 24), (80, 23), (72, 23), (71, 23)):
        screens_fit(folder, columns, rows)
    run_prompt(folder)
    print("the screens fit 80x24, 80x23, 72x23 and 71x23 with all their text")


if __name__ == "__main__":
    e2e.run(main)
