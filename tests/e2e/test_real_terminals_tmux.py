"""tmux inside xterm under Xvfb (OLMA_GRAPHICS unset, so tmux gets symbol art), looked at through
screenshots: the drawn picture holds only the PC palette's colours as the text screen shows them,
its status strip reads as text, and the text screen is exactly back after the final key."""

import os
import subprocess

import olma_e2e as e2e
import real_terminals as rt


class TmuxServer(rt.Multiplexer):
    """The command line of a tmux of its own (no status line, so the pane is the whole 80 x 25
    window) and capture-pane from outside."""

    def __init__(self):
        # As the README advises: tmux told that xterm shows 24-bit colour. Without it tmux takes
        # TERM=xterm for 8 colours (white text turns light grey), and with xterm-256color it
        # learns of 24-bit colour from xterm's answer to its query, after the first screens.
        super().__init__("tmux", ".conf",
                         "set -g status off\nset -as terminal-features ',xterm*:RGB'\n")

    def command(self, inner):
        return ["tmux", "-L", self.name, "-f", str(self.config), "new-session", *inner]

    def capture(self):
        return self._tmux("capture-pane", "-p", "-t", "0")

    def _tmux(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        result = subprocess.run(["tmux", "-L", self.name, *args], capture_output=True,
                                text=True, env=env, timeout=30)
        return result.stdout

    def quit(self):
        self._tmux("kill-server")


def symbol_art_in_tmux(checks, build):
    rt.require_tools("tmux")
    tmux = TmuxServer()
    try:
        folder, pictures, command = rt.symbol_art_command(build, tmux)
        # xterm as Debian starts it (TERM=xterm), tmux set up as the README says.
        with rt.Terminal("xterm", command, cwd=folder, term="xterm", name="tmux-in-xterm") as t:
            rt.close_about(t)
            rt.bar_on_output(t)
            before, mode, palette = rt.menu_screen_and_palette(t)
            shot, counts, strays, saved = rt.check_symbol_art_drawing(
                checks, t, pictures, mode, palette, tmux.capture, "capture-pane")
            # Stricter: only the colours the graphics screen itself holds.
            used = {rt.nearest(c, rt.VGA)[0] for c in saved.colours((0, 0, saved.width,
                                                                     saved.height))}
            shown = {rt.nearest(c, palette)[0] for c in counts if max(c) > 24 and c not in strays}
            checks.expect(shown <= used,
                          f"the picture's colours {sorted(shown)} are among those of the graphics "
                          f"screen {sorted(used)} (no colour comes from mixing)")
            rt.check_symbols_follow(checks, t, shot, saved)

            rt.check_back_and_quit(checks, t, before, folder)
    finally:
        tmux.close()


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("tmux inside xterm: symbol art", symbol_art_in_tmux, build)
    checks.finish()


if __name__ == "__main__":
    main()
