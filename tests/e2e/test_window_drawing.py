"""Drawings in the window, which keeps the size it has: a typical run (the algorithm program,
then the drawing in mode 12 reduced into the 720 x 400 window by averaging, then at twice its
size once the window is enlarged, equal to the picture the program saves); modes 9 and 2 in a
1440 x 800 window at whole multiples per axis, every source row equally high; the text screen
resized (a whole multiple, a size between multiples with black borders) and full screen with
F11."""

import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e as we  # noqa: E402

TEXT = (0, 0, 720, 400)


def whole_scale(size, aspect, width, height):
    """The whole multiples per axis the window uses: the shape nearest the monitor's, between
    equally near ones the larger; None when the window is smaller than the picture."""
    best = None
    for x in range(1, width // size[0] + 1):
        for y in range(1, height // size[1] + 1):
            error = abs(math.log(x * size[0] / (y * size[1]) / aspect))
            if best is None or error < best[0] - 1e-9 or \
                    (error < best[0] + 1e-9 and x * y > best[1][0] * best[1][1]):
                best = (error, (x, y))
    return best[1] if best else None


def fit(size, aspect, width, height):
    """(rect, scale) where the window puts a picture of `size` shown at `aspect`; scale None when
    it is reduced."""
    scale = whole_scale(size, aspect, width, height)
    if scale:
        w, h = size[0] * scale[0], size[1] * scale[1]
    elif width <= height * aspect:
        w, h = width, max(1, round(width / aspect))
    else:
        w, h = max(1, round(height * aspect)), height
    return ((width - w) // 2, (height - h) // 2, w, h), scale


def text_fit(width, height):
    return fit((720, 400), 720 / 400, width, height)[0]


def one_to_one(shot):
    """The text screen as shown at a whole multiple, sampled back to 720 x 400."""
    rect = text_fit(shot.width, shot.height)
    factor = rect[2] // 720
    if factor <= 1:
        return rt.Shot(720, 400, shot.region(rect)) if rect[2:] == (720, 400) else shot
    out = bytearray()
    for y in range(400):
        row = next(shot.rows((rect[0], rect[1] + y * factor, rect[2], 1)))
        out += b"".join(row[i:i + 3] for i in range(0, len(row), 3 * factor))
    return rt.Shot(720, 400, bytes(out))


def rows(font, shot):
    view = one_to_one(shot)
    return [font.read_row(view, TEXT, row) for row in range(1, 26)]


def wait_text(w, font, text, timeout=30):
    return w.wait_for(lambda s: any(text in line for line in rows(font, s)), timeout, repr(text))


def picture_matches(shot, picture, rect, skip_rows):
    """Pixels of the window's picture area that differ from the saved picture scaled to it
    (nearest pixel), below the picture's first `skip_rows` rows."""
    x0, y0, w, h = rect
    differing, xs, ys = 0, [], []
    for y in range(h):
        sy = min(picture.height - 1, (2 * y + 1) * picture.height // (2 * h))
        if sy < skip_rows:
            continue
        for x in range(w):
            sx = min(picture.width - 1, (2 * x + 1) * picture.width // (2 * w))
            if shot.pixel(x0 + x, y0 + y) != picture.pixel(sx, sy):
                differing += 1
                xs.append(x)
                ys.append(y)
    box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) if xs else None
    return differing, box


def row_heights(shot, rect):
    """The heights of the runs of equal screen rows within the picture: with every source row
    equally high they are all the scale or a multiple of it (equal neighbouring source rows)."""
    heights, last, run = [], None, 0
    for row in shot.rows(rect):
        if row == last:
            run += 1
        else:
            if last is not None:
                heights.append(run)
            last, run = row, 1
    heights.append(run)
    return heights


def reduced(picture, width, height):
    """The picture reduced as the window reduces it: each target pixel the average of the source
    area under it, edge pixels counted by the part covered."""
    pw, ph = picture.width, picture.height

    def spans(source, target):
        out = []
        for i in range(target):
            begin, end = i * source, (i + 1) * source
            first, last = begin // target, (end - 1) // target
            weights = []
            for j in range(first, last + 1):
                weights.append((j, min(end, (j + 1) * target) - max(begin, j * target)))
            out.append(weights)
        return out

    columns, lines = spans(pw, width), spans(ph, height)
    source = list(picture.rows((0, 0, pw, ph)))
    out = bytearray()
    for weights_y in lines:
        for weights_x in columns:
            total, sums = 0, [0, 0, 0]
            for sy, wy in weights_y:
                line = source[sy]
                for sx, wx in weights_x:
                    weight = wy * wx
                    for c in range(3):
                        sums[c] += weight * line[sx * 3 + c]
                    total += weight
            out += bytes((v + total // 2) // total for v in sums)
    return rt.Shot(width, height, bytes(out))


def black_outside(shot, rect):
    x0, y0, w, h = rect
    for y in range(shot.height):
        for x in range(shot.width):
            if not (x0 <= x < x0 + w and y0 <= y < y0 + h) and shot.pixel(x, y) != (0, 0, 0):
                return False
    return True


def run_algorithm(checks, w, font):
    """Work > Run algoritm: the sample program's output in the window, then a key."""
    w.keys("alt+w", "Return")
    shot = w.wait_for(lambda s: "Press any key to continue !" in font.read_row(s, TEXT, 25), 60,
                      "the prompt after the algorithm program")
    checks.expect(any("Heat equation: done" in line for line in rows(font, shot)),
                  "the algorithm program's output is in the window")
    w.keys("Return")
    wait_text(w, font, "Choose menu")


def check_picture(checks, w, shot, picture, what):
    """The window shows the saved picture where its rule puts it: at whole multiples exactly,
    every source row equally high; reduced, the average of the source under each pixel."""
    rect, scale = fit((picture.width, picture.height), 4 / 3, shot.width, shot.height)
    # The top text row says the drawing has ended, the saved picture what it was drawing.
    text_row = 8 if picture.height == 200 else 14
    if scale:
        differing, box = picture_matches(shot, picture, rect, text_row)
        if differing:
            w.keep(shot, "drawn")
            w.keep(picture, "saved")
            print(f"  differing within {box}")
        checks.expect(differing == 0, f"{what}: the saved {picture.width} x {picture.height} "
                                      f"picture at {scale[0]} x {scale[1]} in {rect}, below the "
                                      f"text row ({differing} pixels differ)")
        below = (rect[0], rect[1] + text_row * scale[1], rect[2], rect[3] - text_row * scale[1])
        heights = row_heights(shot, below)
        checks.expect(all(h % scale[1] == 0 for h in heights[1:-1]),
                      f"{what}: every source row {scale[1]} pixels high on the glass "
                      f"(runs of equal rows: {sorted(set(heights))})")
    else:
        expected = reduced(picture, rect[2], rect[3])
        # Below the target rows that take in the text row.
        top = -(-(text_row * rect[3]) // picture.height)
        region = shot.region((rect[0], rect[1] + top, rect[2], rect[3] - top))
        worst = max(abs(a - b) for a, b in zip(region, expected.region(
            (0, top, rect[2], rect[3] - top))))
        checks.expect(worst <= 1, f"{what}: the {picture.width} x {picture.height} picture "
                                  f"reduced to {rect[2]} x {rect[3]} by averaging (largest "
                                  f"difference {worst}, below the text row)")
    checks.expect(black_outside(shot, rect), f"{what}: black borders around the picture at {rect}")
    return rect


def drawing(checks, w, font, pictures, modes, run_first=False, then=None):
    """A drawing of every set; `then(shot, picture)` before the key that ends it."""
    wait_text(w, font, "About", 15)
    w.keys("Return")
    wait_text(w, font, "Choose menu")
    if run_first:
        run_algorithm(checks, w, font)
    before = w.shot()
    w.keys("alt+o")
    wait_text(w, font, "Drawing lines")
    w.keys("Return")
    wait_text(w, font, "Will you set window ?")
    w.keys("Return")
    wait_text(w, font, "Choose type of display:")
    w.keys("Return")
    wait_text(w, font, "Press any key to draw lines !")
    w.keys("Return")
    last = pictures / f"d505_{rt.SETS[-1]}.png"
    end = time.monotonic() + 90
    sizes = set()
    while not last.exists():
        if time.monotonic() > end:
            raise e2e.E2EFailure(f"set {rt.SETS[-1]} was never drawn")
        sizes.add(w.rect()[2:])
        time.sleep(0.2)
    shot = w.wait_still(1.0, 30)
    sizes.add((shot.width, shot.height))
    checks.expect(sizes == {(before.width, before.height)},
                  f"mode {modes}: the window keeps its size {before.width} x {before.height} "
                  f"through the drawing (seen: {sorted(sizes)})")
    picture = rt.load_png(last)
    w.keep(shot, f"mode{modes}-{shot.width}x{shot.height}")
    check_picture(checks, w, shot, picture, f"mode {modes} in {shot.width} x {shot.height}")
    if then:
        then(shot, picture)
    w.keys("x")
    return wait_text(w, font, "Choose menu")


def resized(checks, w, text):
    """The text screen at twice its size, then between sizes."""
    for size, what in (((1440, 800), "twice the size"), ((1000, 700), "between whole sizes")):
        w.resize(*size)
        rect = text_fit(*size)
        expected = we.scaled(text, rect[2] // 720)
        shot = w.wait_for(lambda s, r=rect: (s.width, s.height) == size and
                          s.region(r) == expected.region((0, 0, r[2], r[3])), 15,
                          f"the text screen {what}")
        checks.expect(black_outside(shot, rect), f"{what}: black borders around the screen at {rect}")
        checks.expect(True, f"{what}: the screen is the 720 x 400 one scaled {rect[2] // 720} times")
    # Smaller than the screen: reduced by averaging, every pixel of the text counted.
    size = (540, 330)
    w.resize(*size)
    rect = text_fit(*size)
    w.wait_for(lambda s: (s.width, s.height) == size, 15, "the window at 540 x 330")
    shot = w.wait_still()
    w.keep(shot, "text-540x330")
    expected = reduced(text, rect[2], rect[3])
    worst = max(abs(a - b) for a, b in zip(shot.region(rect), expected.data))
    checks.expect(rect == (0, 15, 540, 300) and worst <= 1,
                  f"below its size: the text screen reduced to {rect} by averaging (largest "
                  f"difference {worst})")
    checks.expect(black_outside(shot, rect), "below its size: black borders above and below")


def full_screen(checks, build):
    """F11 makes the window full screen (through the window manager, as on a desktop) with the
    screen at the largest whole multiple that fits; F11 again gives the window back."""
    folder = e2e.prepare_program(build)
    font = we.VgaFont()
    with we.Window(folder, name="window-full-screen", window_manager=True) as w:
        text = wait_text(w, font, "About", 15)
        text = w.wait_still()
        before = (text.width, text.height)
        w.keys("F11")
        shot = w.wait_for(lambda s: (s.width, s.height) == (1600, 1000), 15, "full screen")
        rect = text_fit(1600, 1000)
        expected = we.scaled(text, 2)
        shot = w.wait_for(lambda s: s.region(rect) == expected.region((0, 0, rect[2], rect[3])),
                          15, "the screen twice its size")
        checks.expect(black_outside(shot, rect),
                      f"F11: full screen with the screen twice its size at {rect}, black around")
        w.keys("F11")
        w.wait_for(lambda s: (s.width, s.height) == before, 15, "the window back from full screen")
        checks.expect(True, f"F11 again gives the window back its size {before}")
        w.keys("alt+x", last=True)
        checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def window_for_drawing(build, modes, name, with_data=True):
    if with_data:
        folder, pictures = rt.prepare_drawing(build)
    else:
        folder = e2e.prepare_program(build)
        pictures = folder / "pictures"
        pictures.mkdir()
    env = {"OLMA_SAVE_PICTURES": str(pictures), "OLMA_DISPLAY_MODES": modes}
    return we.Window(folder, env, name=f"window-{name}"), pictures


def drawing_and_resize(checks, build):
    font = we.VgaFont()
    # The typical run: the data sets come from the algorithm program run in the window. The
    # window opened at the text screen's size, smaller than mode 12; enlarged at the end, the
    # same picture at twice its size.
    w, pictures = window_for_drawing(build, "12", "vga", with_data=False)

    def enlarged(shot, picture):
        w.resize(1280, 960)
        w.wait_for(lambda s: (s.width, s.height) == (1280, 960), 15, "the window enlarged")
        grown = w.wait_still()
        w.keep(grown, "mode12-1280x960")
        check_picture(checks, w, grown, picture, "mode 12 in 1280 x 960")
        w.resize(720, 400)
        w.wait_for(lambda s: (s.width, s.height) == (720, 400), 15, "the window back at 720 x 400")

    with w:
        text = drawing(checks, w, font, pictures, "12", run_first=True, then=enlarged)
        text = w.wait_still()
        resized(checks, w, text)
        w.keys("alt+x", last=True)
        checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def stretched_modes(checks, build):
    """Modes 9 and 2 in a window of twice the text screen's size: it stays that size, and the
    pictures fill it at whole multiples per axis (mode 9 twice each way, mode 2 two across and
    four down, near the monitor's 4:3)."""
    font = we.VgaFont()
    for modes, name in (("9", "ega"), ("2", "cga")):
        w, pictures = window_for_drawing(build, modes, name)
        with w:
            wait_text(w, font, "About", 15)
            w.resize(1440, 800)
            w.wait_for(lambda s: (s.width, s.height) == (1440, 800), 15, "1440 x 800")
            drawing(checks, w, font, pictures, modes)
            w.keys("alt+x", last=True)
            checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("a typical run in mode 12, then resizing", drawing_and_resize, build)
    checks.case("drawing in modes 9 and 2 in a 1440 x 800 window", stretched_modes, build)
    checks.case("full screen with F11", full_screen, build)
    checks.finish()


if __name__ == "__main__":
    e2e.run(main)
