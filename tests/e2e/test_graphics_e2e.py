"""Output > Drawing lines on real terminals: symbol art under pyte leaves the text screen exactly
as it was, and xterm in VT340 mode under Xvfb shows the sixel picture (a screenshot is checked
for the picture's light grey lines and kept as an artefact)."""

import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile
import time

import olma_e2e as e2e

ARTEFACTS = pathlib.Path(os.environ.get("OLMA_E2E_ARTEFACTS",
                                        os.path.join(tempfile.gettempdir(), "olma-e2e-artefacts")))


def make_data(folder):
    """Data sets 201 to 211 (the initial range) from the sample algorithm program."""
    (folder / "d505.wrk").write_bytes(b"201\r\n211\r\n")
    subprocess.run([str(folder / "d505_000.exe")], cwd=folder, check=True, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for ext in ("0", "1", "2"):
        e2e.check((folder / f"d505_201.{ext}").exists(), None, f"d505_201.{ext} was not written")


def symbol_art_under_pyte(folder):
    with e2e.Session(folder / "olma", env={"OLMA_GRAPHICS": "symbols"}, cwd=folder) as s:
        s.close_about()
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("ESC")
        s.wait_for(lambda s: "Drawing lines" not in s.dump(), what="the pull-down to close")
        s.pump(0.3)
        before = s.screen_cells()

        s.send("ENTER")
        s.wait_for_text("Drawing lines")
        s.send("ENTER")
        e2e.default_drawing_answers(s)
        s.send("ENTER")

        def art(s):
            text = s.dump()
            blocks = sum(1 for ch in text if 0x2800 < ord(ch) <= 0x28FF)
            return "Press any key" not in text and blocks > 200
        s.wait_for(art, timeout=20, what="the picture as symbol art")
        s.pump(6.0)  # eleven sets, each with its pause; then the picture waits for a key
        picture = s.dump()
        for ch in picture:
            e2e.check(ch == "\n" or ch == " " or ord(ch) < 0x7F or 0x2500 <= ord(ch) <= 0x259F
                      or 0x2800 <= ord(ch) <= 0x28FF,
                      s, f"only narrow symbols in the picture, found U+{ord(ch):04X}")
        s.send("x")
        s.wait_for(lambda s: s.screen_cells() == before, timeout=10,
                   what="the text screen exactly as before the drawing")
        e2e.check(s.cursor_hidden(), s, "cursor hidden after the drawing")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(5) == 0, s, "exit status")


# Runs the program in a pseudo-terminal inside xterm and passes keys from a FIFO to it, so the
# test can type without an X input tool; the program's output is also logged for the test.
RELAY = r'''
import os, pty, select, sys, termios, tty, fcntl, struct
folder, fifo, log = sys.argv[1], sys.argv[2], sys.argv[3]
size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
pid, master = pty.fork()
if pid == 0:
    os.chdir(folder)
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    os.execve(os.path.join(folder, "olma"), ["olma"], env)
fcntl.ioctl(master, termios.TIOCSWINSZ, size)
tty.setraw(0)
keys = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
out = open(log, "ab", buffering=0)
while True:
    r, _, _ = select.select([0, master, keys], [], [], 1.0)
    try:
        if master in r:
            data = os.read(master, 65536)
            if not data:
                break
            os.write(1, data)
            out.write(data)
        if 0 in r:
            os.write(master, os.read(0, 4096))
        if keys in r:
            data = os.read(keys, 4096)
            if data:
                os.write(master, data)
    except OSError:
        break
os.waitpid(pid, 0)
'''


def sixel_in_xterm(folder):
    for tool in ("Xvfb", "xterm", "xwd", "convert"):
        e2e.check(shutil.which(tool) is not None, None, f"{tool} is not installed")
    work = pathlib.Path(tempfile.mkdtemp(prefix="olma-xterm-"))
    relay, fifo, log = work / "relay.py", work / "keys", work / "output.log"
    relay.write_text(RELAY)
    os.mkfifo(fifo)
    log.write_bytes(b"")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    xterm = None
    keys = None
    try:
        ready, _, _ = select.select([read_end], [], [], 10)
        e2e.check(ready, None, "Xvfb did not start")
        display = ":" + os.read(read_end, 64).decode().strip()
        env = dict(os.environ, DISPLAY=display)
        env.pop("OLMA_GRAPHICS", None)
        env.pop("TMUX", None)
        xterm = subprocess.Popen(
            ["xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340",
             "-xrm", "XTerm*numColorRegisters: 256",
             "-geometry", "80x25+0+0", "-bg", "black", "-fg", "white",
             "-e", "/usr/bin/python3", str(relay), str(folder), str(fifo), str(log)],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while keys is None and time.time() < deadline:
            try:
                keys = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.1)
        e2e.check(keys is not None, None, "the relay inside xterm did not start")

        def wait_log(text, timeout=20):
            end = time.time() + timeout
            while time.time() < end:
                if text.encode() in log.read_bytes():
                    return
                time.sleep(0.1)
            raise e2e.E2EFailure(f"xterm never showed {text!r}")

        def send(data):
            os.write(keys, data)
            time.sleep(0.4)  # well past the time that tells Esc from Alt+key

        wait_log("About")
        send(b"\r")
        wait_log("Choose menu")
        send(b"\x1bo")
        wait_log("rawing lines")  # after the hot letter in its own colour
        send(b"\r")
        wait_log("Will you set window ?")
        send(b"\r")
        wait_log("Choose type of display:")
        send(b"\r")
        wait_log("Press any key to draw lines !")
        send(b"\r")
        wait_log("\x1bP")  # the first sixel image
        time.sleep(6.0)  # the eleven sets are drawn and the last picture waits for a key
        ARTEFACTS.mkdir(parents=True, exist_ok=True)
        shot = ARTEFACTS / "graphics_xterm_vt340.png"
        xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                             capture_output=True, check=True, timeout=30).stdout
        subprocess.run(["convert", "xwd:-", str(shot)], input=xwd, check=True, timeout=30)
        rgb = subprocess.run(["convert", str(shot), "-depth", "8", "rgb:-"],
                             capture_output=True, check=True, timeout=30).stdout
        grey = 0
        for i in range(0, len(rgb) - 2, 3):
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            # Light grey 7 of the VGA palette (170) in sixel's 67 %: lines, frame and text.
            if abs(r - 171) <= 6 and abs(g - 171) <= 6 and abs(b - 171) <= 6:
                grey += 1
        print(f"screenshot kept as {shot}; {grey} light grey pixels", file=sys.stderr)
        e2e.check(grey > 1500, None, f"the picture area is blank ({grey} grey pixels); see {shot}")
        send(b"x")
        time.sleep(1.0)
        tail = log.read_bytes()[-20000:]
        e2e.check(b"Choose menu" in tail or b"\x1b[2J" in tail, None,
                  "the text screen was not repainted after the picture")
        send(b"\x1bx")
        xterm.wait(timeout=10)
    finally:
        if keys is not None:
            os.close(keys)
        if xterm is not None and xterm.poll() is None:
            xterm.kill()
        xvfb.kill()
        xvfb.wait()
        os.close(read_end)
        shutil.rmtree(work, True)


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    make_data(folder)
    symbol_art_under_pyte(folder)
    sixel_in_xterm(folder)


if __name__ == "__main__":
    e2e.run(main)
