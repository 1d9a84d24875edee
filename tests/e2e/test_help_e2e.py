"""Help on a real terminal: the About box over the desktop at start-up, F1 there opens the help
on section 0101000, Esc goes back to the box, and the Help menu's "Help about program" opens the
viewer on the program's own help file, which scrolls and closes again. A help file removed after
start-up brings the error line, whose Begin answer replaces the program by d505.tbc from the
current directory, or ends it with a message naming the file when there is none."""

import os

import olma_e2e as e2e

ABOUT = (15, 7)      # white on light grey
HELP_TEXT = (0, 3)   # black on cyan
SCROLL_BAR = (15, 1)  # white on blue
DESKTOP = (1, 7)


def expect_cell(s, row, column, char, colours, what):
    cell = s.cell(row, column)
    e2e.check(cell.char == char and e2e.pc_colours(cell) == colours, s,
              f"{what}: cell ({row},{column}) is {cell!r} {e2e.pc_colours(cell)}, "
              f"expected {char!r} {colours}")


def help_text(s, row):
    return s.row_text(row)[16:64]


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    e2e.check((folder / "d505.hlp").exists(), None, "the build made no d505.hlp")
    with e2e.Session(folder / "olma") as s:
        s.wait_for_text("Authors:")
        s.pump(0.2)
        # The About box over the desktop, with the menu bar and the status line around it.
        e2e.check(s.row_text(6)[22:59] == "\u2554" + "\u2550" * 14 + " About " + "\u2550" * 14
                  + "\u2557", s, "About frame")
        e2e.check(s.row_text(8)[23:42] == " " * 15 + "OLMA", s, "program name")
        e2e.check(s.row_text(10)[23:46] == "           Version  1.0", s, "version")
        expect_cell(s, 8, 39, "O", ABOUT, "About text")
        expect_cell(s, 3, 1, "\u2591", DESKTOP, "desktop")
        e2e.check(s.row_text(1).startswith("  Some  Input  Work  Output "), s, "menu bar")
        e2e.check(s.row_text(1).rstrip().endswith("Help"), s, "Help title at the right")
        e2e.check(s.row_text(25).startswith(" Press any key ..."), s, "status line")

        # F1 in the first About box: the help on the About item.
        s.send("F1")
        s.wait_for(lambda s: help_text(s, 7).startswith("#0101000"),
                   what="help on section 0101000")
        s.pump(0.2)
        e2e.check(" Help " in s.row_text(6)[15:65], s, "help window title")
        e2e.check(s.row_text(25).startswith(" Help "), s, "help status line")
        expect_cell(s, 7, 17, "#", HELP_TEXT, "help text")
        expect_cell(s, 7, 65, "\u2191", SCROLL_BAR, "scroll bar up arrow")
        expect_cell(s, 19, 65, "\u2193", SCROLL_BAR, "scroll bar down arrow")

        s.send("ESC")
        s.wait_for(lambda s: "#0101000" not in s.dump(), what="the help to close")
        s.pump(0.2)
        e2e.check(s.row_text(8)[23:42] == " " * 15 + "OLMA", s, "About box back")
        e2e.check(s.row_text(25).startswith(" Press any key ..."), s, "status line back")

        s.send("ESC")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")

        # Help > Help about program opens the viewer on the program's help.
        s.send(e2e.alt("h"))
        s.wait_for_text("Help about program")
        s.send("ENTER")
        s.wait_for(lambda s: help_text(s, 7).startswith("#0000000"),
                   what="help on section 0000000")
        first_page = [help_text(s, row) for row in range(7, 20)]
        s.send("PGDN")
        s.wait_for(lambda s: help_text(s, 7) == first_page[-1] or
                   help_text(s, 7) != first_page[0], what="the next page")
        s.pump(0.2)
        e2e.check(help_text(s, 7) != first_page[0], s, "PgDn scrolled")
        s.send("CTRL_PGUP")
        s.wait_for(lambda s: help_text(s, 7) == first_page[0], what="the first line again")

        s.send("ESC")
        s.wait_for(lambda s: "#0000000" not in s.dump(), what="the viewer to close")
        s.send(e2e.alt("x"))
        status = s.wait_exit(5)
        e2e.check(status == 0, s, f"exit status {status}")
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")


def begin_from_the_error_line(build_dir, with_replacement):
    folder = e2e.prepare_program(build_dir)
    work = folder / "current"
    work.mkdir()
    if with_replacement:
        script = work / "d505.tbc"
        script.write_text("#!/bin/sh\necho replaced in $(pwd)\nexit 3\n")
        os.chmod(script, 0o755)
    with e2e.Session(folder / "olma", cwd=work) as s:
        s.wait_for_text("Authors:")
        (folder / "d505.hlp").unlink()
        s.send("F1")
        s.wait_for(lambda s: s.row_text(25).startswith(" Error 53 at Adr ="),
                   what="the error line")
        s.pump(0.2)
        line = s.row_text(25)
        e2e.check(line[55:] == " Quit Retry Ignore Begin ", s, "answer strip")
        expect_cell(s, 25, 2, "E", (15, 4), "message")
        expect_cell(s, 25, 75, "B", (14, 4), "hot letter of Begin")
        s.send("b")
        status = s.wait_exit(5)
        if with_replacement:
            e2e.check(status == 3, s, f"exit status {status} of d505.tbc")
            e2e.check(f"replaced in {work}".encode() in s.output, s, "d505.tbc ran in the "
                      "current directory")
        else:
            e2e.check(status != 0, s, f"exit status {status}")
            e2e.check(b"cannot start d505.tbc" in s.output, s, "message naming the file")
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")


def huge_help_file(build_dir):
    """A help file of 4 GiB whose third line never ends (a sparse file): F1 must not freeze the
    program. Esc is heard while it is read, the reading gives up as "not found" within about a
    second, and SIGTERM ends the program with the terminal given back."""
    import signal
    import time
    folder = e2e.prepare_program(build_dir)
    path = folder / "d505.hlp"
    path.write_bytes(b"3\r\n#0101000 x\r\n")
    os.truncate(path, 4 << 30)
    with e2e.Session(folder / "olma") as s:
        s.wait_for_text("Authors:")
        s.pump(0.2)
        about = s.screen_cells()
        s.send("F1")
        s.pump(0.2)
        s.send("ESC")
        start = time.monotonic()
        s.wait_for(lambda s: s.screen_cells() == about, timeout=1.0,
                   what="the About box again after Esc")
        e2e.check(time.monotonic() - start < 1.0, s, "Esc heard while the file is read")
        e2e.check(s.cpu_seconds(0.5) < 0.1, s, "idle after Esc")
        # Without Esc the reading ends on the error line of a help file not found.
        s.send("F1")
        start = time.monotonic()
        s.wait_for(lambda s: s.row_text(25).startswith(" Error 53 at Adr ="), timeout=3.0,
                   what="the error line")
        e2e.check(time.monotonic() - start < 2.0, s, "the reading is bounded in time")
        s.send("i")
        s.wait_for(lambda s: s.screen_cells() == about, what="the About box after Ignore")
        # A request to end in the middle of the reading.
        s.send("F1")
        s.pump(0.3)
        s.signal(signal.SIGTERM)
        status = s.wait_exit(2)
        e2e.check(status == -signal.SIGTERM, s, f"exit status {status}")
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")
        e2e.check(not s.alternate_screen_active(), s, "main screen back")
        e2e.check(s.output.rfind(b"\x1b[?25h") > s.output.rfind(b"\x1b[?25l"), s,
                  "cursor shown again")

def all_tests():
    main()
    build_dir = e2e.build_dir_from_argv()
    huge_help_file(build_dir)
    begin_from_the_error_line(build_dir, True)
    begin_from_the_error_line(build_dir, False)


if __name__ == "__main__":
    e2e.run(all_tests)
