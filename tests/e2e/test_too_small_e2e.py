"""A terminal smaller than 80 x 25 (xterm's default window is 80 x 24): the program asks it to
grow, and gives it its old size back at the end where it did; while it stays small the message
says how to go on, Alt+X and Ctrl+C end the program normally, and other keys beep and are
dropped, never replayed once the terminal is large enough."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

GROW = b"\x1b[8;25;80t"


def given_back(s, what):
    e2e.check(s.stty() == s.stty_before, s, f"{what}: terminal modes restored")
    e2e.check(not s.cursor_hidden(), s, f"{what}: the cursor is visible")
    e2e.check(not s.alternate_screen_active(), s, f"{what}: the alternate screen is left")


def keys_while_small_are_dropped(folder):
    with e2e.Session(folder / "olma", columns=80, rows=24) as s:
        s.wait_for(lambda s: GROW in s.output, 10, "the request to grow")
        message = "OLMA needs 80 x 25, not 80 x 24: enlarge the window, or press Alt+X to quit."
        s.wait_for(lambda s: s.row_text(1).rstrip() == message, 10, "the message")
        e2e.check(all(s.row_text(r).strip() == "" for r in range(2, 25)), s, "one line only")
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
        # Small again at the menus: Alt+X ends the program at once.
        s.resize(80, 24)
        s.wait_for(lambda s: s.row_text(1).startswith("OLMA needs"), 10, "the message again")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Alt+X while too small: status {status}")
        given_back(s, "Alt+X while too small")
        # The window was made 80 x 25 by hand and is 80 x 24 again: its size stays as it is.
        e2e.check(not s.output.endswith(b"\x1b[8;24;80t"), s, "no size asked for at the end")


def ctrl_c_while_small(folder):
    with e2e.Session(folder / "olma", columns=40, rows=10) as s:
        s.wait_for(lambda s: b"\x1b[8;25;80t" in s.output, 10, "the request to grow")
        # Wrapped in the narrow terminal, still saying how to go on.
        s.wait_for(lambda s: s.row_text(1).rstrip() == "OLMA needs 80 x 25, not 40 x 10: enlarge"
                   and s.row_text(2).rstrip() == "it, or Alt+X to quit.", 10, "the message")
        s.send("\x03")
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Ctrl+C while too small: status {status}")
        given_back(s, "Ctrl+C while too small")


def request_honoured(folder):
    """A terminal that takes the size asked for gets its own size back at the end."""
    with e2e.Session(folder / "olma", columns=80, rows=24) as s:
        s.wait_for(lambda s: GROW in s.output, 10, "the request to grow")
        s.resize(80, 25)
        s.wait_for_text("About", 10)
        e2e.check(b"OLMA needs" not in s.output, s, "no message once grown at once")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"Alt+X: status {status}")
        given_back(s, "Alt+X after growing")
        # A line down and up again first, so that the row cut holds nothing.
        e2e.check(s.output.endswith(b"\x1b[?1049l\r\n\x1b[1A\x1b[8;24;80t"), s,
                  f"the old size asked for at the end: {bytes(s.output[-40:])!r}")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    keys_while_small_are_dropped(folder)
    ctrl_c_while_small(folder)
    request_honoured(folder)


if __name__ == "__main__":
    e2e.run(main)
