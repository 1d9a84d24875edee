"""An interrupted --render: SIGTERM, SIGINT, SIGQUIT or SIGHUP in the middle of a batch of large
SVG pictures ends the program by that signal, soon, with no temporary file left behind and
every picture under its final name whole."""

import os
import pathlib
import signal
import subprocess
import tempfile
import time

import olma_e2e as e2e

NODES = 1000
SETS = (201, 260)


def write_large_sets(folder):
    steps = f"{NODES}\r\nsteps\r\n" + " ".join(["1"] * (NODES - 1) + ["0"]) + "\r\n"
    rows = []
    for i in range(NODES):
        rows.append(" ".join(str((i * 7 + j * 13) % 97) for j in range(NODES)) + "\r\n\r\n")
    field = "".join(f"title {k}\r\n" for k in range(10)) + "values\r\n" + "".join(rows)
    # One set's files, linked under every number: the sets are alike, the disk holds one.
    first = pathlib.Path(folder) / f"d505_{SETS[0]}"
    for ext, text in ((0, steps), (1, steps), (2, field)):
        pathlib.Path(f"{first}.{ext}").write_bytes(text.encode())
    for n in range(SETS[0] + 1, SETS[1] + 1):
        for ext in range(3):
            os.link(f"{first}.{ext}", pathlib.Path(folder) / f"d505_{n}.{ext}")


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    write_large_sets(folder)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGQUIT, signal.SIGHUP):
        with tempfile.TemporaryDirectory() as out:
            proc = subprocess.Popen(
                [str(folder / "olma"), "--render", "--format", "svg", "--jobs", "2",
                 "--begin", str(SETS[0]), "--end", str(SETS[1]), "--out", out],
                cwd=folder, env=e2e.base_environment(), stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            # The moment that matters: a picture is being written under its temporary name.
            end = time.monotonic() + 60
            while (not [n for n in os.listdir(out) if n.endswith(".tmp")]
                   and time.monotonic() < end and proc.poll() is None):
                time.sleep(0.0005)
            e2e.check(proc.poll() is None, None, f"{sig.name}: the batch ended before the signal")
            proc.send_signal(sig)
            sent = time.monotonic()
            try:
                _, err = proc.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise e2e.E2EFailure(f"{sig.name}: still running 10 s after the signal")
            took = time.monotonic() - sent
            left = sorted(os.listdir(out))
            e2e.check(proc.returncode == -sig, None,
                      f"{sig.name}: status {proc.returncode}: {err.decode()}")
            e2e.check(took < 3, None, f"{sig.name}: took {took:.1f} s to end")
            e2e.check(not [n for n in left if n.endswith(".tmp")], None,
                      f"{sig.name}: temporary files left: {left}")
            e2e.check(len(left) < SETS[1] - SETS[0] + 1, None, f"{sig.name}: not interrupted")
            for name in left:
                text = (pathlib.Path(out) / name).read_text()
                e2e.check(text.rstrip().endswith("</svg>"), None, f"{sig.name}: {name} is partial")
            print(f"{sig.name}: ended after {took:.2f} s, {len(left)} pictures whole")


if __name__ == "__main__":
    e2e.run(main)
