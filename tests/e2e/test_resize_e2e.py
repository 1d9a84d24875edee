"""Terminal resizes on every screen: the menu bar, a pull-down, a dialog, the help viewer, the
information box and a drawing. Shrunk to 20 x 5 the program asks for a larger terminal on one
line; grown back to 80 x 25 it shows the screen it showed before, cell for cell; at 100 x 30 the
same screen sits centred."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

# Where a screen differs from itself over time (the information box's clock): (row, first
# column, last column) cells left out of the comparison.
CLOCK = [(15, 41, 48)]



def cells(s, top=0, left=0, skip=(), picture=False):
    """The 80 x 25 screen as (character, PC colours), from terminal row top + 1, column left + 1.

    For a picture a blank in default colours counts as a black blank: pyte erases only the cells
    it has stored, so after its own resize the new cells keep default colours where a real
    terminal paints the erased screen black."""
    out = []
    for r in range(1, 26):
        row = []
        for c in range(1, 81):
            if any(r == sr and a <= c <= b for sr, a, b in skip):
                row.append(None)
                continue
            cell = s.cell(r + top, c + left)
            value = (cell.char, e2e.pc_colours(cell))
            if picture and value == (" ", (None, None)):
                value = (" ", (0, 0))
            row.append(value)
        out.append(row)
    return out


def margins_blank(s):
    """In a 100 x 30 terminal the 80 x 25 screen is centred: rows 1-2, 28-30 and columns 1-10,
    91-100 are blank."""
    for r in range(1, 31):
        for c in range(1, 101):
            if 3 <= r <= 27 and 11 <= c <= 90:
                continue
            if s.cell(r, c).char != " " or s.cell(r, c).bg != "default":
                return False
    return True


def differences(a, b):
    return [(r + 1, c + 1, a[r][c], b[r][c]) for r in range(25) for c in range(80)
            if a[r][c] != b[r][c]]


def round_trip(s, what, skip=(), picture=False):
    def now():
        return cells(s, skip=skip, picture=picture)

    s.pump(0.3)
    before = now()
    cursor = s.cursor(), s.cursor_hidden()

    s.resize(20, 5)
    s.wait_for(lambda s: s.row_text(1).startswith("OLMA needs "), 10,
               f"{what}: the request to enlarge the terminal")
    request = " ".join(s.row_text(r).strip() for r in range(1, 6)).strip()
    e2e.check(request.endswith("Alt+X to quit."), s,
              f"{what}: the request, wrapped in the narrow terminal, says how to go on")

    s.resize(80, 25)
    s.wait_for(lambda s: now() == before, 10, f"{what}: the screen back as it was")
    s.pump(0.2)
    e2e.check(now() == before, s, f"{what}: the screen stays as it was: {differences(before, now())[:10]}")
    # Where a hidden cursor stands does not show.
    e2e.check(s.cursor_hidden() == cursor[1], s, f"{what}: cursor visibility")
    if not cursor[1]:
        e2e.check(s.cursor() == cursor[0], s, f"{what}: cursor {s.cursor()} != {cursor[0]}")

    s.resize(100, 30)
    if picture:
        # Symbol art takes the larger terminal in the text screen's shape (all of 100 x 30):
        # the strip's text as text on its first row, the frame's bottom edge on its last.
        strip = "".join(ch for ch, _ in before[0]).strip()

        def grown(s):
            edge = sum(0x2800 <= ord(s.cell(30, c).char[:1] or " ") <= 0x28FF
                       for c in range(1, 101))
            return s.row_text(1).strip().startswith(strip) and edge >= 95

        s.wait_for(grown, 10, f"{what}: the picture grown to 100 x 30")
    else:
        s.wait_for(lambda s: cells(s, 2, 10, skip) == before and margins_blank(s), 10,
                   f"{what}: the screen centred in 100 x 30")
        if not cursor[1]:
            row, column = cursor[0]
            e2e.check(s.cursor() == (row + 2, column + 10), s, f"{what}: the cursor centred too")

    s.resize(80, 25)
    s.wait_for(lambda s: now() == before, 10, f"{what}: back at 80 x 25")


def steps(n):
    return f"{n}\r\nsteps\r\n" + " ".join(["1"] * (n - 1) + ["0"]) + "\r\n"


def field(nx, ny, n):
    text = "".join(f"title {k}\r\n" for k in range(10)) + "values\r\n"
    for i in range(ny):
        text += " ".join(str((i * j + n) % 7) for j in range(nx)) + "\r\n\r\n"
    return text


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    for ext, text in ((0, steps(6)), (1, steps(5)), (2, field(6, 5, 201))):
        (folder / f"d505_201.{ext}").write_bytes(text.encode())
    with e2e.Session(folder / "olma", env={"OLMA_GRAPHICS": "symbols"}) as s:
        s.close_about()
        round_trip(s, "menu bar")

        s.send(e2e.alt("i"))
        s.wait_for_text("Number of algoritm")
        round_trip(s, "pull-down")

        s.send("a")
        s.wait_for_text("Input number")
        e2e.check(not s.cursor_hidden(), s, "the editing cursor is visible in the dialog")
        round_trip(s, "dialog")

        s.send("F1")
        s.wait_for(lambda s: s.row_text(25).startswith(" Help "), what="the help viewer")
        round_trip(s, "help viewer")
        s.send("ESC")
        s.wait_for(lambda s: not s.row_text(25).startswith(" Help "), what="the viewer to close")
        s.send("ESC")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the bar after the dialog")

        s.send(e2e.alt("s"))
        s.wait_for_text("Get info")
        s.send("g")
        s.wait_for_text("Current time:")
        round_trip(s, "information box", skip=CLOCK)
        s.send("x")
        s.wait_for(lambda s: "Current time:" not in s.dump(), what="the box to close")

        # Numbers for draw: 201 to 201, then the drawing, framed, in the preselected mode.
        s.send(e2e.alt("i"))
        s.wait_for_text("Numbers for draw")
        s.send("d")
        s.wait_for_text("Input begin number of output files :")
        s.send("2", "0", "1", "ENTER")
        s.wait_for_text("Input end number of output files :")
        s.send("2", "0", "1", "ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the bar after the numbers")
        # The bar on Output with its pull-down closed: the screen the drawing comes back to.
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("ESC")
        s.wait_for(lambda s: "Drawing lines" not in s.dump(), what="the pull-down to close")
        s.pump(0.3)
        menu_screen = cells(s)
        s.send("ENTER")
        s.wait_for_text("Drawing lines")
        s.send("d")
        s.wait_for_text("Will you set window ?", 20)
        s.send("ENTER")
        s.wait_for_text("Choose type of display:")
        s.send("ENTER")
        s.wait_for_text("Press any key to draw lines !")
        mark = len(s.output)
        s.send("x")
        # The drawing is done once the menu screen is no longer on show and output has settled.
        s.wait_for(lambda s: "Choose menu" not in s.dump() and len(s.output) > mark, 10,
                   "the picture")
        s.pump(1.0)
        round_trip(s, "drawing", picture=True)

        s.send("x")
        s.wait_for(lambda s: cells(s) == menu_screen, 10, "the menu screen after the drawing")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt-X after the resizes")
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")
        e2e.check(not s.cursor_hidden(), s, "cursor visible at the end")


if __name__ == "__main__":
    e2e.run(main)
