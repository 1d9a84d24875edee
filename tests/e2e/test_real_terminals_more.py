"""foot (sixel, under a weston of its own whose output is a window on the Xvfb) and konsole
(kitty graphics, which it answers to, and sixel when asked for) from Debian, looked at through
screenshots: the About box's text stands out from its background, the 80 x 25 screen sits in the
middle of a larger terminal, and Output > Drawing lines shows the picture in place, built from
the drawing's frames exactly as a full repaint draws it. A terminal that cannot start here is
skipped with its reason."""

import olma_e2e as e2e
import real_terminals as rt


def check_screen_centred(checks, t, shot, path):
    """The menu bar and the status line are read where the centred 80 x 25 screen has them, and
    nothing is lit outside it."""
    top, left = t.screen_origin()
    bar = t.read_row(shot, top + 1, left + 1, left + 80)
    status = t.read_row(shot, top + 25, left + 1, left + 80)
    checks.expect("Work" in bar and "Output" in bar and "Choose menu" in status,
                  f"{t.columns}x{t.rows} terminal: the screen's menu bar and status line at "
                  f"rows {top + 1} and {top + 25}, from column {left + 1} ({bar.strip()[:30]!r}, "
                  f"{status.strip()[:30]!r}; see {path})")
    x, y, w, h = t.screen_rect()
    area = t.text_area()
    outside = sum(shot.lit(r) for r in ((area[0], area[1], area[2], y - area[1]),
                                        (area[0], y + h, area[2], area[1] + area[3] - y - h),
                                        (area[0], y, x - area[0], h),
                                        (x + w, y, area[0] + area[2] - x - w, h)))
    checks.expect(outside == 0, f"nothing lit outside the 80x25 screen: {outside} pixels")


def about_and_drawing(checks, build, kind, env=None, label=None, **options):
    folder, pictures = rt.prepare_drawing(build)
    command = rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures), **(env or {})},
                              unset=() if env and "OLMA_GRAPHICS" in env else ("OLMA_GRAPHICS",))
    with rt.Terminal(kind, command, cwd=folder, name=label, **options) as t:
        print(f"  {t.name}: {t.columns}x{t.rows} cells of {t.cell_width}x{t.cell_height} "
              f"pixels at {t.origin}")
        shot = rt.check_about_contrast(checks, t)
        # Both tell who they are (TERM=foot, KONSOLE_VERSION), so the PC's own colours.
        light_grey = shot.pixel(*t.screen_rect(1, 40)[:2])
        checks.expect(rt.colour_mode_of(light_grey) == "vga",
                      f"the menu bar's light grey is the VGA's: {light_grey}")
        t.keys("Return")
        shot = t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
        if (t.columns, t.rows) != (80, 25):
            check_screen_centred(checks, t, shot, t.keep(shot, f"{t.name}-menu"))
        rt.bar_on_output(t)
        rt.start_drawing(t)
        # A frame part of the way through, to look at: the progress box over the first sets.
        t.wait_for(lambda s: s.lit(t.text_area()) > 20000, 30, "the first sets drawn")
        t.keep(t.screenshot(), f"{t.name}-mid-drawing")
        rt.check_drawing(checks, t, folder, pictures)
        rt.close_drawing_and_quit(checks, t, folder)


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("foot 100x32 (sixel): About box, the screen centred, a drawing",
                about_and_drawing, build, "foot", columns=100, rows=32, screen=(1024, 768))
    checks.case("konsole 100x32 (kitty graphics): About box, the screen centred, a drawing",
                about_and_drawing, build, "konsole", columns=100, rows=32)
    checks.case("konsole 80x25 with OLMA_GRAPHICS=sixel: About box and a drawing", about_and_drawing,
                build, "konsole", env={"OLMA_GRAPHICS": "sixel"}, label="konsole-sixel")
    checks.finish()


if __name__ == "__main__":
    main()
