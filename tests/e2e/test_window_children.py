"""Children in the window: the algorithm program's output appears in the window on the run
screen with the prompt under it, and the shell escape is a real interactive shell until exit,
after which the screen is back exactly."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e as we  # noqa: E402

SCREEN = (0, 0, 720, 400)


def rows(font, shot):
    return [font.read_row(shot, SCREEN, row) for row in range(1, 26)]


def wait_for_row_text(w, font, text, what, timeout=20):
    return w.wait_for(lambda shot: any(text in line for line in rows(font, shot)), timeout, what)


def bar(w, font):
    return w.wait_for(lambda shot: "Choose menu" in font.read_row(shot, SCREEN, 25), 15,
                      "the menu bar")


def run_algorithm(checks, w, font):
    w.keys("alt+w", "Return")
    shot = w.wait_for(lambda s: "Press any key to continue !" in font.read_row(s, SCREEN, 25), 60,
                      "the prompt after the algorithm program")
    lines = rows(font, shot)
    checks.expect(lines[0].startswith("Running program") and "d505_000.exe" in lines[0],
                  f"row 1 names the program: {lines[0].rstrip()!r}")
    output = [line.rstrip() for line in lines[1:24] if line.strip()]
    checks.expect(output[:1] == ["Heat equation: computing sets 201 to 211"],
                  f"the program's output starts on row 2: {output[:1]}")
    checks.expect("Heat equation: done" in output, f"its last line is shown: {output[-2:]}")
    w.keep(shot, "run-screen")
    # Help at the prompt covers the output for a while and leaves it in place. The cursor
    # blinks at the prompt's start, so rows 1 to 24 are compared as pixels, row 25 as text.
    above = (0, 0, 720, 24 * we.CELL_H)
    prompt = shot

    def as_before(s):
        return (s.region(above) == prompt.region(above) and
                font.read_row(s, SCREEN, 25)[1:] == font.read_row(prompt, SCREEN, 25)[1:])

    w.keys("F1")
    w.wait_for(lambda s: not as_before(s), 10, "the help window")
    w.keys("Escape")
    try:
        w.wait_for(as_before, 10, "the run screen as it was before the help")
        back = True
    except e2e.E2EFailure:
        back = False
    checks.expect(back, "after the help the run screen is back exactly")
    w.keys("Return")
    bar(w, font)


def shell_escape(checks, w, font, folder):
    # What the terminal shows after the same steps, drawn in the font: the screen to come back.
    expected = font.render(we.terminal_cells(
        folder, [e2e.alt("s"), "d"], until=lambda s: "Type exit" in s.row_text(1),
        then=[b"exit\r"], until_after=lambda s: "Choose menu" in s.row_text(25)))
    w.keys("alt+s", "d")
    wait_for_row_text(w, font, "Type exit to Return to OLMA", "the shell's greeting")
    w.type("echo window-shell-$((6*7))")
    w.keys("Return")
    shot = wait_for_row_text(w, font, "window-shell-42", "the command's output")
    w.keep(shot, "shell")
    checks.expect(True, "a command typed in the shell shows its output in the window")
    w.type("exit")
    w.keys("Return")
    try:
        w.wait_for(lambda s: s.region(SCREEN) == expected.region(SCREEN), 15,
                   "the screen as the terminal shows it after the shell")
        differing, where = 0, None
    except e2e.E2EFailure:
        after = w.shot()
        differing, where = after.differences(expected, SCREEN)
        w.keep(expected, "after-shell-expected")
    checks.expect(differing == 0, "after exit the screen is back exactly "
                                  f"({differing} pixels differ, within {where})")


def children(checks, folder):
    font = we.VgaFont()
    with we.Window(folder, {"SHELL": "/bin/sh"}, name="window-children") as w:
        w.wait_for(lambda s: "About" in "".join(rows(font, s)), 15, "the About box")
        w.keys("Return")
        bar(w, font)
        shell_escape(checks, w, font, folder)
        run_algorithm(checks, w, font)
        w.keys("alt+x", last=True)
        status = w.wait_exit(15)
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    checks = rt.Checks()
    checks.case("the algorithm program and the shell in the window", children, folder)
    checks.finish()


if __name__ == "__main__":
    e2e.run(main)
