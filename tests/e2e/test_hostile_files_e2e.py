"""Hostile files and signals on a real terminal: named pipes in place of the help file, a data
file, the work file and the algorithm program; a data file with a skipped line of many GiB; a
request to end while a data file is read and while a child runs that ignores it. Nothing hangs,
each step says what its message says, and the program ends when asked to, within seconds, with
the terminal given back and no work file left behind."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402


def end_by_request(s, what, sig=signal.SIGTERM, timeout=10):
    s.signal(sig)
    status = s.wait_exit(timeout)
    e2e.check(status == -sig, s, f"{what}: ended by {sig.name} (status {status})")
    e2e.check_given_back(s, what)


def start_run(s, waits_for):
    s.send(e2e.alt("w"))
    s.wait_for_text("Run algoritm")
    s.send("r")
    s.wait_for_text(waits_for, 10)


def choose_algorithm(s, number):
    """Input > Numbers for solve: this algorithm number, back on the bar."""
    s.send(e2e.alt("i"))
    s.wait_for_text("Number of algoritm")
    s.send("a")
    s.wait_for_text("Input number")
    s.send(str(number), "ENTER")
    s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the bar after the dialog")


def start_loading(s):
    """Output > Drawing lines, until the first set's file is being read."""
    s.send(e2e.alt("o"))
    s.wait_for_text("Drawing lines")
    s.send("d")
    s.wait_for_text("Loading file with number 201", 10)
    s.pump(0.3)


def pipes(build):
    # The help file as a pipe: the program starts as without one, and F1 shows nothing.
    folder = e2e.prepare_program(build)
    (folder / "d505.hlp").unlink()
    os.mkfifo(folder / "d505.hlp")
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")
        s.send("F1")
        s.pump(0.5)
        e2e.check("\u2554" not in s.dump(), s, "a pipe as the help file opens no window")
        # A reader that goes away is a failed write, never the program's end.
        with open(f"/proc/{s.pid()}/status") as status:
            ignored = int(next(l for l in status if l.startswith("SigIgn:")).split()[1], 16)
        e2e.check(ignored & (1 << (signal.SIGPIPE - 1)), s, "SIGPIPE is ignored")
        end_by_request(s, "help file as a pipe")

    # A data file as a pipe: not found, as the drawing's check says.
    folder = e2e.prepare_program(build)
    e2e.write_sets(folder)
    (folder / "d505_201.0").unlink()
    os.mkfifo(folder / "d505_201.0")
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("d")
        s.wait_for_text("File(s) with number 201 not found !", 10)
        end_by_request(s, "data file as a pipe")

    # The work file as a pipe: replaced by the real work file, and the sample program succeeds.
    # The algorithm program as a pipe: not found.
    folder = e2e.prepare_program(build)
    os.mkfifo(folder / "d505.wrk")
    (folder / "d505_002.exe").unlink(missing_ok=True)  # the Python sample's name
    os.mkfifo(folder / "d505_002.exe")
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        start_run(s, "Press any key to continue !")
        s.send("x")
        s.pump(0.5)
        e2e.check("Something was wrong" not in s.dump(), s, "the run with a pipe as work file")
        e2e.check(not (folder / "d505.wrk").exists(), s, "the sample program took the work file")
        e2e.check((folder / "d505_211.2").is_file(), s, "the sample program wrote its sets")
        choose_algorithm(s, 2)
        start_run(s, "File with algoritm not found !")
        end_by_request(s, "program as a pipe")


def long_scan(build):
    # Ten header lines, then a skipped line of 64 GiB (stored sparse) that never ends: the scan
    # would take a minute; a request to end meanwhile is honoured at once.
    folder = e2e.prepare_program(build)
    e2e.write_sets(folder)
    field = folder / "d505_201.2"
    with open(field, "wb") as f:
        f.write("".join(f"title {k}\r\n" for k in range(10)).encode())
        f.truncate(64 << 30)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with e2e.Session(folder / "olma") as s:
            s.close_about()
            start_loading(s)
            end_by_request(s, f"{sig.name} while a long file is read", sig=sig, timeout=5)
    # Esc there ends the command silently, and the menus answer again.
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        start_loading(s)
        s.send("ESC")
        s.wait_for(lambda s: "Loading file" not in s.dump(), 5, "the loading box to close")
        s.pump(0.3)
        e2e.check("incorrect" not in s.dump(), s, "Esc ends the scan without a message")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(5) == 0, s, "Alt-X after Esc in a long file")


def children(build):
    # A child that ignores the request to end is killed a few seconds after it was passed on;
    # the program then ends as asked. Either way the work file of the cut-off run is gone.
    folder = e2e.prepare_program(build)
    work = folder / "d505.wrk"
    e2e.write_algorithm(folder, 0,
                        "trap '' TERM\necho the child ignores\nwhile :; do sleep 0.1; done")
    e2e.write_algorithm(folder, 1, "echo the child sleeps\nexec sleep 30")
    with e2e.Session(folder / "olma") as s:
        s.close_about()
        start_run(s, "the child ignores")
        e2e.check(work.is_file(), s, "the work file is there while the child runs")
        end_by_request(s, "a child that ignores SIGTERM", timeout=10)
        e2e.check(not work.exists(), s, "no work file after the run was cut off")
    for sig in (signal.SIGTERM, signal.SIGHUP):
        with e2e.Session(folder / "olma") as s:
            s.close_about()
            choose_algorithm(s, 1)
            start_run(s, "the child sleeps")
            end_by_request(s, f"{sig.name} while a child sleeps", sig=sig)
            e2e.check(not work.exists(), s, f"{sig.name}: no work file after the run was cut off")


def main():
    build = e2e.build_dir_from_argv()
    pipes(build)
    long_scan(build)
    children(build)


if __name__ == "__main__":
    e2e.run(main)
