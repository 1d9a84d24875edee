"""foot (sixel, under a weston of its own whose output is a window on the Xvfb) and konsole
(kitty graphics, which it answers to, and sixel when asked for) from Debian, looked at through
screenshots: the About box's text stands out from its background, the 80 x 25 screen sits in the
middle of a larger terminal, and Output > Drawing lines shows the picture in place, built from
the drawing's frames exactly as a full repaint draws it; konsole's kitty frames are recorded to
see that their changed rows came as pieces. A terminal that cannot start here is skipped with
its reason."""

import re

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


def recorded_program(folder):
    """A command in folder that runs the program through script(1), which keeps what it writes
    in olma.typescript; returns its name for olma_command."""
    wrapper = folder / "olma-recorded"
    wrapper.write_text(f"#!/bin/sh\nexec script -q -f -e -c \"exec '{folder}/olma'\" "
                       f"'{folder}/olma.typescript'\n")
    wrapper.chmod(0o755)
    return wrapper.name


def check_kitty_pieces(checks, folder):
    """konsole edits no shown kitty image: the drawing's changed rows went as images of their
    own laid over the picture (z=1), never as edits (a=f)."""
    sent = (folder / "olma.typescript").read_bytes()
    pieces = len(re.findall(rb"\x1b_Ga=T[^;\x1b]*,z=1", sent))
    edits = sent.count(b"\x1b_Ga=f")
    checks.expect(pieces > 0 and edits == 0,
                  f"changed rows sent as pieces laid over the picture: {pieces} pieces, "
                  f"{edits} edits of the shown image, in {len(sent)} bytes")


def about_and_drawing(checks, build, kind, env=None, label=None, record=False, **options):
    folder, pictures = rt.prepare_drawing(build)
    command = rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures), **(env or {})},
                              unset=() if env and "OLMA_GRAPHICS" in env else ("OLMA_GRAPHICS",),
                              program=recorded_program(folder) if record else "olma")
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
    if record:
        check_kitty_pieces(checks, folder)


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("foot 100x32 (sixel): About box, the screen centred, a drawing",
                about_and_drawing, build, "foot", columns=100, rows=32, screen=(1024, 768))
    checks.case("konsole 100x32 (kitty graphics): About box, the screen centred, a drawing",
                about_and_drawing, build, "konsole", columns=100, rows=32, record=True)
    checks.case("konsole 80x25 with OLMA_GRAPHICS=sixel: About box and a drawing", about_and_drawing,
                build, "konsole", env={"OLMA_GRAPHICS": "sixel"}, label="konsole-sixel")
    checks.finish()


if __name__ == "__main__":
    main()
