"""xterm as a VT340 under Xvfb in a window whose full-size picture would exceed xterm's largest
sixel image (1000 x 1000 pixels unless it says otherwise), which xterm then does not show at
all: looked at through a screenshot, the picture must show, within that size."""

import olma_e2e as e2e
import real_terminals as rt


def picture_over_1000_pixels(checks, build):
    folder, pictures = rt.prepare_drawing(build)
    with rt.Terminal("xterm", rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)}),
                     cwd=folder, vt340=True, font=rt.XTERM_10X20, columns=150, rows=48,
                     screen=(1600, 1000), name="xterm-vt340-150x48") as t:
        area = t.columns * t.cell_width, t.rows * t.cell_height
        print(f"  terminal of {area[0]}x{area[1]} pixels: a full-size 4:3 picture would be "
              f"{min(area[0], area[1] * 4 // 3)} pixels wide")
        rt.close_about(t)
        rt.bar_on_output(t)
        rt.start_drawing(t)
        shot = rt.wait_drawn(t, pictures)
        path = t.keep(shot, f"{t.name}-drawing")
        box = shot.bounding_box(t.text_area())
        lit = shot.lit(t.text_area())
        checks.expect(lit > 20000, f"picture shows: {lit} lit pixels (see {path})")
        if box is not None:
            checks.expect(box[2] <= 1000 and box[3] <= 1000,
                          f"picture within xterm's largest sixel image: {box[2]}x{box[3]}")
            checks.expect(box[2] >= 600 and box[3] >= 450,
                          f"picture not shrunk below the graphics screen: {box[2]}x{box[3]}")
            x, y, w, h = t.text_area()
            off = (box[0] + box[2] / 2 - (x + w / 2), box[1] + box[3] / 2 - (y + h / 2))
            # A picture starts at a cell's corner and the last row may be kept free: up to a
            # cell and a half off the middle.
            checks.expect(abs(off[0]) <= 1.5 * t.cell_width and
                          abs(off[1]) <= 1.5 * t.cell_height,
                          f"picture centred in the window: its middle {off[0]:+.0f}, "
                          f"{off[1]:+.0f} pixels from the window's")
        rt.close_drawing_and_quit(checks, t, folder)


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm -ti vt340 -fn 10x20 -geometry 150x48: a picture over 1000 pixels",
                picture_over_1000_pixels, build)
    checks.finish()


if __name__ == "__main__":
    main()
