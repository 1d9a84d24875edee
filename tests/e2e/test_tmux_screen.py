"""The program under tmux: the desktop and the status line as tmux holds them, and Alt-X."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

DESKTOP = "\u2591"
BLUE, LIGHT_GREY, BLACK = 1, 7, 0


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    with e2e.Tmux(folder / "olma") as t:
        t.wait_for(lambda t: t.cell(24, 1).char == DESKTOP and t.cell(25, 2).char != " ",
                   10, "the desktop and the status line")
        screen = t.screen()
        for row in (2, 3, 4, 22, 23, 24):
            for column in range(1, 21):
                cell = t.cell(row, column, screen)
                e2e.check(cell.char == DESKTOP and e2e.pc_colours(cell) == (BLUE, LIGHT_GREY), t,
                          f"desktop cell at row {row} column {column}: {cell}")
        for column in range(1, 81):
            cell = t.cell(25, column, screen)
            e2e.check(e2e.pc_colours(cell) == (BLACK, LIGHT_GREY), t,
                      f"status line cell at column {column}: {cell}")
        e2e.check(t.pane_format("#{alternate_on}") == "1", t, "the alternate screen is in use")
        e2e.check(t.pane_format("#{cursor_flag}") == "0", t, "the cursor is hidden")

        t.send(e2e.alt("x"))
        status = t.exit_status(10)
        e2e.check(status == 0, t, f"Alt-X ends the program normally (status {status})")
        e2e.check(t.pane_format("#{alternate_on}") == "0", t, "the alternate screen is left")
        e2e.check(t.pane_format("#{cursor_flag}") == "1", t, "the cursor is visible again")


if __name__ == "__main__":
    e2e.run(main)
