"""Faults on a real terminal: SIGTERM and SIGHUP in a pull-down, in a dialog, while drawing and
while an algorithm program runs; algorithm programs that crash after upsetting the terminal, are
killed, flood the screen or leave their work file; and a read-only program folder. The terminal
comes back in its normal state after every end, and the menu screen exactly after every child."""

import os
import pathlib
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402


def start_drawing(s):
    """Output > Drawing lines, framed, preselected mode, up to the first picture."""
    s.send(e2e.alt("o"))
    s.wait_for_text("Drawing lines")
    s.send("d")
    s.wait_for_text("Will you set window ?", 20)
    s.send("ENTER")
    s.wait_for_text("Choose type of display:")
    s.send("ENTER")
    s.wait_for_text("Press any key to draw lines !")
    s.send("x")


def pictures_folder():
    folder = pathlib.Path(tempfile.mkdtemp(prefix="olma-pictures-"))
    e2e.atexit.register(e2e.shutil.rmtree, folder, True)
    return folder


# ---- signals -----------------------------------------------------------------------------------

def in_pull_down(s, pictures):
    s.send(e2e.alt("i"))
    s.wait_for_text("Number of algoritm")


def in_dialog(s, pictures):
    s.send(e2e.alt("i"))
    s.wait_for_text("Number of algoritm")
    s.send("a")
    s.wait_for_text("Input number")
    e2e.check(not s.cursor_hidden(), s, "the editing cursor shows in the dialog")


def in_graphics(s, pictures):
    start_drawing(s)
    # Each set is saved once drawn; with eleven sets and a pause after each, the third one done
    # leaves the drawing well under way.
    s.wait_for(lambda s: (pictures / "d505_203.png").exists(), 20, "the third set drawn")
    e2e.check(not (pictures / "d505_211.png").exists(), s, "still drawing")


def in_child(s, pictures):
    s.send(e2e.alt("w"))
    s.wait_for_text("Run algoritm")
    s.send("r")
    s.wait_for_text("the child sleeps")


def group_gone(pid):
    try:
        os.killpg(pid, 0)
    except ProcessLookupError:
        return True
    return False


def signals(build):
    folder = e2e.prepare_program(build)
    e2e.write_sets(folder)
    e2e.write_algorithm(folder, 0, "echo the child sleeps\nexec sleep 30")
    places = (("pull-down", in_pull_down), ("dialog", in_dialog), ("graphics", in_graphics),
              ("child", in_child))
    for sig in (signal.SIGTERM, signal.SIGHUP):
        for name, reach in places:
            pictures = pictures_folder()
            env = {"OLMA_GRAPHICS": "symbols", "OLMA_SAVE_PICTURES": str(pictures)}
            with e2e.Session(folder / "olma", env=env) as s:
                s.close_about()
                reach(s, pictures)
                s.pump(0.2)
                s.signal(sig)
                # A child that would sleep on is ended with us rather than waited for.
                status = s.wait_exit(10)
                what = f"{sig.name} in the {name}"
                e2e.check(status == -sig, s, f"{what}: ended by the signal (status {status})")
                e2e.check_given_back(s, what)
                if name == "child":
                    s.pump(0.2)
                    e2e.check(group_gone(s.pid()), s, f"{what}: the child ended too")
    # A hang-up of the terminal reaches the whole foreground group, the child included.
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        in_child(s, None)
        os.killpg(s.pid(), signal.SIGHUP)
        status = s.wait_exit(10)
        e2e.check(status == -signal.SIGHUP, s, f"hang-up of the group: status {status}")
        e2e.check_given_back(s, "hang-up of the group while a child runs")


# ---- algorithm programs that fail ----------------------------------------------------------------

def choose_algorithm(s, number):
    s.send(e2e.alt("i"))
    s.wait_for_text("Number of algoritm")
    s.send("a")
    s.wait_for_text("Input number")
    s.send(*str(number), "ENTER")
    s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the bar after the dialog")


def run_algorithm(s, number, failed, timeout=10, shows=None):
    choose_algorithm(s, number)
    # The bar on Work with its pull-down closed: where the run comes back to.
    s.send(e2e.alt("w"))
    s.wait_for_text("Run algoritm")
    s.send("ESC")
    s.wait_for(lambda s: "Run algoritm" not in s.dump(), what="the pull-down to close")
    s.pump(0.3)
    before = s.screen_cells()
    s.send("ENTER")
    s.wait_for_text("Run algoritm")
    s.send("r")
    s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"), timeout,
               f"the prompt after algorithm {number}")
    if shows is None:
        e2e.check(s.row_text(1).startswith("Running program"), s, f"algorithm {number}: run screen")
    else:
        # Its output scrolled the run screen away.
        e2e.check(s.row_text(24).startswith(shows), s, f"algorithm {number}: its output shown")
    s.send("x")
    if failed:
        s.wait_for_text("Something was wrong while solving !")
        s.send("y")
    s.wait_for(lambda s: s.screen_cells() == before, 10, f"the menu screen back after algorithm {number}")
    s.pump(0.3)
    e2e.check(s.screen_cells() == before, s, f"algorithm {number}: the menu screen stays as before")
    e2e.check(s.cursor_hidden(), s, f"algorithm {number}: cursor hidden at the menus")


def failing_programs(build):
    folder = e2e.prepare_program(build)
    work = folder / "d505.wrk"
    # Upsets the terminal (raw, no echo, cursor hidden, main screen), then crashes.
    e2e.write_algorithm(folder, 101, "stty raw -echo; printf '\\033[?25l\\033[?1049l'; kill -SEGV $$")
    e2e.write_algorithm(folder, 102, "kill -KILL $$")
    # About 5 MB of lines, then a success.
    e2e.write_algorithm(folder, 103, f"yes 'a line of a flood of output' | head -c 5000000; rm '{work}'")
    e2e.write_algorithm(folder, 104, "\n".join(
        [f"printf '2\\r\\nx\\r\\n1 0\\r\\n' > '{folder}/d505_201.{e}'" for e in (0, 1)] +
        [f"printf 'h\\r\\n' > '{folder}/d505_201.2'"]))
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        run_algorithm(s, 101, failed=True)
        e2e.check(s.stty() != s.stty_before, s, "raw mode again after the crashed child")
        run_algorithm(s, 102, failed=True)
        # The flood ends in the middle of a line, which the prompt comes after.
        run_algorithm(s, 103, failed=False, timeout=45, shows="a line of a")
        run_algorithm(s, 104, failed=True)
        e2e.check(not work.exists(), s, "the work file left behind is deleted")
        for ext in (0, 1, 2):
            e2e.check((folder / f"d505_201.{ext}").exists(), s, f"data file .{ext} kept")
        e2e.check((folder / "d505_201.0").read_bytes() == b"2\r\nx\r\n1 0\r\n", s,
                  "data file unchanged")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt-X after the failed children")
        e2e.check_given_back(s, "ended after the failed children")


# ---- a read-only program folder -------------------------------------------------------------------

def read_only_folder(build):
    folder = e2e.prepare_program(build)
    e2e.write_sets(folder)
    e2e.write_algorithm(folder, 0, f"rm -f '{folder}/d505.wrk'")
    probe = subprocess.run(["unshare", "-m", "/bin/sh", "-c",
                            'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0"',
                            str(folder)], capture_output=True)
    if probe.returncode != 0:
        # The unit tests make the work file's name a folder instead.
        print(f"SKIP read-only folder: no private read-only mount here ({probe.stderr!r})")
        return
    pictures = pictures_folder()
    # The folder is mounted read-only over itself in a mount namespace of the program's own.
    script = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$0/olma"'
    with e2e.Session("/usr/bin/unshare", cwd=folder, args=("-m", "/bin/sh", "-c", script, str(folder)),
                     env={"OLMA_GRAPHICS": "symbols", "OLMA_SAVE_PICTURES": str(pictures),
                          # Named as the folder to work in, so no folder of the user's own serves.
                          "OLMA_HOME": str(folder)}) as s:
        s.close_about()
        s.send(e2e.alt("w"))
        s.wait_for_text("Run algoritm")
        s.send("r")
        s.wait_for_text("Can't create work file !")
        e2e.check("Running program" not in s.dump(), s, "nothing runs")
        s.send("y")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the bar after the warning")
        # The drawing only reads: it works from the data files.
        start_drawing(s)
        s.wait_for(lambda s: (pictures / "d505_211.png").exists(), 30, "every set drawn")
        s.pump(0.5)
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), 10, "the menus after the drawing")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt-X in the read-only folder")
        e2e.check_given_back(s, "ended in the read-only folder")
    e2e.check(not (folder / "d505.wrk").exists(), None, "no work file")
    for n in range(201, 212):
        e2e.check((pictures / f"d505_{n}.png").exists(), None, f"set {n} drawn")


def main():
    build = e2e.build_dir_from_argv()
    signals(build)
    failing_programs(build)
    read_only_folder(build)


if __name__ == "__main__":
    e2e.run(main)
