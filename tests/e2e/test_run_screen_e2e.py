"""The run screen keeps the algorithm program's output readable until the key: in an 80 x 25
terminal it is exactly the program's run screen; in a taller one the prompt comes after the
output; help at the prompt and a resize there or while the program runs leave the output in
place. The children write on the main screen, the program's own screen is the alternate one:
tmux models both, pyte only one (its raw output is checked for the switches instead)."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

PROMPT = "Press any key to continue !"
LIGHT_GREY, RED, BLACK = 7, 4, 0


def exact_run_screen(folder):
    """80 x 25, a child of three lines: the run screen as the program draws it."""
    program = e2e.write_algorithm(folder, 505, 'echo "first line"; echo "second line"; '
                                  'echo "third line"; rm -f "$(dirname "$0")/d505.wrk"')
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        mark = len(s.output)
        e2e.run_algorithm_number(s, 505)
        s.wait_for(lambda s: s.row_text(25).startswith(PROMPT), 10, "the prompt")
        s.pump(0.3)
        head = "Running program " + str(program)
        e2e.check(s.row_text(1) == head.ljust(80), s, f"row 1: {s.row_text(1)!r}")
        for column in range(1, 81):
            colours = e2e.pc_colours(s.cell(1, column))
            want = (RED, BLACK) if 17 <= column < 17 + len(str(program)) else (LIGHT_GREY, BLACK)
            e2e.check(colours == want, s, f"row 1 column {column}: {colours} != {want}")
        for row, text in ((2, "first line"), (3, "second line"), (4, "third line")):
            e2e.check(s.row_text(row).rstrip() == text, s, f"row {row}: the child's output")
        # The rows the child did not reach are the run screen's black blanks, and the prompt
        # stands on row 25 in light grey on black.
        for row in range(5, 26):
            for column in range(1, 81):
                cell = s.cell(row, column)
                want = PROMPT[column - 1] if row == 25 and column <= len(PROMPT) else " "
                e2e.check(cell.char == want and e2e.pc_colours(cell) == (LIGHT_GREY, BLACK), s,
                          f"row {row} column {column}: {cell}")
        # The child had the main screen; the program's own screen comes back only after the key.
        run = bytes(s.output[mark:])
        e2e.check(b"\x1b[?1049l" in run, s, "the child writes on the main screen")
        e2e.check(b"\x1b[?1049h" not in run, s, "no switch back before the key")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25) and
                   all(s.row_text(r) == "\u2591" * 80 for r in range(2, 25)), 10,
                   "the menu screen back")
        e2e.check(s.alternate_screen_active(), s, "the program's own screen again")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt-X after the run")


def chatty_child(folder):
    """A 40-line child in a 30-row terminal, under tmux: its last lines and the prompt after
    them; F1 and Esc at the prompt; a resize at the prompt; the end."""
    e2e.write_algorithm(folder, 506, 'i=1; while [ $i -le 40 ]; do echo "chatty line $i"; '
                        'i=$((i + 1)); done; rm -f "$(dirname "$0")/d505.wrk"')
    with e2e.Tmux(folder / "olma", columns=80, rows=30) as t:
        t.wait_for_text("About", 10)
        t.send("ENTER")
        t.wait_for_text("Choose menu")
        e2e.run_algorithm_number(t, 506)
        t.wait_for(lambda t: PROMPT in e2e.tmux_lines(t)[-1], 10, "the prompt on the last row")
        lines = e2e.tmux_lines(t)
        expected = [f"chatty line {n}" for n in range(12, 41)] + [PROMPT]
        e2e.check(lines == expected, t, f"the output's last 29 lines, then the prompt: {lines}")
        e2e.check(t.pane_format("#{alternate_on}") == "0", t, "the output is on the main screen")

        t.send("F1")
        t.wait_for_text("Help")
        e2e.check(t.pane_format("#{alternate_on}") == "1", t, "help on the program's screen")
        t.send("ESC")
        t.wait_for(lambda t: t.pane_format("#{alternate_on}") == "0", 5, "help to close")
        e2e.check(e2e.tmux_lines(t) == expected, t, "after help the output and the prompt again")

        # Taller: tmux brings lines back from its history; the prompt is still after the output.
        e2e.tmux_resize(t, 90, 36)
        t.wait_for(lambda t: len(e2e.tmux_lines(t)) == 36 and PROMPT in e2e.tmux_lines(t)[-1], 5,
                   "the pane at 90 x 36")
        t.wait_for(lambda t: e2e.tmux_lines(t)[-2:] == ["chatty line 40", PROMPT], 5,
                   "the prompt after the output at 90 x 36")
        taller = e2e.tmux_lines(t)
        e2e.check(taller[-30:] == expected, t, f"no line lost at 90 x 36: {taller}")
        # Smaller than the screen, with room for the prompt: it stays after the output.
        e2e.tmux_resize(t, 70, 20)
        t.wait_for(lambda t: e2e.tmux_lines(t)[-2:] == ["chatty line 40", PROMPT], 5,
                   "the prompt after the output at 70 x 20")
        e2e.check(t.pane_format("#{alternate_on}") == "0", t, "the prompt on the main screen")
        # Too small for the prompt: the request on the program's screen; large again, the
        # output is back with the prompt after it.
        e2e.tmux_resize(t, 20, 10)
        t.wait_for_text("OLMA needs", 5)
        e2e.check(t.pane_format("#{alternate_on}") == "1", t, "the request on the program's screen")
        e2e.tmux_resize(t, 80, 30)
        t.wait_for(lambda t: t.pane_format("#{alternate_on}") == "0", 5, "the main screen again")
        t.wait_for(lambda t: e2e.tmux_lines(t)[-2:] == ["chatty line 40", PROMPT], 5,
                   "the prompt after the output at 80 x 30")
        e2e.check("chatty line 20" in e2e.tmux_lines(t), t, "the output is still readable")

        t.send("x")
        t.wait_for(lambda t: t.pane_format("#{alternate_on}") == "1", 5, "the program's screen")
        t.wait_for_text("Choose menu")
        t.send(e2e.alt("x"))
        status = t.exit_status(10)
        e2e.check(status == 0, t, f"Alt-X after the run: status {status}")
        # The main screen keeps what the child printed; the shell goes on after the prompt.
        lines = e2e.tmux_lines(t)
        at = lines.index(PROMPT)
        e2e.check(lines[at - 1] == "chatty line 40", t, f"the output at the end: {lines}")
        e2e.check(any(line.startswith("olma-e2e-exit") for line in lines[at + 1:]), t,
                  f"the shell after the prompt: {lines}")


def resize_while_running(folder):
    """A resize while the child runs leaves what it printed, and the prompt follows it."""
    e2e.write_algorithm(folder, 507, 'echo "before the resize"; sleep 1; '
                        'echo "after the resize"; rm -f "$(dirname "$0")/d505.wrk"')
    with e2e.Tmux(folder / "olma", columns=80, rows=30) as t:
        t.wait_for_text("About", 10)
        t.send("ENTER")
        t.wait_for_text("Choose menu")
        e2e.run_algorithm_number(t, 507)
        t.wait_for_text("before the resize")
        e2e.tmux_resize(t, 100, 34)
        t.wait_for(lambda t: PROMPT in "\n".join(e2e.tmux_lines(t)), 10, "the prompt")
        lines = e2e.tmux_lines(t)
        for text in ("Running program", "before the resize", "after the resize"):
            e2e.check(any(line.startswith(text) for line in lines), t, f"{text!r} kept: {lines}")
        at = lines.index(PROMPT)
        e2e.check(at >= lines.index("after the resize"), t, f"the prompt after the output: {lines}")
        t.send("x")
        t.wait_for_text("Choose menu")
        t.send(e2e.alt("x"))
        e2e.check(t.exit_status(10) == 0, t, "Alt-X after the run")


def ended_at_the_prompt(folder):
    """Ended by a signal at the prompt, on the main screen (asked to end, or a crash): the
    terminal is given back there, with the output and the prompt kept and the cursor on a new
    line after them."""
    for sig in (signal.SIGTERM, signal.SIGSEGV):
        with e2e.Session(folder / "olma") as s:
            s.close_about()
            e2e.run_algorithm_number(s, 505)
            s.wait_for(lambda s: s.row_text(25).startswith(PROMPT), 10, "the prompt")
            s.signal(sig)
            status = s.wait_exit(10)
            e2e.check(status == -sig, s, f"ended by {sig.name} (status {status})")
            e2e.check(s.stty() == s.stty_before, s, f"{sig.name}: terminal modes restored")
            e2e.check(not s.cursor_hidden(), s, f"{sig.name}: the cursor is visible")
            e2e.check(not s.alternate_screen_active(), s, f"{sig.name}: on the main screen")
            rows = [line.rstrip() for line in s.rows()]
            e2e.check("third line" in rows and PROMPT in rows, s,
                      f"{sig.name}: the output and the prompt kept")
            e2e.check(s.cursor() == (rows.index(PROMPT) + 2, 1), s,
                      f"{sig.name}: the cursor after the prompt")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    exact_run_screen(folder)
    ended_at_the_prompt(folder)
    chatty_child(folder)
    resize_while_running(folder)


if __name__ == "__main__":
    e2e.run(main)
