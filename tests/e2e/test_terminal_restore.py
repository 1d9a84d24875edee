"""The terminal comes back in its normal state however the program ends or stops, and follows
resizes while the program waits."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

DESKTOP = "\u2591"


def started(folder, **kwargs):
    s = e2e.Session(folder / "olma", **kwargs)
    s.wait_for(lambda s: DESKTOP in s.output.decode("utf-8", "replace"), 10, "the desktop")
    s.pump(0.2)
    return s


def check_given_back(s, what):
    e2e.check(s.stty() == s.stty_before, s, f"{what}: terminal modes {s.stty()} != {s.stty_before}")
    e2e.check(not s.cursor_hidden(), s, f"{what}: the cursor is visible")
    e2e.check(not s.alternate_screen_active(), s, f"{what}: the alternate screen is left")


def process_state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0]


def ending_signals(folder):
    # Asked to end, and a crash: each ends the program by that signal with the terminal back.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGSEGV, signal.SIGUSR1):
        with started(folder) as s:
            s.signal(sig)
            status = s.wait_exit(10)
            e2e.check(status == -sig, s, f"{sig.name}: ended by the signal (status {status})")
            check_given_back(s, sig.name)


def child_pid(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as children:
        pids = children.read().split()
    return int(pids[0]) if pids else None


def stop_and_continue(folder):
    # Stopping needs job control: a shell with it starts the program as its foreground job,
    # reads a line once the job has stopped, and then continues it with fg.
    script = 'set -m; "$0"; echo "status $?"; read line; fg; echo "status $?"; read line'
    with e2e.Session("/bin/bash", cwd=folder, args=("-c", script, str(folder / "olma"))) as s:
        s.wait_for(lambda s: DESKTOP in s.output.decode("utf-8", "replace"), 10, "the desktop")
        s.pump(0.2)
        program = child_pid(s.pid())
        os.kill(program, signal.SIGTSTP)
        s.wait_for(lambda s: process_state(program) == "T", 10, "the program to stop")
        s.wait_for_text("status 148", 10)
        check_given_back(s, "stopped")
        mark = len(s.output)
        s.send("ENTER")
        s.wait_for(lambda s: DESKTOP in s.output[mark:].decode("utf-8", "replace"), 10,
                   "the screen to be painted again")
        s.pump(0.2)
        e2e.check(s.alternate_screen_active(), s, "continued: the alternate screen again")
        e2e.check(s.stty() != s.stty_before, s, "continued: raw mode again")
        e2e.check(s.cell(24, 1).char == DESKTOP and s.cursor_hidden(), s, "continued: repainted")
        s.send(e2e.alt("x"))
        s.wait_for_text("status 0", 10)
        check_given_back(s, "ended after continuing")


def resize_and_idle(folder):
    with started(folder) as s:
        used = s.cpu_seconds(1.0)
        e2e.check(used < 0.2, s, f"the waiting program used {used:.2f} s of CPU in 1 s")

        # Larger: the screen is centred, the margins are blank.
        s.resize(100, 30)
        # The status line is the end of the repaint.
        s.wait_for(lambda s: s.cell(4, 11).char == DESKTOP and s.cell(4, 10).char == " " and
                   e2e.pc_colours(s.cell(27, 90)) == (0, 7), 10,
                   "the screen centred in a 100 x 30 terminal")
        e2e.check(e2e.pc_colours(s.cell(27, 90)) == (0, 7) and s.cell(27, 91).bg == "default"
                  and s.cell(28, 11).bg == "default", s, "the status line on terminal row 27")
        # A column short: the screen without a blank column of its bar, no request.
        s.resize(79, 25)
        s.wait_for(lambda s: s.cell(2, 1).char == DESKTOP and s.cell(24, 79).char == DESKTOP
                   and "Press any key" in s.row_text(25), 10, "the screen in 79 x 25")
        e2e.check("OLMA needs" not in "".join(s.rows()), s, "no request at 79 x 25")
        # Narrower than the bar's titles: a request to enlarge the terminal.
        s.resize(20, 5)
        s.wait_for_text("OLMA needs", 10)
        # Large enough again.
        s.resize(80, 25)
        s.wait_for(lambda s: s.cell(2, 1).char == DESKTOP and s.cell(24, 80).char == DESKTOP, 10,
                   "the screen back at the top-left")
        e2e.check("OLMA needs" not in "".join(s.rows()), s, "the request is gone")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "Alt-X after resizing")
        check_given_back(s, "ended after resizing")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    ending_signals(folder)
    stop_and_continue(folder)
    resize_and_idle(folder)


if __name__ == "__main__":
    e2e.run(main)
