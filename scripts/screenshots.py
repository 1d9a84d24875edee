#!/usr/bin/python3
"""Makes the README's pictures under Xvfb from the built program: the start-up screen in xterm,
a drawn surface in xterm as a VT340 (sixel) and the symbol art in tmux inside xterm. Each is a
PNG cropped to the terminal window, written to docs/.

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


def drawing(build, out, name, tmux=False):
    folder = e2e.prepare_program(build)
    rt.make_data(folder)
    pictures = folder / "pictures"
    pictures.mkdir()
    command = rt.olma_command(folder, {"OLMA_SAVE_PICTURES": str(pictures)},
                              unset=("OLMA_GRAPHICS",))
    socket = f"olma-shots-{os.getpid()}-{uuid.uuid4().hex[:6]}"
    config = None
    if tmux:
        config = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
        config.write("set -g status off\nset -as terminal-features ',xterm*:RGB'\n")
        config.close()
        command = ["tmux", "-L", socket, "-f", config.name, "new-session", *command]
    try:
        with rt.Terminal("xterm", command, cwd=folder, font=FONT, vt340=not tmux,
                         term="xterm-256color",
                         extra_args=("-bg", "black", "-fg", "white")) as t:
            rt.close_about(t)
            rt.bar_on_output(t)
            rt.start_drawing(t)
            shot = rt.wait_drawn(t, pictures)
            save(t, shot, out, name)
            t.keys("x")
            t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
            t.keys("alt+x")
            t.wait_exit(folder / "olma.status")
    finally:
        if tmux:
            subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)
            os.unlink(config.name)


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
    out = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else ROOT / "docs").resolve()
    out.mkdir(parents=True, exist_ok=True)
    try:
        start_up(build, out)
        drawing(build, out, "drawing-sixel.png")
        drawing(build, out, "drawing-tmux.png", tmux=True)
    except (e2e.E2EFailure, rt.SkipCase) as failure:
        print(f"screenshots failed: {failure}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
