"""Symbol art in plain xterm under Xvfb (TERM=xterm, no sixel, OLMA_GRAPHICS unset), looked at
through screenshots: the sample's drawing, its final picture decoded back to braille dots from
the pixels and measured against the exact picture the program saved for the same set: inside the
surface's outline at most half the dots lit, vertical runs of lit dots short, the upper outline
where the exact picture has it; and the status strip reads as text. In a larger window the art
takes more cells in the same shape."""

import collections

import olma_e2e as e2e
import real_terminals as rt

# The targets for the sample's sets in an 80 x 25 terminal.
MOST_LIT_INSIDE = 0.5
LONGEST_MEAN_RUN = 2.0
LEAST_OUTLINE_NEAR = 0.95

# The art's cells in a terminal (the program's rule): the text screen's 80 x 25 shape as large
# as the terminal holds it, a twentieth more either way to take its whole width or height.
def art_size(columns, rows):
    if columns * 25 <= rows * 80:
        return columns, min(rows, max(1, columns * 25 * 21 // (80 * 20)))
    return min(columns, max(1, rows * 80 * 21 // (25 * 20))), rows


def dots_inside(size, n, low, high):
    """The dots (of n over size pixels, pixel p in dot p * n // size) whose pixels all lie in
    [low, high]: (first, last)."""
    def first_pixel(d):
        return (d * size + n - 1) // n
    a = 0
    while a < n and first_pixel(a) < low:
        a += 1
    b = n - 1
    while b >= a and first_pixel(b + 1) - 1 > high:
        b -= 1
    return a, b


def groups(counts, wanted):
    """The `wanted` runs of offsets in a cell where glyph ink falls most, as (first, last): the
    dot places of the braille glyphs as this font draws them."""
    total = sum(counts.values())
    offsets = sorted(o for o, n in counts.items() if n > 0.02 * total)
    runs = []
    for o in offsets:
        if runs and o == runs[-1][1] + 1:
            runs[-1][1] = o
        else:
            runs.append([o, o])
    return [tuple(r) for r in runs] if len(runs) == wanted else None


def decode_dots(t, shot, top, left, columns, rows, threshold=40):
    """The braille dots shown in the art's cells, from the pixels: for each cell the lit pixels,
    placed at the font's dot columns and rows (learnt from where the ink falls over all cells).
    Returns (dots as a set of (column, row), the dot places)."""
    cells = {}
    xs, ys = collections.Counter(), collections.Counter()
    for r in range(rows):
        for c in range(columns):
            x0, y0, w, h = t.cell_rect(top + r, left + c)
            lit = []
            for dy, line in enumerate(shot.rows((x0, y0, w, h))):
                for dx in range(w):
                    if max(line[3 * dx:3 * dx + 3]) > threshold:
                        lit.append((dx, dy))
            if lit:
                cells[(c, r)] = lit
                for dx, dy in lit:
                    xs[dx] += 1
                    ys[dy] += 1
    across, down = groups(xs, 2), groups(ys, 4)
    if across is None or down is None:
        # Places the font does not show apart: halves and quarters of the cell.
        w, h = t.cell_width, t.cell_height
        across = [(0, w // 2 - 1), (w // 2, w - 1)]
        down = [(h * k // 4, h * (k + 1) // 4 - 1) for k in range(4)]

    def place(value, runs):
        return min(range(len(runs)), key=lambda k: 0 if runs[k][0] <= value <= runs[k][1]
                   else min(abs(value - runs[k][0]), abs(value - runs[k][1])))

    dots = set()
    for (c, r), lit in cells.items():
        for dx, dy in lit:
            dots.add((2 * c + place(dx, across), 4 * r + place(dy, down)))
    return dots, (across, down)


def measure(picture, dots, grid, area):
    """The issue's figures inside the area (x0, y0, x1, y1 of the picture, inclusive): the share
    of the dots within the exact picture's outline that are lit, the mean vertical run of lit
    dots, the share of the outline's columns where the art's top dot is within one of the exact
    picture's, and how many columns the outline spans."""
    gw, gh = grid
    w, h = picture.width, picture.height
    left, right = dots_inside(w, gw, area[0], area[2])
    top, bottom = dots_inside(h, gh, area[1], area[3])
    # The exact picture's lit pixels, by dot.
    exact = [[False] * gh for _ in range(gw)]
    for y, line in enumerate(picture.rows((0, 0, w, h))):
        d = y * gh // h
        for x in range(w):
            if max(line[3 * x:3 * x + 3]) > 40:
                exact[x * gw // w][d] = True
    inside = lit_inside = runs = run_dots = near = spanned = 0
    for c in range(left, right + 1):
        lit = [d for d in range(top, bottom + 1) if exact[c][d]]
        art_top, run = None, 0
        for d in range(top, bottom + 2):
            on = d <= bottom and (c, d) in dots
            if on and art_top is None:
                art_top = d
            if on:
                run += 1
                if lit and lit[0] <= d <= lit[-1]:
                    lit_inside += 1
            elif run:
                runs += 1
                run_dots += run
                run = 0
        if not lit:
            continue
        spanned += 1
        inside += lit[-1] - lit[0] + 1
        if art_top is not None and abs(art_top - lit[0]) <= 1:
            near += 1
    return (lit_inside / inside if inside else 0.0, run_dots / runs if runs else 0.0,
            near / spanned if spanned else 0.0, spanned)


def symbol_art_in_xterm(checks, build, columns, rows, targets, last_as=None):
    folder, pictures = rt.prepare_drawing(build)
    if last_as:
        # The last set's values replaced by an earlier set's, whose hump stands high: the final
        # picture then shows that surface, scaled with all the others as before.
        last = folder / f"d505_{rt.SETS[-1]}.2"
        last.write_bytes((folder / f"d505_{last_as}.2").read_bytes())
    name = f"xterm-symbols-{columns}x{rows}" + (f"-hump-{last_as}" if last_as else "")
    command = rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)},
                              unset=("OLMA_GRAPHICS",))
    with rt.Terminal("xterm", command, cwd=folder, term="xterm", columns=columns, rows=rows,
                     screen=(1600, 1000), name=name) as t:
        rt.close_about(t)
        rt.bar_on_output(t)
        rt.start_drawing(t)
        shot = rt.wait_drawn(t, pictures)
        # The strip's last words come after the last set's pause.
        art_columns, art_rows = art_size(t.columns, t.rows)
        top = (t.rows - art_rows) // 2 + 1
        left = (t.columns - art_columns) // 2 + 1
        strip = t.wait_for(lambda s: "Field was drawn !" in t.read_row(s, top), 15,
                           "the strip's last words")
        shot = t.wait_still(t.text_area(), 1.0, 30, "the finished picture to hold still")
        path = t.keep(shot, f"{name}-drawing")
        row = t.read_row(shot, top).rstrip()
        checks.expect("Field was drawn !" in row and row.lstrip().startswith("Field"),
                      f"the strip reads as text: terminal row {top} is {row.strip()!r}")
        saved = rt.load_png(pictures / f"d505_{rt.SETS[-1]}.png")
        grid = (2 * art_columns, 4 * art_rows)
        dots, places = decode_dots(t, shot, top, left, art_columns, art_rows)
        # Framed, in 640 x 480: the frame's top edge lies at 10 + 14 pixels; inside it only.
        lit, run, near, spanned = measure(saved, dots, grid, (1, 25, saved.width - 2,
                                                              saved.height - 2))
        print(f"  art of {art_columns}x{art_rows} cells at row {top}, column {left}; the font's "
              f"dot places {places}; {len(dots)} dots lit")
        most_lit, longest_run, least_near = targets
        checks.expect(lit <= most_lit,
                      f"inside the surface's outline {lit:.3f} of the dots are lit (at most "
                      f"{most_lit}; see {path})")
        checks.expect(run <= longest_run,
                      f"the mean vertical run of lit dots is {run:.2f} dots (at most "
                      f"{longest_run})")
        checks.expect(near >= least_near and spanned >= grid[0] * 3 // 4,
                      f"the upper outline within one dot of the exact picture's in {near:.3f} of "
                      f"the {spanned} dot columns it spans (at least {least_near})")
        # The picture in the cells the art takes, nothing around it.
        box = shot.bounding_box(t.text_area())
        x0, y0, w, h = t.cell_rect(top, left, art_rows, art_columns)
        checks.expect(box is not None and box[0] >= x0 and box[1] >= y0 and
                      box[0] + box[2] <= x0 + w and box[1] + box[3] <= y0 + h and
                      box[2] >= 0.9 * w,
                      f"the art fills its {art_columns}x{art_rows} cells and nothing else is "
                      f"lit: lit pixels within {box}, cells {(x0, y0, w, h)}")
        rt.close_drawing_and_quit(checks, t, folder)


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("plain xterm 80x25: the surface in symbol art", symbol_art_in_xterm, build, 80,
                25, (MOST_LIT_INSIDE, LONGEST_MEAN_RUN, LEAST_OUTLINE_NEAR))
    checks.case("plain xterm 80x25: the hump of set 203 in symbol art", symbol_art_in_xterm, build,
                80, 25, (MOST_LIT_INSIDE, LONGEST_MEAN_RUN, LEAST_OUTLINE_NEAR), last_as=203)
    # A larger window: more cells in the same shape, the strip still text; the same figures.
    checks.case("plain xterm 130x42: the art takes the larger window", symbol_art_in_xterm, build,
                130, 42, (MOST_LIT_INSIDE, LONGEST_MEAN_RUN, LEAST_OUTLINE_NEAR))
    checks.finish()


if __name__ == "__main__":
    main()
