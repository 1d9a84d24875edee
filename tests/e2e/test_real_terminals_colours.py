"""Plain xterm under Xvfb, looked at through screenshots: the About box's white text on light
grey must be readable with TERM=xterm (xterm says who it is by XTERM_VERSION) and with
TERM=xterm-256color when nothing says it is xterm; in the first, the run screen (Work > Run
algoritm) must still show the child's output with the prompt after it."""

import olma_e2e as e2e
import real_terminals as rt


def xterm_16_colours(checks, build):
    folder = e2e.prepare_program(build)
    # xterm sets TERM from -tn and XTERM_VERSION itself; COLORTERM it takes away.
    with rt.Terminal("xterm", rt.olma_command(folder, unset=("COLORTERM",)), cwd=folder,
                     term="xterm", name="xterm-TERM-xterm") as t:
        shot = rt.check_about_contrast(checks, t)
        mode = rt.colour_mode_of(shot.pixel(*t.screen_rect(1, 40)[:2]))
        print(f"  colours of the text screen: {mode}")
        t.keys("Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
        rt.run_algorithm(checks, t)
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def xterm_256_colours(checks, build):
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder, unset=("XTERM_VERSION", "COLORTERM")),
                     cwd=folder, term="xterm-256color", name="xterm-TERM-xterm-256color") as t:
        shot = rt.check_about_contrast(checks, t)
        light_grey = shot.pixel(*t.screen_rect(1, 40)[:2])
        mode = rt.colour_mode_of(light_grey)
        checks.expect(mode in ("256", "vga"),
                      f"menu bar light grey shown as {light_grey}: {mode} colours (VGA or 256), "
                      f"not the 16 ANSI colours")
        t.keys("Return", "alt+x")
        status = t.wait_exit(folder / "olma.status")
        checks.expect(status == 0, f"Alt+X ends the program (status {status})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm, TERM=xterm, XTERM_VERSION set", xterm_16_colours, build)
    checks.case("xterm, TERM=xterm-256color, XTERM_VERSION unset", xterm_256_colours, build)
    checks.finish()


if __name__ == "__main__":
    main()
