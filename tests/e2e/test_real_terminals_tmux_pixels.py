"""Pictures through tmux, looked at through screenshots of xterm -ti vt340 under Xvfb with a tmux
of its own inside: with allow-passthrough on and OLMA_GRAPHICS=sixel the drawing's sixel picture
reaches the glass as pixels (one-pixel frame lines in the mode's colours, where symbol art would
give braille dots), shows again after a window switch away and back, moves with the pane when a
split moves it and fills the window when the pane is zoomed, and goes when the drawing ends; the
user's focus-events setting is as it was at the end. With allow-passthrough off the same setting
gives symbol art with the strip's text, never a black screen."""

import os
import subprocess
import time

import olma_e2e as e2e
import real_terminals as rt

# The picture's frame lines in the screenshot: a row of pixels lit over this part of the picture's
# width, with the rows next to it dark there. Braille dots never make such a row.
LINE_SHARE = 0.6


class Tmux(rt.Multiplexer):
    """A tmux server of its own (no status line, so the pane is the whole window), driven from
    outside with its command line."""

    def __init__(self, passthrough):
        super().__init__("tmux", ".conf",
                         "set -g status off\nset -as terminal-features ',xterm*:RGB'\n"
                         f"set -g allow-passthrough {'on' if passthrough else 'off'}\n")

    def command(self, inner):
        return ["tmux", "-L", self.name, "-f", str(self.config), "new-session", *inner]

    def run(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("TMUX", "TMUX_PANE")}
        result = subprocess.run(["tmux", "-L", self.name, *args], capture_output=True,
                                text=True, env=env, timeout=30)
        return result.stdout

    def capture(self):
        return self.run("capture-pane", "-p", "-t", "%0")

    def quit(self):
        self.run("kill-server")


def frame_lines(shot, rect):
    """The pixel rows in rect that hold a one- or two-pixel line across LINE_SHARE of its width:
    [(y, lit pixels, colours)]."""
    x0, y0, w, h = shot.clip(rect)
    lit_rows = []
    for row in shot.rows((x0, y0, w, h)):
        lit_rows.append([max(row[i:i + 3]) > 40 for i in range(0, len(row), 3)])
    lines = []
    for dy in range(1, h - 1):
        row = lit_rows[dy]
        count = sum(row)
        if count < LINE_SHARE * w:
            continue
        # Dark above or below over most of the line: a thin line, not a filled area.
        above = sum(1 for a, b in zip(lit_rows[dy - 1], row) if a and b)
        below = sum(1 for a, b in zip(lit_rows[dy + 1], row) if a and b)
        if min(above, below) < 0.2 * count:
            colours = {shot.pixel(x0 + i, y0 + dy) for i, on in enumerate(row) if on}
            lines.append((y0 + dy, count, colours))
    return lines


def check_pixels(checks, t, shot, path, saved, what, area=None):
    """The screenshot holds the sixel picture in area (the whole window unless given): thin frame
    lines across it, in colours of the graphics screen."""
    area = area or t.text_area()
    box = shot.bounding_box(area)
    checks.expect(box is not None and box[2] * box[3] > 0.3 * area[2] * area[3],
                  f"{what}: a picture fills the pane ({box} of {area}; see {path})")
    if box is None:
        return
    lines = frame_lines(shot, box)
    checks.expect(len(lines) >= 2,
                  f"{what}: {len(lines)} one-pixel lines across the picture (rows "
                  f"{[y for y, _, _ in lines][:6]}), as the sixel picture's frame draws them "
                  f"and braille cannot")
    used = {c for c in saved.colours((0, 0, saved.width, saved.height))}
    shown = {c for _, _, colours in lines for c in colours}
    checks.expect(shown and all(min(rt.colour_distance(c, u) for u in used) <= 8 for c in shown),
                  f"{what}: the lines' colours {sorted(shown)[:4]} are the graphics screen's")


def pixels_through_tmux(checks, build):
    rt.require_tools("tmux")
    tmux = Tmux(passthrough=True)
    try:
        folder, pictures = rt.prepare_drawing(build)
        command = tmux.command(rt.olma_command(
            folder, {"OLMA_SAVE_PICTURES": str(pictures), "OLMA_GRAPHICS": "sixel"}))
        # Two 80-column panes fit side by side: a split can move the program's pane.
        with rt.Terminal("xterm", command, columns=161, rows=25, cwd=folder, vt340=True,
                         name="tmux-pixels-in-vt340") as t:
            rt.close_about(t)
            rt.bar_on_output(t)
            before = t.wait_still(t.text_area(), 0.5, 10, "the menu screen to hold still")
            focus_before = tmux.run("show", "-sv", "focus-events").strip()

            rt.start_drawing(t)
            shot = rt.wait_drawn(t, pictures)
            path = t.keep(shot, f"{t.name}-drawing")
            saved = rt.load_png(pictures / f"d505_{rt.SETS[-1]}.png")
            check_pixels(checks, t, shot, path, saved, "during the drawing")
            checks.expect(tmux.run("show", "-sv", "focus-events").strip() == "on",
                          "focus-events is on while the picture is shown")

            # Away to a window of its own and back, as a user switches windows.
            tmux.run("new-window", "-d", "sleep 300")
            tmux.run("select-window", "-t", ":1")
            away = t.wait_still(t.text_area(), 0.5, 10, "the other window to hold still")
            away_path = t.keep(away, f"{t.name}-other-window")
            picture = shot.bounding_box(t.text_area())
            left_over = len(away.colours(picture))
            checks.expect(left_over <= 2 and not frame_lines(away, picture),
                          f"the other window shows no picture: {left_over} colours where it was "
                          f"(the terminal's background and its cursor at most; see {away_path})")
            tmux.run("select-window", "-t", ":0")
            t.wait_for(lambda s: s.region(picture) == shot.region(picture), 10,
                       "the picture back after the window switch")
            back = t.wait_still(t.text_area(), 0.5, 10, "the picture to hold still")
            back_path = t.keep(back, f"{t.name}-back")
            differing, where = shot.differences(back, t.text_area())
            checks.expect(differing == 0,
                          f"after switching windows away and back the picture is shown again as "
                          f"it was ({back_path}): {differing} pixels differ, within {where}")

            # A pane beside it moves the program's pane to the right: the picture follows it.
            tmux.run("split-window", "-h", "-b", "-d", "-l", "80", "-t", "%0", "sleep 300")
            left = int(tmux.run("display", "-p", "-t", "%0", "#{pane_left}").strip())
            pane = t.cell_rect(1, left + 1, t.rows, t.columns - left)
            beside = t.cell_rect(1, 1, t.rows, left - 1)
            moved = t.wait_for(lambda s: s.lit(pane) > 0.5 * shot.lit(t.text_area()) and
                               frame_lines(s, pane), 10, "the picture over the moved pane")
            moved = t.wait_still(t.text_area(), 0.5, 10, "the moved picture to hold still")
            moved_path = t.keep(moved, f"{t.name}-split")
            checks.expect(len(moved.colours(beside)) <= 2,
                          f"with a pane beside it the picture lies over the program's pane from "
                          f"column {left + 1}, nothing of it in the pane beside (see "
                          f"{moved_path})")
            check_pixels(checks, t, moved, moved_path, saved, "in the moved pane", pane)

            # Zoomed, the pane is the whole window again: the picture fills it.
            tmux.run("resize-pane", "-Z", "-t", "%0")
            zoomed = t.wait_for(lambda s: (b := s.bounding_box(t.text_area())) is not None and
                                b[0] < pane[0], 10, "the picture over the zoomed pane")
            zoomed = t.wait_still(t.text_area(), 0.5, 10, "the zoomed picture to hold still")
            zoomed_path = t.keep(zoomed, f"{t.name}-zoomed")
            check_pixels(checks, t, zoomed, zoomed_path, saved, "in the zoomed pane")
            tmux.run("resize-pane", "-Z", "-t", "%0")
            tmux.run("kill-pane", "-t", "{left}")
            t.wait_still(t.text_area(), 0.5, 10, "the picture to hold still after the split")

            t.keys("x")
            t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar after the drawing")
            after = t.wait_still(t.text_area(), 0.5, 10, "the menu screen to hold still")
            after_path = t.keep(after, f"{t.name}-after-drawing")
            differing, where = before.differences(after, t.text_area())
            checks.expect(differing == 0,
                          f"the picture is gone with the drawing: the menu screen is back pixel "
                          f"for pixel ({after_path}): {differing} pixels differ, within {where}")
            checks.expect(tmux.run("show", "-sv", "focus-events").strip() == focus_before,
                          f"focus-events is back to {focus_before!r} once the picture is gone")
            t.keys("alt+x")
            status = t.wait_exit(folder / "olma.status")
            checks.expect(status == 0, f"Alt+X ends the program (status {status})")
    finally:
        tmux.close()


def symbols_without_passthrough(checks, build):
    rt.require_tools("tmux")
    tmux = Tmux(passthrough=False)
    try:
        folder, pictures = rt.prepare_drawing(build)
        command = tmux.command(rt.olma_command(
            folder, {"OLMA_SAVE_PICTURES": str(pictures), "OLMA_GRAPHICS": "sixel"}))
        with rt.Terminal("xterm", command, cwd=folder, vt340=True,
                         name="tmux-no-passthrough-in-vt340") as t:
            rt.close_about(t)
            rt.bar_on_output(t)
            before, mode, palette = rt.menu_screen_and_palette(t)
            rt.check_symbol_art_drawing(checks, t, pictures, mode, palette, tmux.capture,
                                        "capture-pane")
            rt.check_back_and_quit(checks, t, before, folder)
    finally:
        tmux.close()


def main():
    build = e2e.build_dir_from_argv()
    checks = rt.Checks()
    checks.case("xterm -ti vt340 with tmux, passthrough on: sixel pixels", pixels_through_tmux,
                build)
    checks.case("xterm -ti vt340 with tmux, passthrough off: OLMA_GRAPHICS=sixel gives symbol "
                "art", symbols_without_passthrough, build)
    checks.finish()


if __name__ == "__main__":
    main()
