"""The mouse on a real pseudo-terminal: reporting is on while the program owns the screen, off
while a child runs and after every way of ending, and clicks give the commands the keys give."""

import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402

PROMPT = "Press any key to continue !"
MOUSE_MODES = ("?1000", "?1002", "?1003")


def reporting(data):
    modes = e2e.modes_after(data)
    return any(modes.get(m, False) for m in MOUSE_MODES) and modes.get("?1006", False)


def click(s, column, row):
    """A left press and its release, as a terminal reports them in the SGR encoding."""
    s.send(f"\x1b[<0;{column};{row}M".encode(), f"\x1b[<0;{column};{row}m".encode())


def typical_run_by_mouse(folder):
    with e2e.Session(folder / "olma") as s:
        s.wait_for_text("About", 10)
        e2e.check(reporting(s.output), s, "mouse reporting is on once the screen is taken")
        click(s, 40, 12)  # any press closes the About box
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")
        click(s, 17, 1)  # "Work"
        s.wait_for_text("Run algoritm")
        click(s, 18, 3)  # its only item
        s.wait_for_text(PROMPT, 20)
        started = s.output.find(b"Heat equation: computing")
        e2e.check(started > 0 and not reporting(s.output[:started]), s,
                  "reporting is off while the child runs")
        e2e.check((folder / "d505_211.2").exists(), s, "the sample wrote its sets")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menus back")
        e2e.check(reporting(s.output), s, "reporting is on again after the child")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"exit status {status}")
        e2e.check(not reporting(s.output), s, "reporting is off after Alt+X")


def ended_by(folder, sig):
    with e2e.Session(folder / "olma") as s:
        s.wait_for_text("About", 10)
        e2e.check(reporting(s.output), s, "reporting is on")
        s.signal(sig)
        s.wait_exit(10)
        e2e.check(not reporting(s.output), s, f"reporting is off after {sig.name}")


# Presses, releases, motion and the wheel, in the SGR and the older encoding, all on the box.
REPORTS = (b"\x1b[<0;40;12M", b"\x1b[<0;40;12m", b"\x1b[<35;41;12M", b"\x1b[<65;40;12M",
           b"\x1b[M" + bytes([32, 32 + 40, 32 + 12]), b"\x1b[M" + bytes([35, 32 + 40, 32 + 12]))


def switched_off(folder):
    with e2e.Session(folder / "olma", env={"OLMA_MOUSE": "off"}) as s:
        s.wait_for_text("About", 10)
        s.pump(0.2)
        e2e.check(not reporting(s.output), s, "OLMA_MOUSE=off leaves the terminal's selection")
        # Reports a terminal sends anyway are no keys: the About box stays.
        before = s.screen_cells()
        for report in REPORTS:
            s.send(report)
        s.pump(0.5)
        e2e.check(s.screen_cells() == before, s, "mouse reports changed the screen")
        s.send(e2e.alt("x"))
        s.wait_exit(10)
        e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    typical_run_by_mouse(folder)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        ended_by(folder, sig)
    switched_off(folder)
    print("mouse reporting on and off at the right times; the sample run by clicks")


if __name__ == "__main__":
    e2e.run(main)
