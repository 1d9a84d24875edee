"""A terminal too small for the screen's text (a window of 50 x 12; xterm's 80 x 24 shows the
screens through a fit): the program asks it to grow, and gives it its old size back at the end
where it did; while it stays small the message says how to go on, Alt+X and Ctrl+C end the
program normally, and other keys beep and are dropped, never replayed once the terminal is
large enough. A window of 80 x 24 is never asked to grow."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

GROW = b"\x1b[8;25;80t"


def given_back(s, what):
    e2e.check(s.stty() == s.stty_before, s, f"{what}: terminal modes restored")
    e2e.check(not s.cursor_hidden(), s, f"{what}: the cursor is visible")
    e2e.check(not s.alternate_screen_active(), s, f"{what}: the alternate screen is left")


def message_of(s, rows):
    return " ".join(s.row_text(r).strip() for r in range(1, rows + 1)).strip()


def keys_while_small_are_dropped(folder):
    with e2e.Session(folder / "olma", columns=50, rows=12) as s:
        s.wait_for(lambda s: GROW in s.output, 10, "the request to grow")
        s.wait_for(lambda s: "Alt+X to quit." in message_of(s, 12), 10, "the message")
        message = message_of(s, 12)
        e2e.check(message.startswith("OLMA needs a window of at least ") and
                  "for this screen; this one is 50 x 12. Make the window larger or its font "
                  "smaller, or press Alt+X to quit." in message, s,
                  f"the message names the sizes and what to do: {message!r}")
        # Typed blind: Alt+W and Enter would run the algorithm, q nothing much.
        beeps = s.output.count(b"\a")
        s.send(e2e.alt("w"), "ENTER", "q")
        s.wait_for(lambda s: s.output.count(b"\a") == beeps + 3, 5, "a beep for each key")
        s.resize(80, 25)
        s.wait_for_text("About", 10)
        s.pump(0.5)
        e2e.check("About" in s.dump() and "Run algoritm" not in s.dump(), s,
                  "the keys typed while too small are not replayed")
        e2e.check(not (folder / "d505_201.0").exists(), s, "nothing was run")
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")
        # One row short at the menus: they are shown, no message.
        s.resize(80, 24)
        s.wait_for(lambda s: "Choose menu" in s.row_text(24) and "Some" in s.row_text(1), 10,
                   "the menus in 80 x 24, the bar on row 1")
        e2e.check(b"OLMA needs" not in s.output[s.output.rfind(b"Choose menu"):], s,
                  "no message at 80 x 24")
        # Narrower than the bar's titles: the message again, and Alt+X ends the program at once.
        s.resize(20, 6)
        s.wait_for(lambda s: s.row_text(1).startswith("OLMA needs") and
                   "Alt+X" in message_of(s, 6), 10, "the message again")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Alt+X while too small: status {status}")
        given_back(s, "Alt+X while too small")
        # The window was made 80 x 25 by hand and is 20 x 6 now: its size stays as it is.
        e2e.check(not s.output.endswith(b"\x1b[8;12;50t"), s, "no size asked for at the end")


def ctrl_c_while_small(folder):
    with e2e.Session(folder / "olma", columns=40, rows=10) as s:
        s.wait_for(lambda s: b"\x1b[8;25;80t" in s.output, 10, "the request to grow")
        # Wrapped in the narrow terminal, still saying how to go on.
        s.wait_for(lambda s: s.row_text(1).startswith("OLMA needs a window of at least ")
                   and "this one is 40 x 10." in message_of(s, 10)
                   and "or press Alt+X to quit." in message_of(s, 10), 10, "the message")
        s.send("\x03")
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Ctrl+C while too small: status {status}")
        given_back(s, "Ctrl+C while too small")


def request_honoured(folder):
    """A terminal that takes the size asked for gets its own size back at the end."""
    with e2e.Session(folder / "olma", columns=50, rows=12) as s:
        s.wait_for(lambda s: GROW in s.output, 10, "the request to grow")
        s.resize(80, 25)
        s.wait_for_text("About", 10)
        e2e.check(b"OLMA needs" not in s.output, s, "no message once grown at once")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Alt+X: status {status}")
        given_back(s, "Alt+X after growing")
        # Lines down and up again first, as many as the rows that go, so that the rows cut
        # hold nothing.
        e2e.check(s.output.endswith(b"\x1b[?1049l" + b"\r\n" * 13 + b"\x1b[13A\x1b[8;12;50t"), s,
                  f"the old size asked for at the end: {bytes(s.output[-40:])!r}")


def one_row_short(folder):
    """80 x 24 shows the About box at once: no request to grow, keys are the program's."""
    with e2e.Session(folder / "olma", columns=80, rows=24) as s:
        s.wait_for_text("Project team OLMA", 10)
        e2e.check(GROW not in s.output and b"OLMA needs" not in s.output, s,
                  "no request to grow and no message")
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(24), 10, "the menu bar")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt+X")
        e2e.check(s.output.endswith(b"\x1b[?1049l"), s, "no size asked for at the end")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    one_row_short(folder)
    keys_while_small_are_dropped(folder)
    ctrl_c_while_small(folder)
    request_honoured(folder)


if __name__ == "__main__":
    e2e.run(main)
