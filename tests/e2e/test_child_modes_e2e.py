"""Modes a child turns on and leaves on (mouse reports, bracketed paste, focus events,
application cursor keys and keypad, insert mode, a scrolling region, line drawing, no
auto-wrap, no cursor, attributes) are off again after the child and at the end, so neither the
program's screen nor the user's shell gets clicks as garbage. tmux keeps the modes as a real
terminal does and shows most of them as pane flags; pyte keeps none of the mouse, paste and
focus modes, so its raw output is read for those."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

PROMPT = "Press any key to continue !"

# printf in sh: everything a child may leave on, and an open line in bold red.
TURN_ON = (r"printf '\033[?9h\033[?1000h\033[?1001h\033[?1002h\033[?1003h\033[?1005h\033[?1006h"
           r"\033[?1015h\033[?1016h\033[?1004h\033[?2004h\033[?1h\033=\033[4h\033[3;10r\033(0"
           r"\016\033[?7l\033[?25l\033[1;31mmodes on'")

LEFT_BY_THE_CHILD = ("?9", "?1000", "?1001", "?1002", "?1003", "?1005", "?1006", "?1015", "?1016",
                     "?1004", "?2004", "?1", "keypad", "insert", "scrolling region",
                     "G0 line drawing", "G1 shifted in", "attributes")

# The pane flags tmux shows for them, and what they read with all of them off.
PANE_FLAGS = {"#{mouse_any_flag}": "0", "#{mouse_standard_flag}": "0",
              "#{mouse_button_flag}": "0", "#{mouse_all_flag}": "0", "#{mouse_sgr_flag}": "0",
              "#{mouse_utf8_flag}": "0", "#{keypad_cursor_flag}": "0", "#{keypad_flag}": "0",
              "#{insert_flag}": "0", "#{wrap_flag}": "1", "#{scroll_region_upper}": "0",
              "#{scroll_region_lower}": "24"}


def check_pane_flags(t, when, own_mouse=None):
    """Every flag off; with `own_mouse`, the mouse flags as the program itself sets them."""
    for flag, off in PANE_FLAGS.items():
        value = t.pane_format(flag)
        expected = own_mouse.get(flag, off) if own_mouse else off
        e2e.check(value == expected, t, f"{when}: {flag} is {value}, not {expected}")


# The mouse reporting the program itself turns on while it has the screen.
OWN_MOUSE = ("?1000", "?1002", "?1003", "?1006")


def check_modes_off(s, data, when, program_has_screen=False):
    """Every mode the child left is off; while the program has the screen, its own mouse
    reporting is on instead."""
    modes = e2e.modes_after(data)
    for mode in LEFT_BY_THE_CHILD:
        expected = program_has_screen and mode in OWN_MOUSE
        e2e.check(modes.get(mode, False) == expected, s,
                  f"{when}: {mode} is {'on' if modes.get(mode) else 'off'} ({modes})")
    e2e.check(modes.get("?7", True), s, f"{when}: auto-wrap off")


def algorithm_under_tmux(folder):
    """The run prompt and the end in a terminal that keeps the modes."""
    e2e.write_algorithm(folder, 507, TURN_ON + '; echo; rm -f "$(dirname "$0")/d505.wrk"')
    with e2e.Tmux(folder / "olma") as t:
        t.wait_for_text("About", 10)
        t.send("ENTER")
        t.wait_for_text("Choose menu")
        # The program reports the mouse while it has the screen, the prompt after a child
        # included; what the child turned on beyond that must be gone.
        own_mouse = {flag: t.pane_format(flag) for flag in PANE_FLAGS if "mouse" in flag}
        e2e.check(own_mouse["#{mouse_any_flag}"] == "1" and own_mouse["#{mouse_sgr_flag}"] == "1",
                  t, f"the program reports the mouse in the menus: {own_mouse}")
        e2e.run_algorithm_number(t, 507)
        t.wait_for(lambda t: PROMPT in e2e.tmux_lines(t)[-1], 10, "the prompt")
        check_pane_flags(t, "at the prompt", own_mouse)
        # In line drawing the prompt's lower-case letters would be other symbols.
        e2e.check(e2e.tmux_lines(t)[-1] == PROMPT, t, "the prompt in plain characters")
        e2e.check(t.pane_format("#{cursor_flag}") == "0", t, "the prompt: cursor hidden")
        t.send("x")
        t.wait_for(lambda t: "Choose menu" in e2e.tmux_lines(t)[-1], 10, "the menus back")
        t.send(e2e.alt("x"))
        e2e.check(t.exit_status(10) == 0, t, "Alt-X after the run")
        check_pane_flags(t, "after the end")
        e2e.check(t.pane_format("#{cursor_flag}") == "1", t, "after the end: cursor visible")
        e2e.check(t.pane_format("#{alternate_on}") == "0", t, "after the end: main screen")


def shell_under_pyte(folder):
    """The shell escape, then the end: every mode, read from the bytes."""
    shell = folder / "modes-shell"
    shell.write_text("#!/bin/sh\n" + TURN_ON + "\n")
    os.chmod(shell, 0o755)
    with e2e.Session(folder / "olma", env={"SHELL": str(shell)}) as s:
        s.close_about()
        s.send(e2e.alt("s"))
        s.wait_for_text("DOS shell")
        s.send("d")
        # Written in line drawing, the text is other symbols on the screen.
        s.wait_for(lambda s: b"modes on" in s.output, 10, "the shell's output")
        child = s.output.rfind(b"\x1b[?9h")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), 10, "the menus back")
        s.pump(0.3)
        check_modes_off(s, s.output[child:], "after the shell", program_has_screen=True)
        e2e.check(s.cursor_hidden(), s, "after the shell: the program's hidden cursor")
        # pyte keeps the character sets: the status line reads in plain letters.
        e2e.check("Choose menu" in s.row_text(25), s, "the status line in plain characters")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt-X after the shell")
        check_modes_off(s, s.output[child:], "after the end")
        e2e.check(not s.cursor_hidden(), s, "after the end: cursor visible")
        e2e.check(not s.alternate_screen_active(), s, "after the end: main screen")
        e2e.check(s.stty() == s.stty_before, s, "after the end: the terminal's modes")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    algorithm_under_tmux(folder)
    shell_under_pyte(folder)


if __name__ == "__main__":
    e2e.run(main)
