"""The program starts on the desktop in a real terminal emulator and Alt-X gives the terminal back."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

DESKTOP = "\u2591"
BLUE, LIGHT_GREY, BLACK = 1, 7, 0


def check_desktop_and_status(s):
    # Away from the centre, where a dialog may be open at start-up.
    for row in (2, 3, 4, 22, 23, 24):
        for column in range(1, 21):
            cell = s.cell(row, column)
            e2e.check(cell.char == DESKTOP, s, f"desktop character at row {row} column {column}: {cell}")
            e2e.check(e2e.pc_colours(cell) == (BLUE, LIGHT_GREY), s,
                      f"desktop colours at row {row} column {column}: {cell}")
    for column in range(1, 81):
        cell = s.cell(25, column)
        e2e.check(e2e.pc_colours(cell) == (BLACK, LIGHT_GREY), s,
                  f"status line colours at column {column}: {cell}")
    e2e.check(s.row_text(25).strip() != "", s, "the status line has a text")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    with e2e.Session(folder / "olma") as s:
        s.wait_for(lambda s: s.cell(24, 1).char == DESKTOP and s.row_text(25).strip() != "",
                   10, "the desktop and the status line")
        s.pump(0.2)
        check_desktop_and_status(s)
        e2e.check(s.cursor_hidden(), s, "the cursor is hidden while the program runs")
        e2e.check(s.stty() != s.stty_before, s, "the terminal is in raw mode while the program runs")

        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Alt-X ends the program normally (status {status})")
        e2e.check(not s.cursor_hidden(), s, "the cursor is visible again")
        e2e.check(not s.alternate_screen_active(), s, "the alternate screen is left")
        e2e.check(s.stty() == s.stty_before, s,
                  f"terminal modes given back: {s.stty()} != {s.stty_before}")


if __name__ == "__main__":
    e2e.run(main)
