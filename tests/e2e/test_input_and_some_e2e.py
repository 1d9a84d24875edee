"""Input and Some menus on a real terminal: the begin/end rule in Numbers for draw, the
information box's running clock that idles, the shell escape, and Change dir to a missing
folder."""

import os

import olma_e2e as e2e


def back_at_menu_bar(s, what):
    s.wait_for(lambda s: "Choose menu" in s.row_text(25), what=f"the menu bar after {what}")


def numbers_for_draw(s):
    s.send(e2e.alt("i"))
    s.wait_for_text("Numbers for draw")
    s.send("d")
    s.wait_for_text("Input begin number of output files :")
    # The fresh field is replaced by the first digit typed.
    s.send("3", "0", "0", "ENTER")
    s.wait_for_text("Input end number of output files :")
    # The end dialog (columns 22 to 59) shows the raised end number in its field.
    s.wait_for(lambda s: s.row_text(13)[23:26] == "300", what="end number 300 in its field")
    e2e.check(e2e.pc_colours(s.cell(13, 24)) == (15, 1), s, "field white on blue")
    s.send("ESC")
    back_at_menu_bar(s, "Numbers for draw")

    s.send(e2e.alt("i"))
    s.wait_for_text("End number")
    s.send("e")
    s.wait_for_text("Input end number of output files :")
    s.wait_for(lambda s: s.row_text(13)[23:26] == "300", what="stored end number 300")
    e2e.check(not s.cursor_hidden(), s, "cursor visible in the field")
    e2e.check(s.cursor() == (13, 26), s, f"cursor on the last cell, got {s.cursor()}")
    s.send("ESC")
    back_at_menu_bar(s, "End number")


def get_info(s):
    s.send(e2e.alt("s"))
    s.wait_for_text("Get info")
    s.send("g")
    s.wait_for_text("Information")
    s.wait_for_text("Current time:")
    e2e.check("Free DYNAMIC Memory: " in s.row_text(10), s, "dynamic memory line")
    first = s.row_text(15)[40:48]
    s.wait_for(lambda s: s.row_text(15)[40:48] != first, timeout=2.0,
               what="the clock to change within two seconds")
    seconds = 3.0
    used = s.cpu_seconds(seconds)
    e2e.check(used < 0.02 * seconds, s, f"the clock used {used:.3f} s of processor in {seconds} s")
    e2e.check(s.row_text(15)[40:48] != first, s, "the clock keeps running")
    s.send("x")
    s.wait_for(lambda s: "Information" not in s.dump(), what="the box to close")
    back_at_menu_bar(s, "Get info")


def dos_shell(s, folder):
    # The bar active on Some with its pull-down closed, as after the command.
    s.send(e2e.alt("s"))
    s.wait_for_text("DOS shell")
    s.send("ESC")
    s.wait_for(lambda s: "DOS shell" not in s.dump(), what="the pull-down to close")
    s.pump(0.3)
    before = s.screen_cells()
    rows_before = s.rows()

    s.send("ENTER")
    s.wait_for_text("DOS shell")
    s.send("d")
    s.wait_for_text("olma-shell-ready")
    e2e.check("Type exit to Return to" in s.row_text(1), s, "the banner on row 1")
    e2e.check(not s.cursor_hidden(), s, "cursor visible while the shell runs")
    # The shell reads a whole line from the normal, cooked terminal.
    s.send("hello there", "ENTER")
    s.wait_for(lambda s: s.rows() == rows_before, timeout=5, what="the screen back")
    s.pump(0.3)
    e2e.check(b"olma-shell-got hello there" in bytes(s.output), s, "the shell read the line")
    e2e.check((folder / "shell-ran").read_text().strip() == "hello there", s, "shell side effect")
    after = s.screen_cells()
    for r in range(25):
        e2e.check(after[r] == before[r], s, f"row {r + 1} as before the shell")
    e2e.check(s.cursor_hidden(), s, "cursor hidden after the shell")


def change_dir_missing(s):
    s.send(e2e.alt("s"))
    s.wait_for_text("Change dir")
    s.send("c")
    s.wait_for_text("Input directory :")
    s.send("/no/such/olma/folder", "ENTER")
    s.wait_for_text("Directory is incorrect !")
    e2e.check("Warning" in s.row_text(10), s, "the Warning box title")
    e2e.check("Press any key" in s.row_text(25), s, "status line")
    s.send("x")
    s.wait_for(lambda s: "Directory is incorrect" not in s.dump(), what="the warning to close")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    shell = folder / "tiny-shell"
    shell.write_text("#!/bin/sh\n"
                     "echo olma-shell-ready\n"
                     "read line\n"
                     "echo \"olma-shell-got $line\"\n"
                     "echo \"$line\" > shell-ran\n")
    os.chmod(shell, 0o755)
    with e2e.Session(folder / "olma", env={"SHELL": str(shell)}) as s:
        s.close_about()
        numbers_for_draw(s)
        get_info(s)
        dos_shell(s, folder)
        change_dir_missing(s)
        s.send(e2e.alt("x"))
        status = s.wait_exit(5)
        e2e.check(status == 0, s, f"exit status {status}")


if __name__ == "__main__":
    e2e.run(main)
