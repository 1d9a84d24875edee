"""tmux inside xterm under Xvfb (OLMA_GRAPHICS unset, so tmux gets symbol art), looked at through
screenshots: the drawn picture holds only the PC palette's colours as the text screen shows them,
its status strip reads as text, and the text screen is exactly back after the final key."""

import os
import pathlib
import subprocess
import tempfile
import uuid

import olma_e2e as e2e
import real_terminals as rt

# How far (0-255 per channel) a pixel may be from a palette colour and still count as it.
PALETTE_TOLERANCE = 8


class TmuxServer:
    """The command line of a tmux of its own (no status line, so the pane is the whole 80 x 25
    window) and capture-pane from outside."""

    def __init__(self):
        self.socket = f"olma-rt-{os.getpid()}-{uuid.uuid4().hex[:8]}"
        config = tempfile.NamedTemporaryFile("w", prefix="olma-rt-tmux-", suffix=".conf",
                                             delete=False)
        # As the README advises: tmux told that xterm shows 24-bit colour. Without it tmux takes
        # TERM=xterm for 8 colours (white text turns light grey), and with xterm-256color it
        # learns of 24-bit colour from xterm's answer to its query, after the first screens.
        config.write("set -g status off\nset -as terminal-features ',xterm*:RGB'\n")
        config.close()
        self.config = pathlib.Path(config.name)

    def command(self, inner):
        return ["tmux", "-L", self.socket, "-f", str(self.config), "new-session", *inner]

    def capture(self):
        return self._tmux("capture-pane", "-p", "-t", "0")

    def _tmux(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        result = subprocess.run(["tmux", "-L", self.socket, *args], capture_output=True,
                                text=True, env=env, timeout=30)
        return result.stdout

    def close(self):
        self._tmux("kill-server")
        self.config.unlink(missing_ok=True)


def symbol_art_in_tmux(checks, build):
    rt.require_tools("tmux")
    folder = e2e.prepare_program(build)
    rt.make_data(folder)
    pictures = folder / "pictures"
    pictures.mkdir()
    tmux = TmuxServer()
    try:
        command = tmux.command(rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)},
                                               unset=("OLMA_GRAPHICS",)))
        # xterm as Debian starts it (TERM=xterm), tmux set up as the README says.
        with rt.Terminal("xterm", command, cwd=folder, term="xterm", name="tmux-in-xterm") as t:
            rt.close_about(t)
            rt.bar_on_output(t)
            before = t.wait_still(t.screen_rect(), 0.5, 10, "the menu screen to hold still")
            light_grey = before.pixel(*t.screen_rect(1, 40)[:2])
            mode = rt.colour_mode_of(light_grey)
            palette = rt.palette_as_shown(mode or "vga")
            print(f"  the text screen shows light grey as {light_grey}: {mode} colours")

            rt.start_drawing(t)
            shot = rt.wait_drawn(t, pictures)
            path = t.keep(shot, f"{t.name}-drawing")
            capture = tmux.capture().split("\n")
            strip = [(i + 1, line) for i, line in enumerate(capture) if "Field was drawn" in line]
            checks.expect(len(strip) == 1 and "Field was drawn !" in strip[0][1],
                          f"strip text reads as text: capture-pane row "
                          f"{strip[0][0] if strip else '?'} is "
                          f"{strip[0][1].strip() if strip else None!r}")

            lit = shot.lit(t.text_area())
            checks.expect(lit > 5000, f"a picture is drawn: {lit} lit pixels (see {path})")
            counts = shot.colours(t.text_area())
            strays = {c: n for c, n in counts.items() if max(c) > 24 and
                      rt.nearest(c, palette)[1] > PALETTE_TOLERANCE}
            checks.expect(not strays,
                          f"every lit pixel within {PALETTE_TOLERANCE} of the PC palette as the "
                          f"text screen shows it ({mode}); off-palette: "
                          f"{sorted(strays.items(), key=lambda kv: -kv[1])[:5]}")
            # Stricter: only the colours the graphics screen itself holds.
            saved = rt.load_png(pictures / f"d505_{rt.SETS[-1]}.png")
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
