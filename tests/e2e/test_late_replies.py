"""Answers to the start-up queries that come after the program stopped waiting for them (slow
links, SSH): they must not be read as keys (no key, no beep, the About box stays, the screen does
not change), and a late sixel answer still gives the next drawing sixel pictures."""

import subprocess

import olma_e2e as e2e

# A VT340-like xterm: kitty refuses, sixel within 1000 x 1000 and 16 colour registers, and DA1
# with 4 (sixel) last.
ANSWER = (b"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\" b"\x1b[?2;0;1000;1000S" b"\x1b[?1;0;16S"
          b"\x1b[?63;1;2;4;6;9;15;22c")
# The same answer as a slow link delivers it: in pieces, with pauses longer than the ESC time
# limit between them (each piece past the first bytes of its reply).
PIECES = [b"\x1b_G", b"i=31;ENOTSUP", b"PORTED:no\x1b", b"\\\x1b[?2", b";0;1000;1000S\x1b[?1;",
          b"0;16S\x1b[?", b"63;1;2;4;6;9;15;22", b"c"]


def make_data(folder):
    """Data sets 201 to 211 (the initial range) from the sample algorithm program."""
    (folder / "d505.wrk").write_bytes(b"201\r\n211\r\n")
    subprocess.run([str(folder / "d505_000.exe")], cwd=folder, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def about_box_untouched(folder, pieces, gap):
    with e2e.LateReplySession(folder / "olma", pieces, delay=0.3, gap=gap, cwd=folder) as s:
        s.wait_for_text("About", 10)
        s.wait_for_text("Press any key", 10)
        before = s.screen_cells()
        seen = len(s.output)
        s.wait_for(lambda s: s.answered_at is not None, timeout=10, what="the late answer")
        s.pump(0.6)  # more than the reply time limits the program may use
        after = s.output[seen:]
        beeps = after.count(b"\x07")
        e2e.check(beeps == 0, s, f"{beeps} beeps after the late answer")
        e2e.check(s.screen_cells() == before, s, "the screen did not change")
        e2e.check("Press any key" in s.row_text(25), s, "the About box still waits for a key")

        # The program still takes real keys, and the late answer chose sixel for the drawing.
        s.close_about()
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("ENTER")
        e2e.default_drawing_answers(s)
        seen = len(s.output)
        s.send("ENTER")
        s.wait_for(lambda s: b"\x1bP0;1;0q" in s.output[seen:], timeout=20,
                   what="a sixel picture")
        s.send("ESC")
        s.pump(0.5)
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "exit status")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    make_data(folder)
    about_box_untouched(folder, [ANSWER], 0.0)
    about_box_untouched(folder, PIECES, 0.1)


if __name__ == "__main__":
    e2e.run(main)
