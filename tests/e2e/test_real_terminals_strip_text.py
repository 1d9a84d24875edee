"""xterm as a VT340 at its default 6 x 13 font under Xvfb, where the sixel picture is shown at
about 65 %: the strip's text, read off the screenshot cell by cell against the 8 x 8 console
font it is drawn from, says "Drawing (2xx)" with digits (a zero is no letter O) during the
drawing and "Field was drawn !" after it."""

import gzip
import itertools
import time

import olma_e2e as e2e
import real_terminals as rt

FONT = "/usr/share/consolefonts/Uni2-VGA8.psf.gz"


def psf1_glyphs(path):
    """The 8 x 8 glyphs of a PSF1 font with a Unicode table, by character."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        raise rt.SkipCase(f"{path} is no PSF1 font")
    count = 512 if data[2] & 1 else 256
    height = data[3]
    glyphs = {}
    at = 4 + count * height
    for index in range(count):
        while at + 1 < len(data):
            code = data[at] | data[at + 1] << 8
            at += 2
            if code == 0xFFFF:
                break
            if 32 <= code < 127:
                glyphs.setdefault(chr(code), data[4 + index * height:4 + (index + 1) * height])
    return glyphs, height


class FontReader:
    """Reads cells drawn from a font, centred in their rows with some columns left out."""

    def __init__(self, path):
        glyphs, self.height = psf1_glyphs(path)
        self.shapes = {}
        for char, rows in glyphs.items():
            for width in range(1, 9):
                for kept in itertools.combinations(range(8), width):
                    shape = tuple(tuple(bool(r & (0x80 >> b)) for b in kept) for r in rows)
                    self.shapes.setdefault(shape, set()).add(char)

    def read(self, cell):
        """The characters a cell (rows of booleans) may show: several where leaving columns out
        makes glyphs alike (a "(" and a "<"), none where no glyph of the font fits."""
        if not any(any(r) for r in cell):
            return {" "}
        pad = (len(cell) - self.height) // 2
        if pad < 0 or any(any(r) for r in cell[:pad] + cell[pad + self.height:]):
            return set()
        return self.shapes.get(tuple(tuple(r) for r in cell[pad:pad + self.height]), set())


def shown(cells):
    """Cells read as text: the character where only one fits, else '?'."""
    return "".join(next(iter(c)) if len(c) == 1 else "?" for c in cells)


def reads_as(cells, text):
    return len(cells) >= len(text) and all(ch in c for ch, c in zip(text, cells))


def sixel_area(t):
    """Where the sixel picture lies, as the program places it: a 4:3 area over all rows but the
    last, centred on whole cells, cut to the cells it covers. (x, y, w, h) in pixels."""
    cw, ch = t.cell_width, t.cell_height
    rows = t.rows - 1
    area_w, area_h = t.columns * cw, rows * ch
    w, h = (area_w, area_w * 3 // 4) if area_w * 3 <= area_h * 4 else (area_h * 4 // 3, area_h)
    columns = min(max((w + cw // 2) // cw, 1), t.columns)
    shown_rows = min(max((h + ch // 2) // ch, 1), rows)
    left, top = (t.columns - columns) // 2, (rows - shown_rows) // 2
    return (t.origin[0] + left * cw, t.origin[1] + top * ch, min(w, columns * cw),
            min(h, shown_rows * ch))


def read_strip(t, reader, shot, first=2, last=40):
    """The graphics screen's text row 1 (columns first..last) as shown, each cell read by the
    font."""
    x, y, w, h = sixel_area(t)
    bottom = -(-14 * h // 480)
    cells = []
    for column in range(first, last + 1):
        x0 = -(-8 * (column - 1) * w // 640)
        x1 = -(-8 * column * w // 640)
        cells.append(reader.read([[max(shot.pixel(x + cx, y + cy)) > 60 for cx in range(x0, x1)]
                                  for cy in range(bottom)]))
    return cells


def strip_text_in_vt340(checks, build):
    reader = FontReader(FONT)
    folder, pictures = rt.prepare_drawing(build)
    with rt.Terminal("xterm", rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)}),
                     cwd=folder, vt340=True, name="xterm-vt340-6x13-strip") as t:
        checks.expect((t.cell_width, t.cell_height) == (6, 13),
                      f"xterm's default font has cells of {t.cell_width} x {t.cell_height}")
        rt.close_about(t)
        rt.bar_on_output(t)
        rt.start_drawing(t)
        seen, shot, end = None, None, time.monotonic() + 60
        while seen is None and time.monotonic() < end and \
                not (pictures / f"d505_{rt.SETS[-1]}.png").exists():
            shot = t.screenshot()
            cells = read_strip(t, reader, shot)
            seen = next((n for n in rt.SETS
                         if reads_as(cells, f"<Esc> - Quit;   Drawing ({n}) ...")), None)
        path = t.keep(shot, f"{t.name}-while-drawing") if shot else None
        text = shown(cells) if shot else ""
        checks.expect(seen is not None,
                      f"the strip during the drawing reads as \"Drawing (2xx)\" by the 8 x 8 "
                      f"font: {text.rstrip()!r} (see {path})")
        if seen is not None:
            # Drawing ( is 25 characters from the strip's first: then the set number.
            digits = cells[25:28]
            checks.expect(all(c == {d} for c, d in zip(digits, str(seen))),
                          f"each digit of set {seen} reads as that digit alone (no letter O): "
                          f"{[sorted(c) for c in digits]}")
        shot = rt.wait_drawn(t, pictures)
        path = t.keep(shot, f"{t.name}-drawn")
        cells = read_strip(t, reader, shot)
        checks.expect(reads_as(cells, "Field was drawn !" + " " * 20),
                      f"the strip after the drawing reads {shown(cells).rstrip()!r} (see {path})")
        t.keys("x")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar after the drawing")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm -ti vt340, 6x13 font: the reduced picture's strip text", strip_text_in_vt340,
                build)
    checks.finish()


if __name__ == "__main__":
    main()
