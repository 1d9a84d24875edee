#!/usr/bin/python3
"""Makes the README's pictures under Xvfb from the built program: the start-up screen in xterm,
a drawn surface in xterm as a VT340 (sixel), as symbol art in plain xterm and in tmux inside
xterm, as sixel through tmux's passthrough, and the help in xterm's default 80 x 24 window. Each
is a PNG cropped to the terminal window, written to docs/.

Usage: scripts/screenshots.py [BUILD_DIR] [OUT_DIR]   (defaults: build, docs)"""

import os
import pathlib
import subprocess
import sys
import tempfile
import uuid

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402


FONT = rt.XTERM_10X20


def save(t, shot, out, name):
    path = out / name
    shot.save(path, t.window_rect)
    # Small files: the 8-bit palette PNG these few colours fit in.
    subprocess.run(["convert", str(path), "-strip", "-colors", "64", f"PNG8:{path}"],
                   check=True, timeout=60)
    print(f"{path}: {path.stat().st_size} bytes")


def start_up(build, out):
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder), cwd=folder, font=FONT,
                     term="xterm-256color", extra_args=("-bg", "black", "-fg", "white")) as t:
        shot = t.wait_for_text("Project team OLMA", 15)
        save(t, shot, out, "startup.png")
        t.keys("Return", "alt+x")
        t.wait_exit(folder / "olma.status")


def drawing(build, out, name, tmux=False, vt340=None, passthrough=False, plain=False,
            shot_at=None):
    """The sample's drawing: in xterm -ti vt340 (sixel), plain xterm (symbol art) or tmux inside
    either; shot_at names the set whose saved picture triggers the shot (the last by default)."""
    folder = e2e.prepare_program(build)
    rt.make_data(folder)
    pictures = folder / "pictures"
    pictures.mkdir()
    env = {"OLMA_SAVE_PICTURES": str(pictures)}
    # tmux cannot tell an xterm -ti vt340 from a plain one: the setting says it shows sixel.
    if passthrough:
        env["OLMA_GRAPHICS"] = "sixel"
    command = rt.olma_command(folder, env, unset=() if passthrough else ("OLMA_GRAPHICS",))
    if vt340 is None:
        vt340 = not tmux and not plain
    socket = f"olma-shots-{os.getpid()}-{uuid.uuid4().hex[:6]}"
    config = None
    if tmux:
        config = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        config.write("set -as terminal-features ',xterm*:RGB'\n" +
                     ("set -g allow-passthrough on\n" if passthrough else "set -g status off\n"))
        config.close()
        command = ["tmux", "-L", socket, "-f", config.name, "new-session", *command]
    try:
        # With tmux's status line on, one row more keeps the pane at 80 x 25.
        with rt.Terminal("xterm", command, cwd=folder, font=FONT, vt340=vt340,
                         term="xterm" if plain else "xterm-256color",
                         rows=26 if passthrough else 25,
                         extra_args=("-bg", "black", "-fg", "white")) as t:
            rt.close_about(t)
            rt.bar_on_output(t)
            rt.start_drawing(t)
            if shot_at:
                set_picture = pictures / f"d505_{shot_at}.png"
                t.wait_for(lambda s: set_picture.exists(), 60, f"set {shot_at} drawn")
                save(t, t.screenshot(), out, name)
                rt.wait_drawn(t, pictures)
            else:
                save(t, rt.wait_drawn(t, pictures), out, name)
            t.keys("x")
            t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
            t.keys("alt+x")
            t.wait_exit(folder / "olma.status")
    finally:
        if tmux:
            subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
            os.unlink(config.name)


def small_window(build, out):
    """The help window in xterm's default 80 x 24 window, with requests to resize refused."""
    folder = e2e.prepare_program(build)
    with rt.Terminal("xterm", rt.olma_command(folder), cwd=folder, font=FONT, rows=24,
                     term="xterm-256color", extra_args=("-bg", "black", "-fg", "white")) as t:
        t.wait_for_text("Project team OLMA", 15)
        t.keys("Return")
        t.wait_for(lambda s: "Choose menu" in t.read_row(s, 24), 10, "the menu bar")
        t.keys("F1")
        t.wait_for_text("holds the housekeeping", 10)
        save(t, t.wait_still(t.text_area(), 0.5, 10), out, "small-window.png")
        t.keys("Escape", "alt+x")
        t.wait_exit(folder / "olma.status")


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    out = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs").resolve()
    out.mkdir(parents=True, exist_ok=True)
    try:
        start_up(build, out)
        drawing(build, out, "drawing-sixel.png")
        drawing(build, out, "drawing-symbols.png", plain=True, shot_at=203)
        drawing(build, out, "drawing-tmux.png", tmux=True)
        drawing(build, out, "drawing-tmux-sixel.png", tmux=True, vt340=True, passthrough=True)
        small_window(build, out)
    except (e2e.E2EFailure, rt.SkipCase) as failure:
        print(f"screenshots failed: {failure}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
