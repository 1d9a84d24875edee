"""Ctrl+Z suspends the program as other full-screen terminal programs do: a shell with job
control starts it as its foreground job; Ctrl+Z gives the terminal back and the shell reports
the job stopped; at fg raw mode and the screen come back. At the run prompt, and after a
child that was stopped with the program, the child's output stays and the prompt comes after
what the shell wrote."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

DESKTOP = "\u2591"
PROMPT = "Press any key to continue !"
CTRL_Z = b"\x1a"
# The program as the foreground job; a line read after it stops, then fg.
SCRIPT = 'set -m; "$0"; echo "status $?"; read line; fg; echo "status $?"; read line'


def in_shell(folder, rows=25):
    return e2e.Session("/bin/bash", rows=rows, cwd=folder,
                       args=("-c", SCRIPT, str(folder / "olma")))


def check_given_back(s, what):
    e2e.check(s.stty() == s.stty_before, s, f"{what}: terminal modes {s.stty()}")
    e2e.check(not s.cursor_hidden(), s, f"{what}: the cursor is visible")
    e2e.check(not s.alternate_screen_active(), s, f"{what}: the alternate screen is left")


def stop_and_fg(s, what):
    mark = len(s.output)
    s.send(CTRL_Z)
    s.wait_for(lambda s: b"status 148" in s.output[mark:], 10, f"{what}: the job stopped")
    s.pump(0.2)
    check_given_back(s, what)
    mark = len(s.output)
    s.send("ENTER")
    return mark


def at_the_menus(folder):
    with in_shell(folder) as s:
        s.wait_for(lambda s: DESKTOP in s.output.decode("utf-8", "replace"), 10, "the desktop")
        s.pump(0.3)
        s.close_about()
        mark = stop_and_fg(s, "at the menus")
        s.wait_for(lambda s: DESKTOP in s.output[mark:].decode("utf-8", "replace") and
                   "Choose menu" in s.row_text(25), 10, "the screen painted again")
        s.pump(0.2)
        e2e.check(s.alternate_screen_active(), s, "continued: the program's own screen")
        e2e.check(s.stty() != s.stty_before, s, "continued: raw mode again")
        e2e.check(all(s.row_text(r) == DESKTOP * 80 for r in range(2, 25)), s,
                  "continued: the desktop in full")
        # Ctrl+Z was no key: the menus answer the next one as before.
        s.send(e2e.alt("x"))
        s.wait_for_text("status 0", 10)
        check_given_back(s, "ended after continuing")


def prompt_row(s):
    rows = [r for r in range(1, s.rows_count + 1) if s.row_text(r).startswith(PROMPT)]
    return rows[-1] if rows else None


def at_the_run_prompt(folder):
    # Twenty lines: the shell's lines push the first ones up into the scrollback, as they would
    # be in a real terminal, and the last ones stay in sight.
    e2e.write_algorithm(folder, 508, 'i=1; while [ $i -le 20 ]; do echo "child line $i"; '
                        'i=$((i + 1)); done; rm -f "$(dirname "$0")/d505.wrk"')
    with in_shell(folder) as s:
        s.wait_for(lambda s: DESKTOP in s.output.decode("utf-8", "replace"), 10, "the desktop")
        s.pump(0.3)
        s.close_about()
        e2e.run_algorithm_number(s, 508)
        s.wait_for(lambda s: prompt_row(s) is not None, 10, "the prompt")
        mark = stop_and_fg(s, "at the run prompt")
        s.wait_for(lambda s: PROMPT.encode() in s.output[mark:], 10, "the prompt again")
        s.pump(0.3)
        text = s.dump()
        e2e.check("child line 20" in text, s, "the child's output stays")
        stopped = [r for r in range(1, s.rows_count + 1) if "Stopped" in s.row_text(r)]
        e2e.check(stopped and prompt_row(s) > stopped[0], s,
                  "the prompt after what the shell wrote")
        e2e.check(b"\x1b[2J" not in s.output[mark:], s, "nothing cleared")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), 10, "the menus back")
        s.send(e2e.alt("x"))
        s.wait_for_text("status 0", 10)
        check_given_back(s, "ended after the run")


def during_a_child(folder):
    # Ctrl+Z while the child runs stops the child and the program together, as the terminal's
    # own suspend key stops a job.
    e2e.write_algorithm(folder, 509, 'echo "before the stop"; sleep 1; echo "after the stop"; '
                        'rm -f "$(dirname "$0")/d505.wrk"')
    with in_shell(folder) as s:
        s.wait_for(lambda s: DESKTOP in s.output.decode("utf-8", "replace"), 10, "the desktop")
        s.pump(0.3)
        s.close_about()
        e2e.run_algorithm_number(s, 509)
        s.wait_for_text("before the stop", 10)
        mark = stop_and_fg(s, "during a child")
        s.wait_for(lambda s: PROMPT.encode() in s.output[mark:], 10, "the prompt after the child")
        s.pump(0.3)
        text = s.dump()
        e2e.check("before the stop" in text and "after the stop" in text, s,
                  "the child's output stays")
        e2e.check(prompt_row(s) is not None, s, "the prompt on the screen")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), 10, "the menus back")
        s.send(e2e.alt("x"))
        s.wait_for_text("status 0", 10)
        check_given_back(s, "ended after the stopped child")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    at_the_menus(folder)
    at_the_run_prompt(folder)
    during_a_child(folder)


if __name__ == "__main__":
    e2e.run(main)
