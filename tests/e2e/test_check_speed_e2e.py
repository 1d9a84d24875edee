"""--check on a step file with a huge line the drawing skips (a sparse file of 1 GiB, so that
nothing of it is on the disk): the checker reads and explains it in the same order of time as
--render takes to read it, measured here as a ratio of the two on this machine."""

import os
import pathlib
import subprocess
import time

import olma_e2e as e2e

SIZE = 1 << 30


def best_of(command, cwd, runs=3):
    best = None
    for _ in range(runs):
        start = time.monotonic()
        subprocess.run(command, cwd=cwd, env=e2e.base_environment(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        took = time.monotonic() - start
        best = took if best is None else min(best, took)
    return best


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    e2e.write_sets(folder, 201, 201)
    out = folder / "pictures"
    out.mkdir()
    step = folder / "d505_201.0"
    # The comment line runs on for a gigabyte: with CR LF it ends there, with LF alone (which
    # ends no line for the reader) it runs on to the end of the file.
    for name, end in (("CR LF", b"\r\n"), ("LF alone", b"\n")):
        with open(step, "wb") as f:
            f.write(b"6" + end + b"steps")
            f.seek(SIZE, os.SEEK_CUR)
            f.write(end + b"1 1 1 1 1 0" + end)
        render = best_of([str(folder / "olma"), "--render", "--begin", "201", "--end", "201",
                          "--out", str(out)], folder)
        check = best_of([str(folder / "olma"), "--check", "--begin", "201", "--end", "201",
                         "--mode", "12"], folder)
        ratio = check / max(render, 0.01)
        print(f"{name}: --render {render:.2f} s, --check {check:.2f} s, ratio {ratio:.1f}")
        e2e.check(ratio < 10, None, f"{name}: --check took {ratio:.1f} times as long as --render")
    step.unlink()


if __name__ == "__main__":
    e2e.run(main)
