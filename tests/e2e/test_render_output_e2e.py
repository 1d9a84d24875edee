"""--render for scripts and talks: one animated GIF of a range whose frames, decoded by
ImageMagick, are the PNGs of the same sets, with the asked delay; pictures on standard output
(one set, a sixel stream, a GIF) equal to the files; a progress bar on a terminal and nothing
on a pipe or with --quiet, the problems in every case."""

import os
import pathlib
import pty
import re
import select
import shutil
import subprocess
import tempfile

import olma_e2e as e2e


def run(program, *args, stderr_pty=False, both_pty=False):
    """The program's status, standard output bytes and standard error text; standard error
    (or both, and then all comes back as standard error) is a pty when asked, a pipe
    otherwise."""
    command = [str(program), "--render", *args]
    env = e2e.base_environment()
    if not stderr_pty and not both_pty:
        done = subprocess.run(command, capture_output=True, timeout=120, env=env,
                              stdin=subprocess.DEVNULL, cwd=program.parent)
        return done.returncode, done.stdout, done.stderr.decode()
    master, slave = pty.openpty()
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen(command, stdout=slave if both_pty else out, stderr=slave,
                                 stdin=subprocess.DEVNULL, env=env, cwd=program.parent)
        os.close(slave)
        err = b""
        while True:
            ready, _, _ = select.select([master], [], [], 60)
            if not ready:
                break
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            err += chunk
        status = child.wait(60)
        os.close(master)
        out.seek(0)
        return status, out.read(), err.decode("utf-8", "replace")


def rgb(path_or_bytes, frame=None):
    """Decoded RGB pixels of a picture (a GIF's frame), by ImageMagick."""
    source = str(path_or_bytes) + (f"[{frame}]" if frame is not None else "")
    return subprocess.run(["convert", source, "-depth", "8", "rgb:-"], capture_output=True,
                          check=True, timeout=60).stdout


def gif_delays(data):
    """The delay of every frame, in hundredths of a second, from the graphic control blocks."""
    return [int.from_bytes(m.group(1), "little")
            for m in re.finditer(rb"\x21\xf9\x04.(..).\x00", data, re.DOTALL)]


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    program = folder / "olma"
    e2e.write_sets(folder, 201, 205)
    pngs = folder / "pngs"
    pngs.mkdir()
    status, _, err = run(program, "--begin", "201", "--end", "205", "--out", str(pngs),
                         "--framed")
    e2e.check(status == 0 and err == "", None,
              f"PNGs: status {status}; a pipe gets no progress: {err!r}")

    # One GIF of the range: a frame per set, each equal to the set's PNG, 250 ms by default.
    gifs = folder / "gifs"
    gifs.mkdir()
    status, out, err = run(program, "--begin", "201", "--end", "205", "--out", str(gifs),
                           "--format", "gif", "--framed")
    gif = gifs / "d505_201-205.gif"
    e2e.check(status == 0 and err == "" and out == b"" and gif.exists(), None,
              f"GIF: status {status} {err!r} {sorted(p.name for p in gifs.iterdir())}")
    data = gif.read_bytes()
    e2e.check(data.startswith(b"GIF89a") and b"NETSCAPE2.0" in data, None,
              "a looping GIF89a")
    frames = subprocess.run(["identify", str(gif)], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    e2e.check(len(frames) == 5, None, f"five frames: {frames}")
    for k, n in enumerate(range(201, 206)):
        e2e.check(rgb(gif, k) == rgb(pngs / f"d505_{n}.png"), None,
                  f"frame {k} is the picture of set {n}")
    e2e.check(gif_delays(data) == [25] * 5, None, f"delays {gif_delays(data)}")
    status, out, err = run(program, "--begin", "201", "--end", "203", "--out", "-", "--format",
                           "gif", "--delay", "1000", "--framed")
    e2e.check(status == 0 and err == "" and gif_delays(out) == [100] * 3, None,
              f"--delay 1000 to standard output: {status} {err!r} {gif_delays(out)}")

    # A bad set: named, left out of the animation, status 1; the others are still frames.
    (folder / "d505_203.2").write_bytes(b"not a field\r\n")
    status, out, err = run(program, "--begin", "201", "--end", "205", "--out", str(gifs),
                           "--format", "gif", "--framed", "--quiet")
    frames = subprocess.run(["identify", str(gif)], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    e2e.check(status == 1 and err.splitlines()[0] == "d505_203: Data files are incorrect !" and
              len(frames) == 4, None, f"a bad set: status {status} {err!r} {len(frames)} frames")
    e2e.check(err.splitlines()[-1] == f"olma: 4 of 5 sets drawn into {gif}", None, err)
    e2e.write_sets(folder, 203, 203)
    # No set drawn: the problems and the count, and no GIF file at all.
    status, out, err = run(program, "--begin", "300", "--end", "301", "--out", str(gifs),
                           "--format", "gif")
    e2e.check(status == 1 and err.splitlines()[-1] ==
              f"olma: 0 of 2 sets drawn into {gifs / 'd505_300-301.gif'}" and
              not (gifs / "d505_300-301.gif").exists(), None,
              f"no set drawn: {status} {err!r} {sorted(p.name for p in gifs.iterdir())}")

    # Standard output: one set's PNG as the file is, a sixel stream as the files one after
    # another; more than one PNG is refused with nothing written.
    status, out, err = run(program, "--begin", "202", "--end", "202", "--out", "-", "--framed")
    e2e.check(status == 0 and err == "" and out == (pngs / "d505_202.png").read_bytes(), None,
              f"--out - for one set: {status} {err!r} {len(out)} bytes")
    sixels = folder / "sixels"
    sixels.mkdir()
    run(program, "--begin", "201", "--end", "203", "--out", str(sixels), "--format", "sixel")
    status, out, err = run(program, "--begin", "201", "--end", "203", "--out", "-", "--format",
                           "sixel", "--jobs", "3")
    expected = b"".join((sixels / f"d505_{n}.six").read_bytes() for n in (201, 202, 203))
    e2e.check(status == 0 and err == "" and out == expected, None,
              f"a sixel stream in set order: {status} {err!r} {len(out)} / {len(expected)}")
    status, out, err = run(program, "--begin", "201", "--end", "203", "--out", "-")
    e2e.check(status == 2 and out == b"" and err.startswith(
        "olma: option '--out -' writes one set's picture, and 201 to 203 are several"), None,
        f"several PNGs to standard output refused: {status} {err!r}")

    # The bar on a terminal: sets done of all, the rate and the time left; none with --quiet.
    status, out, err = run(program, "--begin", "201", "--end", "205", "--out", str(pngs),
                           stderr_pty=True)
    last = err.split("\r")[-2] if "\r" in err else ""
    e2e.check(status == 0 and re.search(r"drawing \[#{20}\] 5/5 sets, [\d.]+ sets/s, 0 s left",
                                         err), None, f"the bar on a pty: {status} {err!r}")
    e2e.check(err.endswith("\n") and "\x1b[K" in err, None, f"the bar ends its line: {last!r}")
    status, out, err = run(program, "--begin", "201", "--end", "205", "--out", str(pngs),
                           "--quiet", stderr_pty=True)
    e2e.check(status == 0 and err == "", None, f"--quiet on a pty: {status} {err!r}")
    # Pictures sent to the terminal itself get no bar between them.
    status, _, shown = run(program, "--begin", "201", "--end", "203", "--out", "-", "--format",
                           "sixel", both_pty=True)
    e2e.check(status == 0 and shown.count("\x1bP") == 3 and "drawing [" not in shown and
              "checking [" not in shown, None,
              f"sixels on the terminal, no bar: {status} {shown.count(chr(27) + 'P')} images")
    print("GIF frames equal the PNGs; standard output, progress and --quiet behave")


if __name__ == "__main__":
    e2e.run(main)
