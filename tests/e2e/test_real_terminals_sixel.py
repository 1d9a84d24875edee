"""xterm as a VT340 (sixel pictures) under Xvfb, looked at through screenshots: the README's
typical run (Run algoritm, its run screen, then Drawing lines) at 80 x 25, with the picture in
place and the text screen exactly back afterwards."""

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
        rt.check_drawing(checks, t, folder, pictures)

        rt.check_back_and_quit(checks, t, before, folder,
                               f"text screen back pixel for pixel in the 80x25 area (compared "
                               f"with {before_path})")


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm -ti vt340 80x25: Run algoritm, then Drawing lines", readme_run_in_vt340,
                build)
    checks.finish()


if __name__ == "__main__":
    main()
