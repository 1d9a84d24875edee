"""mlterm (sixel) and kitty (its own graphics protocol) from Debian under Xvfb, looked at through
screenshots: the About box's text stands out from its background, and Output > Drawing lines
shows the picture in place. kitty draws with OpenGL, here Mesa's software renderer; a terminal
that cannot start here is skipped with its reason."""

import olma_e2e as e2e
import real_terminals as rt


def about_and_drawing(checks, build, kind, **options):
    folder, pictures = rt.prepare_drawing(build)
    command = rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)},
                              unset=("OLMA_GRAPHICS",))
    with rt.Terminal(kind, command, cwd=folder, **options) as t:
        print(f"  {kind}: cells of {t.cell_width}x{t.cell_height} pixels at {t.origin}")
        rt.check_about_contrast(checks, t)
        t.keys("Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
        rt.bar_on_output(t)
        rt.start_drawing(t)
        rt.check_drawing(checks, t, folder, pictures)
        rt.close_drawing_and_quit(checks, t, folder)


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("mlterm: About box and a drawing (sixel)", about_and_drawing, build, "mlterm")
    checks.case("kitty: About box and a drawing (kitty graphics)", about_and_drawing, build,
                "kitty", screen=(1280, 800))
    checks.finish()


if __name__ == "__main__":
    main()
