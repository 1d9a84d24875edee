"""The menus on a real terminal: Esc closes the About box, Alt+H opens the Help pull-down moved
left to columns 50 to 80 with only a bottom shadow, the program idles in the menu bar without
using the processor, and Alt-X ends it and gives the terminal back."""

import olma_e2e as e2e

BAR = (0, 7)        # black on light grey
CURRENT = (0, 2)    # black on green
CURRENT_HOT = (4, 2)
DESKTOP = (1, 7)    # blue pattern on light grey
SHADOW = (8, 0)     # dark grey on black


def expect_cell(s, row, column, char, colours, what):
    cell = s.cell(row, column)
    e2e.check(cell.char == char and e2e.pc_colours(cell) == colours, s,
              f"{what}: cell ({row},{column}) is {cell!r} {e2e.pc_colours(cell)}, "
              f"expected {char!r} {colours}")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    with e2e.Session(folder / "olma") as s:
        s.wait_for_text("About")
        s.send("ESC")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")

        s.send(e2e.alt("h"))
        s.wait_for_text("Information about authors")
        s.pump(0.2)
        # The box from column 50 to column 80, its frame on rows 2 and 8.
        e2e.check(s.row_text(2)[49:] == " \u250c" + "\u2500" * 27 + "\u2510 ", s, "top frame")
        e2e.check(s.row_text(8)[49:] == " \u2514" + "\u2500" * 27 + "\u2518 ", s,
                  "bottom frame")
        e2e.check(s.row_text(5)[49:] == " \u251c" + "\u2500" * 27 + "\u2524 ", s, "separator")
        e2e.check(s.row_text(3)[49:] == " \u2502 Help about program        \u2502 ", s,
                  "first item")
        for row in range(2, 9):
            expect_cell(s, row, 50, " ", BAR, "left edge")
            expect_cell(s, row, 80, " ", BAR, "right edge")
            expect_cell(s, row, 49, "\u2591", DESKTOP, "desktop left of the box")
        # The first item is highlighted with its hot letter p in red.
        expect_cell(s, 3, 52, " ", CURRENT, "highlight")
        expect_cell(s, 3, 64, "p", CURRENT_HOT, "hot letter of the current item")
        # Only a bottom shadow, on row 9 from column 52 to 80.
        for column in range(50, 81):
            colours = SHADOW if column >= 52 else DESKTOP
            expect_cell(s, 9, column, "\u2591", colours, "row under the box")
        expect_cell(s, 1, 75, "H", CURRENT_HOT, "Help title current")

        s.send("ESC")
        s.wait_for(lambda s: "Information about authors" not in s.dump(),
                   what="the pull-down to close")
        s.pump(0.3)
        used = s.cpu_seconds(1.0)
        e2e.check(used < 0.02, s, f"idle in the menu bar used {used:.3f} s of CPU in 1 s")

        s.send(e2e.alt("x"))
        status = s.wait_exit(5)
        e2e.check(status == 0, s, f"exit status {status}")
        e2e.check(not s.cursor_hidden(), s, "cursor visible at the end")
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")
        e2e.check(not s.alternate_screen_active(), s, "alternate screen left")


if __name__ == "__main__":
    e2e.run(main)
