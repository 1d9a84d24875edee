"""The command line of the built program: what goes to standard output and standard error, the
exit statuses, and that nothing of this takes the screen."""

import subprocess
import sys

import olma_e2e as e2e


def run_plain(program, *args, env=None):
    """The program with pipes for its output, no terminal at all."""
    return subprocess.run([str(program), *args], capture_output=True, text=True, timeout=20,
                          env=e2e.base_environment(env), stdin=subprocess.DEVNULL)


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    program = folder / "olma"

    done = run_plain(program, "--help")
    e2e.check(done.returncode == 0, None, f"--help: status {done.returncode}")
    e2e.check(done.stdout.startswith("Usage: olma") and done.stderr == "", None,
              f"--help: usage on standard output only\n{done.stdout}\n{done.stderr}")

    done = run_plain(program, "--version")
    e2e.check(done.returncode == 0 and done.stdout.startswith("olma 1.0\n"), None,
              f"--version: {done.returncode} {done.stdout!r}")
    for library in ("libchafa", "libpng", "zlib"):
        e2e.check(library in done.stdout, None, f"--version names {library}: {done.stdout!r}")
    e2e.check(done.stdout.splitlines()[1].startswith("Copyright (C) ") and
              "License MIT" in done.stdout, None, f"--version: the licence: {done.stdout!r}")
    # "--" ends the options: --version before it still counts, an option after it does not.
    done = run_plain(program, "--version", "--")
    e2e.check(done.returncode == 0 and done.stdout.startswith("olma 1.0\n"), None,
              f"--version --: {done.returncode} {done.stderr!r}")

    # A wrong command line: one line naming it and the hint, on standard error, status 2.
    for args, first in ((["--bogus"], "olma: unknown option '--bogus'"),
                        (["--render", "--mode"], "olma: option '--mode' needs a value"),
                        (["--render", "--", "--quiet"], "olma: unexpected argument '--quiet'"),
                        (["--check", "--end", "x"],
                         "olma: option '--end': 'x' is not a set number from 0 to 999")):
        done = run_plain(program, *args)
        lines = done.stderr.splitlines()
        e2e.check(done.returncode == 2, None, f"{args}: status {done.returncode}")
        e2e.check(lines == [first, "Try 'olma --help' for more information."] and
                  done.stdout == "", None, f"{args}: {done.stderr!r} {done.stdout!r}")

    # A bad setting ends the program before the screen is taken, even in a terminal.
    for name, value in (("OLMA_GRAPHICS", "foo"), ("OLMA_DISPLAY_MODES", "13"),
                        ("OLMA_SAVE_PICTURES", str(folder / "missing"))):
        with e2e.Session(program, env={name: value}) as s:
            status = s.wait_exit(10)
            text = s.output.decode("utf-8", "replace")
            e2e.check(status == 2, s, f"{name}={value}: status {status}")
            e2e.check(text.startswith(f"olma: {name}='{value}'"), s,
                      f"{name}={value}: the message names the setting: {text!r}")
            e2e.check(b"\x1b[" not in s.output, s,
                      f"{name}={value}: nothing was sent to the terminal: {text!r}")
            e2e.check(s.stty() == s.stty_before, s, f"{name}={value}: terminal modes kept")
    # --render from the command line: the sets the interactive drawing would draw, as files.
    e2e.write_sets(folder, 201, 203)
    out = folder / "pictures"
    out.mkdir()
    done = run_plain(program, "--render", "--begin", "201", "--end", "203", "--out", str(out))
    e2e.check(done.returncode == 0, None, f"--render: status {done.returncode}: {done.stderr}")
    made = sorted(p.name for p in out.iterdir())
    e2e.check(made == ["d505_201.png", "d505_202.png", "d505_203.png"], None, f"--render: {made}")
    # The sixel picture is the image as a sixel terminal is sent it: `cat` shows it there.
    sixels = folder / "sixels"
    sixels.mkdir()
    done = run_plain(program, "--render", "--begin", "201", "--end", "201", "--out", str(sixels),
                     "--format", "sixel", "--jobs", "1")
    six = (sixels / "d505_201.six").read_bytes() if done.returncode == 0 else b""
    e2e.check(six.startswith(b"\x1bP0;1;0q\"1;1;640;480#0;2;0;0;0") and six.endswith(b"\x1b\\"),
              None, f"--format sixel: {done.returncode} {done.stderr!r} {six[:40]!r}")
    e2e.check("timings" not in done.stderr, None, f"timings unasked: {done.stderr!r}")
    # OLMA_TIMINGS=1: one line of phases, each a number of milliseconds.
    done = run_plain(program, "--render", "--begin", "201", "--end", "201", "--out", str(sixels),
                     "--format", "sixel", env={"OLMA_TIMINGS": "1"})
    line = done.stderr.splitlines()[-1] if done.stderr else ""
    phases = dict(item.split("=") for item in line.split(": ")[-1].split()) if "=" in line else {}
    e2e.check(done.returncode == 0 and line.startswith("olma: timings (ms): ") and
              sorted(phases) == sorted(["before", "set-up", "first-pass", "second-pass",
                                        "encode", "write"]) and
              all(float(v) >= 0 for v in phases.values()), None, f"OLMA_TIMINGS: {line!r}")
    done = run_plain(program, "--check", "--begin", "201", "--end", "203")
    e2e.check(done.returncode == 0 and done.stdout.strip().endswith("all would draw"), None,
              f"--check on good sets: {done.returncode} {done.stdout!r} {done.stderr!r}")
    (folder / "d505_202.2").write_bytes(b"not a field\r\n")
    done = run_plain(program, "--check", "--begin", "201", "--end", "203")
    e2e.check(done.returncode == 1 and "d505_202.2:2:1: " in done.stdout.splitlines()[0], None,
              f"--check names the bad file: {done.returncode} {done.stdout!r}")
    done = run_plain(program, "--render", "--begin", "201", "--end", "203", "--out", str(out),
                     "--format", "svg")
    e2e.check(done.returncode == 1 and "d505_202: Data files are incorrect !" in done.stderr,
              None, f"--render with a bad set: {done.returncode} {done.stderr!r}")
    print("--help, --version, wrong command lines, bad settings, --check and --render behave")


if __name__ == "__main__":
    e2e.run(main)
