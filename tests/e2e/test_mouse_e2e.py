"""Until the program acts on clicks it leaves the mouse to the terminal: reporting is never
switched on, so the terminal's own selection keeps working, and a mouse report that a terminal
sends anyway is not taken for a key."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

MOUSE_ON = (b"\x1b[?1000h", b"\x1b[?1002h", b"\x1b[?1003h", b"\x1b[?1006h")

# Presses, releases, motion and the wheel, in the SGR and the older encoding, all on the box.
REPORTS = (b"\x1b[<0;40;12M", b"\x1b[<0;40;12m", b"\x1b[<35;41;12M", b"\x1b[<65;40;12M",
           b"\x1b[M" + bytes([32, 32 + 40, 32 + 12]), b"\x1b[M" + bytes([35, 32 + 40, 32 + 12]))


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    with e2e.Session(folder / "olma") as s:
        s.wait_for_text("About", 10)
        s.pump(0.2)
        before = s.screen_cells()
        # The About box goes at any key; mouse reports must leave it there.
        for report in REPORTS:
            s.send(report)
        s.pump(0.5)
        e2e.check(s.screen_cells() == before, s, "mouse reports changed the screen")
        s.close_about()
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"exit status {status}")
        for mode in MOUSE_ON:
            e2e.check(mode not in s.output, s, f"mouse reporting switched on: {mode!r}")
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")


if __name__ == "__main__":
    e2e.run(main)
