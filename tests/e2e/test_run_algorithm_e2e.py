"""Work > Run algoritm on a real terminal: the run screen, the sample program's progress, the
prompt, the menu screen back exactly as it was, and the data files left by the program."""

import olma_e2e as e2e


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    program = folder / "d505_000.exe"
    e2e.check(program.exists(), None, f"{program} is not built")
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        # Open the Work pull-down and close it again: the bar is active on Work, which is where
        # it is again after the command.
        s.send(e2e.alt("w"))
        s.wait_for_text("Run algoritm")
        s.send("ESC")
        s.wait_for(lambda s: "Run algoritm" not in s.dump(), what="the pull-down to close")
        s.pump(0.3)
        before = s.screen_cells()
        rows_before = s.rows()

        s.send("ENTER")
        s.wait_for_text("Run algoritm")
        s.send("r")
        s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
                   timeout=20, what="the prompt after the run")

        row1 = s.row_text(1)
        e2e.check(row1.startswith("Running program " + str(program)), s, f"row 1: {row1!r}")
        e2e.check(e2e.pc_colours(s.cell(1, 1)) == (7, 0), s, "Running program in light grey")
        for column in range(17, 17 + len(str(program))):
            e2e.check(e2e.pc_colours(s.cell(1, column)) == (4, 0), s,
                      f"program path in red on black at column {column}")
        e2e.check(e2e.pc_colours(s.cell(25, 1)) == (7, 0), s, "prompt in light grey on black")
        # What the program printed stays on the screen under the prompt, so the user can read
        # it before going back to the menus.
        shown = "\n".join(s.row_text(r) for r in range(2, 25))
        for n in range(201, 212):
            line = f"Heat equation: writing set {n}"
            e2e.check(line in shown, s, f"progress line for set {n} on the screen at the prompt")
        e2e.check("Heat equation: done" in shown, s, "the program's last line at the prompt")

        s.send("x")
        s.wait_for(lambda s: s.rows() == rows_before, timeout=5, what="the menu screen back")
        s.pump(0.3)
        after = s.screen_cells()
        for r in range(25):
            e2e.check(after[r] == before[r], s, f"row {r + 1} as before the run")
        e2e.check(s.cursor_hidden(), s, "cursor hidden after the run")

        for n in range(201, 212):
            for ext in (0, 1, 2):
                name = f"d505_{n}.{ext}"
                e2e.check((folder / name).exists(), s, f"{name} written")
        e2e.check(not (folder / "d505.wrk").exists(), s, "work file deleted by the program")

        s.send(e2e.alt("x"))
        status = s.wait_exit(5)
        e2e.check(status == 0, s, f"exit status {status}")


if __name__ == "__main__":
    e2e.run(main)
