"""st (Debian's stterm) under Xvfb, looked at through screenshots: st shows 24-bit colour though
neither its TERM (st-256color) nor its terminfo entry says so, and the text screen comes in the
VGA's exact colours, not the nearest entries of the 256-colour palette."""

import olma_e2e as e2e
import real_terminals as rt


def st_colours(checks, build):
    folder = e2e.prepare_program(build)
    with rt.Terminal("st", rt.olma_command(folder, unset=("COLORTERM",)), cwd=folder) as t:
        t.wait_for_text("Project team OLMA", 15)
        t.keys("Return")
        shot = t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
        shot = t.wait_still(t.screen_rect(), 0.5, 10, "the menu screen to hold still")
        path = t.keep(shot, f"{t.name}-menu-screen")
        light_grey = shot.pixel(*t.screen_rect(1, 40)[:2])
        checks.expect(rt.colour_mode_of(light_grey) == "vga",
                      f"the menu bar's light grey is shown as {light_grey}, the VGA's "
                      f"{rt.VGA[7]} (see {path})")
        colours = shot.colours(t.screen_rect())
        off = {c: n for c, n in colours.items() if c not in rt.VGA}
        checks.expect(not off, f"every pixel of the screen is a VGA colour: {len(colours)} "
                               f"colours, off the palette {sorted(off.items())[:5]}")
        checks.expect(len(colours) >= 4, f"the menu screen shows {len(colours)} VGA colours")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("st, TERM=st-256color: the VGA's own colours", st_colours, build)
    checks.finish()


if __name__ == "__main__":
    main()
