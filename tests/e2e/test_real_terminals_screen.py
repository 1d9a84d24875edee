"""GNU screen inside xterm under Xvfb (OLMA_GRAPHICS unset, so screen gets symbol art), looked
at through screenshots: the text screen in the colours screen can pass on, the drawn picture only
in the PC palette's colours as that text screen shows them, its status strip as real text (read
back with screen's hardcopy), and the text screen exactly back after the final key."""

import pathlib
import subprocess
import tempfile

import olma_e2e as e2e
import real_terminals as rt


class ScreenSession(rt.Multiplexer):
    """The command line of a GNU screen session of its own, and its hardcopy from outside."""

    def __init__(self):
        # No start-up message to wait through, no status line: the window is the whole 80 x 25.
        # 256 colours, as the README advises: with screen's own TERM=screen the program has 16,
        # and white on light grey (xterm's 229) is 1.26:1.
        super().__init__("screen", ".rc",
                         "startup_message off\nhardstatus ignore\nterm screen-256color\n")

    def command(self, inner):
        return ["screen", "-c", str(self.config), "-S", self.name, *inner]

    def hardcopy(self):
        """The window's text as screen holds it."""
        with tempfile.NamedTemporaryFile(prefix="olma-rt-hardcopy-", delete=False) as f:
            path = pathlib.Path(f.name)
        try:
            subprocess.run(["screen", "-S", self.name, "-X", "hardcopy", str(path)],
                           capture_output=True, timeout=30)
            return path.read_text(errors="replace") if path.exists() else ""
        finally:
            path.unlink(missing_ok=True)

    def quit(self):
        subprocess.run(["screen", "-S", self.name, "-X", "quit"], capture_output=True,
                       timeout=30)


def symbol_art_in_screen(checks, build):
    rt.require_tools("screen")
    session = ScreenSession()
    try:
        folder, pictures, command = rt.symbol_art_command(build, session)
        # screen passes 256 colours on only to a terminal whose TERM says it has them.
        with rt.Terminal("xterm", command, cwd=folder, term="xterm-256color",
                         name="screen-in-xterm") as t:
            rt.check_about_contrast(checks, t)
            t.keys("Return")
            t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
            rt.bar_on_output(t)
            before, mode, palette = rt.menu_screen_and_palette(t)
            shot, _, _, saved = rt.check_symbol_art_drawing(
                checks, t, pictures, mode, palette, session.hardcopy, "hardcopy")
            rt.check_symbols_follow(checks, t, shot, saved)

            rt.check_back_and_quit(checks, t, before, folder)
    finally:
        session.close()


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("GNU screen inside xterm: symbol art", symbol_art_in_screen, build)
    checks.finish()


if __name__ == "__main__":
    main()
