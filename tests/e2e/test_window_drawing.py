"""A typical run in the window (the algorithm program, then the drawing at the graphics mode's
own resolution, equal to the picture the program saves); then the window resized (a whole multiple, a size between multiples with black
borders) and full screen with F11."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e as we  # noqa: E402

TEXT = (0, 0, 720, 400)


def rows(font, shot):
    return [font.read_row(shot, TEXT, row) for row in range(1, 26)]


def wait_text(w, font, text, timeout=30):
    return w.wait_for(lambda s: (s.width, s.height) == (720, 400) and
                      any(text in line for line in rows(font, s)), timeout, repr(text))


def fit(shown, width, height):
    """Where the window puts a picture of the shown size (the rule the program follows)."""
    scale = min(width // shown[0], height // shown[1])
    if scale >= 1:
        w, h = shown[0] * scale, shown[1] * scale
    elif width * shown[1] <= height * shown[0]:
        w, h = width, width * shown[1] // shown[0]
    else:
        w, h = height * shown[0] // shown[1], height
    return (width - w) // 2, (height - h) // 2, w, h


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


def drawing(checks, w, font, pictures, modes, run_first=False):
    wait_text(w, font, "About", 15)
    w.keys("Return")
    wait_text(w, font, "Choose menu")
    if run_first:
        run_algorithm(checks, w, font)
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
    while not last.exists():
        if time.monotonic() > end:
            raise e2e.E2EFailure(f"set {rt.SETS[-1]} was never drawn")
        time.sleep(0.2)
    shot = w.wait_still(1.0, 30)
    picture = rt.load_png(last)
    shown = (picture.width, picture.width * 3 // 4)
    rect = fit(shown, shot.width, shot.height)
    checks.expect((shot.width, shot.height) == shown,
                  f"mode {modes}: the window takes the mode's 4:3 size {shown} "
                  f"(got {shot.width} x {shot.height})")
    # The top text row says the drawing has ended, the saved picture what it was drawing.
    text_row = 8 if picture.height == 200 else 14
    differing, box = picture_matches(shot, picture, rect, text_row)
    if differing:
        w.keep(shot, "drawn")
        w.keep(picture, "saved")
        print(f"  differing within {box}")
    checks.expect(differing == 0, f"mode {modes}: the last set's picture in the window, below the text row, is the "
                                  f"saved {picture.width} x {picture.height} PNG scaled to "
                                  f"{rect[2]} x {rect[3]} ({differing} pixels differ)")
    w.keys("x")
    return wait_text(w, font, "Choose menu")


def resized(checks, w, text):
    """The text screen at twice its size, then between sizes, then full screen."""
    for size, what in (((1440, 800), "twice the size"), ((1000, 700), "between whole sizes")):
        w.resize(*size)
        rect = fit((720, 400), *size)
        expected = we.scaled(text, rect[2] // 720)
        shot = w.wait_for(lambda s, r=rect: (s.width, s.height) == size and
                          s.region(r) == expected.region((0, 0, r[2], r[3])), 15,
                          f"the text screen {what}")
        checks.expect(black_outside(shot, rect), f"{what}: black borders around the screen at {rect}")
        checks.expect(True, f"{what}: the screen is the 720 x 400 one scaled {rect[2] // 720} times")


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
        rect = fit((720, 400), 1600, 1000)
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
    # The typical run: the data sets come from the algorithm program run in the window.
    w, pictures = window_for_drawing(build, "12", "vga", with_data=False)
    with w:
        text = drawing(checks, w, font, pictures, "12", run_first=True)
        resized(checks, w, text)
        w.keys("alt+x", last=True)
        checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def stretched_mode(checks, build):
    font = we.VgaFont()
    w, pictures = window_for_drawing(build, "9", "ega")
    with w:
        drawing(checks, w, font, pictures, "9")
        w.keys("alt+x", last=True)
        checks.expect(w.wait_exit(15) == 0, "Alt+X ends the program")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("a typical run in mode 12, then resizing", drawing_and_resize, build)
    checks.case("drawing in mode 9, stretched to 4:3", stretched_mode, build)
    checks.case("full screen with F11", full_screen, build)
    checks.finish()


if __name__ == "__main__":
    e2e.run(main)
