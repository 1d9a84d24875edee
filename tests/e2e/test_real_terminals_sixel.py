"""xterm as a VT340 (sixel pictures) under Xvfb, looked at through screenshots: the README's
typical run (Run algoritm, its run screen, then Drawing lines) at 80 x 25, with the picture in
place and the text screen exactly back afterwards; and a window whose picture would exceed
xterm's largest sixel image of 1000 x 1000 pixels, where the picture must still show."""

import olma_e2e as e2e
import real_terminals as rt


def readme_run_in_vt340(checks, build):
    folder = e2e.prepare_program(build)
    pictures = folder / "pictures"
    pictures.mkdir()
    with rt.Terminal("xterm", rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)}),
                     cwd=folder, vt340=True, name="xterm-vt340") as t:
        rt.close_about(t)
        rt.run_algorithm(checks, t)
        rt.bar_on_output(t)
        before = t.wait_still(t.screen_rect(), 0.5, 10, "the menu screen to hold still")
        before_path = t.keep(before, f"{t.name}-before-drawing")

        rt.start_drawing(t)
        shot = rt.wait_drawn(t, pictures)
        path = t.keep(shot, f"{t.name}-drawing")
        rt.check_picture_in_place(checks, t, shot, path)

        t.keys("x")
        rect = t.screen_rect()
        try:
            after = t.wait_for(lambda s: s.region(rect) == before.region(rect), 10,
                               "the text screen exactly as before the drawing")
            differing = 0
        except e2e.E2EFailure:
            after = t.screenshot()
            differing, where = after.differences(before, rect)
            t.keep(after, f"{t.name}-after-drawing")
            print(f"  {differing} pixels differ, within {where}")
        checks.expect(differing == 0,
                      f"text screen back pixel for pixel in the 80x25 area after the final key "
                      f"({rect[2]}x{rect[3]} pixels compared with {before_path})")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def picture_over_1000_pixels(checks, build):
    folder = e2e.prepare_program(build)
    rt.make_data(folder)
    pictures = folder / "pictures"
    pictures.mkdir()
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
        t.keys("x")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar after the drawing")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm -ti vt340 80x25: Run algoritm, then Drawing lines", readme_run_in_vt340,
                build)
    checks.case("xterm -ti vt340 -fn 10x20 -geometry 150x48: a picture over 1000 pixels",
                picture_over_1000_pixels, build)
    checks.finish()


if __name__ == "__main__":
    main()
