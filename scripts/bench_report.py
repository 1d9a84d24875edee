#!/usr/bin/python3
"""Runs OLMA's benchmarks and measurements and prints them as one table.

Usage: bench_report.py BUILD_DIR [--only GROUP,...] [--keep DIR]

Every row is one figure: what both sides did, OLMA's value, its peer's, their ratio, the target
and whether it is met, and the number of the command under the table that reproduces it. The
groups (--only picks some): writer (bytes), reader (scan against std::from_chars and
fast_float), drawing (the kernel per set), kernel (the drawing kernel against a minimal
floating-horizon renderer on the same numbers), frames (bytes of the pictures sent while sets
are drawn, in memory and by the real program on a pty), memory (/usr/bin/time -v of whole processes),
batch (--render on every core against one, in the benchmark process), jobs (whole processes
olma --render --jobs 8 against --jobs 1 over 100 sets of 200 x 200 and of 1000 x 1000),
startup (the real program on a pty), idle
(processor use while waiting), gnuplot (its hidden-line surface against olma --render, whole
processes on the same numbers' text), svg (peak memory of an SVG picture against a PNG) and
floor (olma --render --format sixel against the one-pass pipeline olma_floor_pipeline, whole
processes pinned to one idle core, at 50 to 3000 nodes).
--keep DIR writes the data sets and pictures into DIR and keeps them, so that the printed
commands can be run as they stand. Runs with Debian's python3 and python3-pyte (the end-to-end
helpers answer the terminal queries the program sends at start-up, as a real terminal does).
"""

import argparse
import json
import math
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import textwrap
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e  # noqa: E402

STARTUP_RUNS = 7
IDLE_SECONDS = 2.0
PROCESS_RUNS = 7  # timed runs of each side of a whole-process comparison, interleaved
START_RUNS = 41  # of processes that only start and end, a millisecond each
JOBS = 8  # the parallel runs' jobs
JOBS_SETS = 100
JOBS_SIZES = ((200, PROCESS_RUNS), (1000, 3))  # nodes a side, timed runs of each side
GRID = 200  # nodes per side of the grid gnuplot draws, as in the drawing benchmark
FLOOR_SIZES = (50, 200, 1000, 3000)
PEAK_NODES = 1000


def progress(text):
    print(text, file=sys.stderr, flush=True)


# -- Google Benchmark ---------------------------------------------------------------------------

# The programs whose times are in the table run BENCH_REPETITIONS times and give their medians;
# all but the one that measures every core run on the timing core.
BENCH_REPETITIONS = 5
REPEATED = {"bench_data_files", "bench_drawing", "bench_render", "bench_kernel_floor"}
EVERY_CORE = {"bench_render"}


def bench_arguments(name):
    if name not in REPEATED:
        return []
    return [f"--benchmark_repetitions={BENCH_REPETITIONS}",
            "--benchmark_report_aggregates_only=true"]


def run_benchmarks(build_dir, out_dir, core):
    """Runs every benchmark program; returns the benchmarks of all of them by name (the median
    of the repetitions where there are some)."""
    results = {}
    context = None
    for program in sorted((build_dir / "bench").glob("bench_*")):
        if not (program.is_file() and os.access(program, os.X_OK)):
            continue
        out = out_dir / (program.name + ".json")
        progress(f"running {program.name} ...")
        command = [str(program), f"--benchmark_out={out}", "--benchmark_out_format=json"]
        command += bench_arguments(program.name)
        pinned = os.sched_getaffinity(0) if program.name in EVERY_CORE else {core}
        r = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           preexec_fn=lambda cores=pinned: os.sched_setaffinity(0, cores))
        if r.returncode != 0:
            progress(r.stderr)
            raise SystemExit(f"{program.name} failed with status {r.returncode}")
        data = json.loads(out.read_text())
        context = context or data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                results.setdefault(b["name"], b)
            elif b.get("aggregate_name") == "median":
                results[b["run_name"]] = b
    return results, context or {}


def milliseconds(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def find(results, name):
    """The benchmark of this name; options such as /min_time:2.000 may follow it."""
    b = results.get(name)
    if b is None:
        b = next((v for k, v in results.items() if k.startswith(name + "/min_time:")), None)
    if b is None or b.get("error_occurred"):
        return None
    return b


# -- the program in a pseudo-terminal -------------------------------------------------------------

class TimedSession(e2e.Session):
    """A session that starts the program without running stty first, so the clock taken just
    before it counts little more than starting the program."""

    def stty(self):
        return ""


def about_visible(s):
    return any("Version  1.0" in line for line in s.screen.display)


def desktop_visible(s):
    return any("\u2591" in line for line in s.screen.display)


def startup_times(program, cwd):
    """Median seconds from starting the program to its first frame (the desktop drawn) and to
    the About box over it, and the bytes the real program wrote to the pty until the About box
    stood still (set-up, queries, desktop, About box)."""
    first, about, written = [], [], []
    for _ in range(STARTUP_RUNS):
        start = time.monotonic()
        with TimedSession(program, cwd=cwd) as s:
            s.wait_for(desktop_visible, 10, "the first frame")
            first.append(time.monotonic() - start)
            s.wait_for(about_visible, 10, "the About box")
            about.append(time.monotonic() - start)
            s.pump(0.3)
            written.append(len(s.output))
            s.send(e2e.alt("x"))
            s.wait_exit(5)
    return statistics.median(first), statistics.median(about), statistics.median(written)


def schedstat_seconds(pid):
    """Time the process ran on a processor, in nanoseconds from /proc/PID/schedstat."""
    try:
        with open(f"/proc/{pid}/schedstat") as stat:
            return int(stat.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return None


def idle_percent(s):
    """Per cent of one core the program used while its output was read for IDLE_SECONDS: from
    utime + stime (clock ticks), and from the scheduler's nanosecond count where there is one."""
    before = schedstat_seconds(s.pid())
    ticks = s.cpu_seconds(IDLE_SECONDS)
    after = schedstat_seconds(s.pid())
    fine = None if before is None or after is None else (after - before) / IDLE_SECONDS * 100
    return ticks / IDLE_SECONDS * 100, fine


def idle_cpu(program, cwd):
    """Processor use while waiting in the menu bar and in the information box (whose clock
    runs)."""
    with TimedSession(program, cwd=cwd) as s:
        s.wait_for(about_visible, 10, "the About box")
        s.send("ESC")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), 5, "the menu bar")
        s.pump(0.3)
        bar = idle_percent(s)
        s.send(e2e.alt("s"))
        s.wait_for_text("Get info")
        s.send("g")
        s.wait_for_text("Current time:")
        s.pump(0.3)
        info = idle_percent(s)
        s.send("ESC")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), 5, "the menu bar again")
        s.send(e2e.alt("x"))
        s.wait_exit(5)
    return bar, info




# -- whole processes, pinned ----------------------------------------------------------------------

def core_loads(seconds=0.5):
    """The share of each core this process may use that was busy over `seconds`, from
    /proc/stat."""
    def snapshot():
        cores = {}
        with open("/proc/stat") as stat:
            for line in stat:
                name, *fields = line.split()
                if name.startswith("cpu") and name != "cpu":
                    ticks = [int(x) for x in fields]
                    cores[int(name[3:])] = (sum(ticks), ticks[3] + ticks[4])
        return cores
    before = snapshot()
    time.sleep(seconds)
    after = snapshot()
    loads = {}
    for core in os.sched_getaffinity(0):
        if core in before and core in after:
            total = after[core][0] - before[core][0]
            idle = after[core][1] - before[core][1]
            loads[core] = 1 - idle / total if total > 0 else 1.0
    return loads


def timing_core():
    """The core whole processes are timed on: OLMA_BENCH_CORE when set, else the idlest core
    this process may use at the start of the run (core 0, which takes most interrupts, last)."""
    allowed = sorted(os.sched_getaffinity(0))
    if "OLMA_BENCH_CORE" in os.environ:
        wanted = int(os.environ["OLMA_BENCH_CORE"])
        return wanted if wanted in allowed else allowed[-1]
    loads = core_loads()
    return min(allowed, key=lambda c: (loads.get(c, 1.0) + (0.05 if c == 0 else 0), c))


def idle_cores(count):
    """The `count` least busy cores this process may use (core 0 last), in order; None when it
    may use fewer."""
    allowed = sorted(os.sched_getaffinity(0))
    if len(allowed) < count:
        return None
    loads = core_loads()
    ranked = sorted(allowed, key=lambda c: (loads.get(c, 1.0) + (0.05 if c == 0 else 0), c))
    return sorted(ranked[:count])


class Pinned:
    """This process (and so every child it starts) on one core, or a set of cores, while
    inside, as `taskset -c` would put the children, without timing taskset's own start."""

    def __init__(self, cores):
        self.cores = {cores} if isinstance(cores, int) else set(cores)

    def __enter__(self):
        self.before = os.sched_getaffinity(0)
        os.sched_setaffinity(0, self.cores)
        return self

    def __exit__(self, *exc):
        os.sched_setaffinity(0, self.before)


def run_timed(command, env, err_path):
    """Seconds from starting the process to its end (posix_spawn and waitpid, nothing else in
    between), its exit status; standard error goes to err_path."""
    with open(os.devnull, "wb") as null, open(err_path, "wb") as err:
        actions = [(os.POSIX_SPAWN_DUP2, null.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)]
        start = time.perf_counter()
        pid = os.posix_spawn(command[0], command, env, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        seconds = time.perf_counter() - start
    return seconds, os.waitstatus_to_exitcode(status)


def run_together(commands, env):
    """Seconds from starting every process at once to the end of the last, and whether all
    ended with status 0."""
    with open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, null.fileno(), 1), (os.POSIX_SPAWN_DUP2, null.fileno(), 2)]
        start = time.perf_counter()
        pids = [os.posix_spawn(c[0], c, env, file_actions=actions) for c in commands]
        statuses = [os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]) for pid in pids]
        seconds = time.perf_counter() - start
    return seconds, all(status == 0 for status in statuses)


def compare_processes(sides, folder, runs=PROCESS_RUNS):
    """Times every side (name, command, env, check) `runs` times, interleaved, after one warm-up
    run of each (the files are then in the page cache for both); a side may name the exit
    status it must end with (0 when not). Returns per side the list of
    seconds and the standard error of every timed run; raises when a run fails its check."""
    times = {name: [] for name, *_ in sides}
    errors = {name: [] for name, *_ in sides}
    for attempt in range(runs + 1):
        for name, command, env, check, *expected in sides:
            err_path = folder / f"{name}.stderr"
            seconds, status = run_timed(command, env, err_path)
            err = err_path.read_text(errors="replace")
            if status != (expected[0] if expected else 0) or not check():
                raise SystemExit(f"{name} failed (status {status}): {' '.join(command)}\n{err}")
            if attempt > 0:
                times[name].append(seconds)
                errors[name].append(err)
    return times, errors


def shell_command(command, env=None, core=None):
    """The command as one would type it."""
    words = [f"{k}={v}" for k, v in (env or {}).items()]
    if core is not None:
        words += ["taskset", "-c", str(core)]
    return " ".join(words + [str(c) for c in command])


def is_sixel(path):
    if not path.exists():
        return False
    data = path.read_bytes()
    return data.startswith(b"\x1bP") and data.endswith(b"\x1b\\")


# -- data sets ------------------------------------------------------------------------------------

def wavy(i, j, n):
    return math.sin(6.0 * j / n) * math.cos(5.0 * i / n) + 0.3 * math.sin(40.0 * i / n)


def write_olma_set(folder, n):
    """The wavy surface as OLMA's data set 201 (steps and field files) in folder."""
    folder.mkdir(parents=True, exist_ok=True)
    steps = f"{n}\r\nsteps\r\n" + " ".join(["1"] * (n - 1) + ["0"]) + "\r\n"
    (folder / "d505_201.0").write_text(steps, newline="")
    (folder / "d505_201.1").write_text(steps, newline="")
    with open(folder / "d505_201.2", "w", newline="") as field:
        field.write("".join(f"title {k}\r\n" for k in range(1, 11)) + "values\r\n")
        for i in range(1, n + 1):
            field.write(" ".join(f"{wavy(i, j, n):.6E}" for j in range(1, n + 1)) + "\r\n\r\n")
    return folder


def write_gnuplot_matrix(olma_folder, path):
    """The rows of the field file, byte for byte the same numbers, as gnuplot's matrix data: its
    matrix reader ends the matrix at an empty line, so the header and the empty lines between
    the rows are left out."""
    with open(olma_folder / "d505_201.2", newline="") as field, open(path, "w") as out:
        for k, line in enumerate(field):
            if k >= 11 and line.strip():
                out.write(line.rstrip("\r\n") + "\n")


# -- the table ------------------------------------------------------------------------------------

class Report:
    """Rows of figures and the commands that reproduce them."""

    def __init__(self):
        self.rows = []
        self.commands = []

    def command(self, text):
        """The number of a command under the table."""
        if text not in self.commands:
            self.commands.append(text)
        return self.commands.index(text) + 1

    def add(self, measure, work, olma, peer="-", ratio="-", target="", met=None, command=None):
        verdict = "" if met is None else ("yes" if met else "NO")
        commands = [] if command is None else [command] if isinstance(command, str) else command
        reference = ",".join(f"[{self.command(c)}]" for c in commands)
        self.rows.append((measure, work, olma, peer, ratio, target, verdict, reference))

    def missing(self, measure, work, target="", why="not measured", command=None):
        self.add(measure, work, why, target=target, met=False if target else None,
                 command=command)

    def print(self):
        """One line of figures per row and, under it, what both sides did."""
        head = ("Measure", "OLMA", "Peer", "Ratio", "Target", "Met", "Cmd")
        cells = [(r[0],) + r[2:] for r in self.rows]
        widths = [max(len(c[k]) for c in cells + [head]) for k in range(len(head))]
        inner = sum(widths) + 3 * (len(widths) - 1)
        line = "+" + "+".join("-" * (w + 2) for w in widths) + "+"
        print(line)
        print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
        print(line)
        for r, c in zip(self.rows, cells):
            print("| " + " | ".join(x.ljust(w) for x, w in zip(c, widths)) + " |")
            for text in textwrap.wrap(r[1], inner - 4) if r[1] else []:
                print("|     " + text.ljust(inner - 4) + " |")
        print(line)
        print("Ratio: OLMA / peer, of times (x time: lower is better) or of speeds (x speed: "
              "higher is better).")
        print("Commands:")
        for k, c in enumerate(self.commands, 1):
            print(f"  [{k}] {c}")
        if any("$DIR" in c for c in self.commands):
            print("$DIR: the data sets and pictures; run the report with --keep DIR to keep them "
                  "there, the same data file text as above.")


def time_ratio(olma, peer):
    return f"{olma / peer:.2f} x time"


class Context:
    def __init__(self, build_dir, folder, keep):
        self.build_dir = build_dir
        self.program = build_dir / "olma"
        self.floor = build_dir / "bench" / "olma_floor_pipeline"
        self.folder = folder
        self.keep = keep
        self.results = {}
        self.context = {}
        self.core = timing_core()

    def place(self, path):
        """A path for a printed command: as it is when kept, else under $DIR."""
        return str(path) if self.keep else str(path).replace(str(self.folder), "$DIR")

    def bench_command(self, program, name):
        pin = "" if program in EVERY_CORE else f"taskset -c {self.core} "
        return " ".join([f"{pin}{self.build_dir / 'bench' / program}",
                         f"--benchmark_filter='^{name}'"] + bench_arguments(program))


# -- the row groups -------------------------------------------------------------------------------

def writer_rows(ctx, t):
    # The writer alone, on the program's own screens (16 colours, screen at the terminal's
    # corner); what the real program sends on a pty is the start-up group's row.
    for name, measure, budget in (
            ("BM_StartUpFirstPaint", "writer: first paint of the start-up screen", 6656),
            ("BM_PullDownHighlightMove", "writer: pull-down highlight move", 150)):
        b = find(ctx.results, name)
        work = "the terminal writer alone, in memory (no set-up, no queries)"
        command = ctx.bench_command("bench_writer", name)
        if b:
            t.add(measure, work, f"{b['bytes']:.0f} bytes", target=f"<= {budget} bytes",
                  met=b["bytes"] <= budget, command=command)
        else:
            t.missing(measure, work, f"<= {budget} bytes", command=command)
    for name, measure in (("FirstPaint/colours16", "writer: first paint, desktop only"),
                          ("MoveHighlight/colours16", "writer: 20 cells of one row")):
        b = find(ctx.results, name)
        if b:
            t.add(measure, "the terminal writer alone, in memory", f"{b['bytes']:.0f} bytes",
                  command=ctx.bench_command("bench_writer", name))


READER_FORMS = ("%.6E", "%.17g", "long mantissa", "exponent near 300", "D exponent", "subnormal")


def reader_rows(ctx, t):
    for form, label in enumerate(READER_FORMS):
        name = f"BM_ScanVersusFromChars/form:{form}"
        b = find(ctx.results, name)
        command = ctx.bench_command("bench_data_files", name + "/")
        work = (f"OLMA: the data-file reader on a 1000 x 1000 field file of {label} numbers, "
                "each value stored in an array (reading the file through its buffer, the end "
                "test before every item and the separator rules included)")
        peer = ("; peer: a loop written for the job, fast_float::from_chars over the same "
                "numbers already in memory, blanks and line ends skipped, each value stored in "
                "an array" + (" (E for D, which it does not know)" if label == "D exponent"
                              else "") + "; every side's values compared bit for bit")
        if not b:
            t.missing(f"reader {label}: scan / fast_float", work + peer, ">= 1.0",
                      command=command)
            continue
        t.add(f"reader {label}: scan / fast_float", work + peer,
              f"{b['scan_MBps']:.0f} MB/s", f"{b['fast_float_MBps']:.0f} MB/s",
              f"{b['scan_vs_fast_float']:.2f} x speed", ">= 1.0",
              b["scan_vs_fast_float"] >= 1.0, command)
        t.add(f"reader {label}: conversion alone / fast_float",
              f"OLMA: the reader's conversion alone on the same bytes in memory{peer}",
              f"{b['conversion_alone_MBps']:.0f} MB/s", f"{b['fast_float_MBps']:.0f} MB/s",
              f"{b['conversion_alone_MBps'] / b['fast_float_MBps']:.2f} x speed",
              command=command)
        t.add(f"reader {label}: scan / std::from_chars",
              work + "; peer: std::from_chars over the same numbers in memory",
              f"{b['scan_MBps']:.0f} MB/s", f"{b['from_chars_MBps']:.0f} MB/s",
              f"{b['scan_vs_from_chars']:.2f} x speed", command=command)


def drawing_rows(ctx, t):
    for n in (50, 200, 1000):
        plain = find(ctx.results, f"BM_DrawOneSet/nodes:{n}/framed:0")
        framed = find(ctx.results, f"BM_DrawOneSet/nodes:{n}/framed:1")
        measure = f"drawing one {n} x {n} set (full screen / framed)"
        work = "the drawing in memory, the set already read (no peer here)"
        target = "< 50 ms" if n == 1000 else ""
        command = ctx.bench_command("bench_drawing", f"BM_DrawOneSet/nodes:{n}/")
        if not (plain and framed):
            t.missing(measure, work, target, command=command)
            continue
        a, f = milliseconds(plain), milliseconds(framed)
        t.add(measure, work, f"{a:.2f} ms / {f:.2f} ms", target=target,
              met=max(a, f) < 50 if n == 1000 else None, command=command)


def kernel_rows(ctx, t):
    """The drawing kernel against the minimal floating-horizon renderer on the same numbers."""
    for n in FLOOR_SIZES:
        name = f"BM_KernelVersusFloor/nodes:{n}"
        b = find(ctx.results, name)
        measure = f"drawing kernel, one {n} x {n} set / minimal horizon renderer"
        work = ("scale, project and draw the set already in memory into the 640 x 480 "
                "framebuffer, full screen; peer: bench/floor/minimal_horizon.h on the same "
                "numbers, in the same run")
        target = "<= 1.3" if n == 1000 else ""
        command = ctx.bench_command("bench_kernel_floor", name + "$")
        if not b:
            t.missing(measure, work, target, command=command)
            continue
        t.add(measure, work, f"{b['olma_ms']:.2f} ms", f"{b['floor_ms']:.2f} ms",
              f"{b['ratio']:.2f} x time", target, b["ratio"] <= 1.3 if n == 1000 else None,
              command)


class PixelSession(e2e.Session):
    """A pseudo-terminal that also tells its size in pixels, 8 x 16 to a cell, as terminals
    with pictures do."""

    def _set_size(self, columns, rows):
        import fcntl
        import struct
        import termios
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, columns * 8, rows * 16))


def sample_drawing_bytes(ctx, session, env):
    """Bytes the real program writes on a pty while it draws the sample algorithm's 11 sets
    (201 to 211, framed, mode 12), from the key that starts the drawing until it is quiet."""
    folder = e2e.prepare_program(ctx.build_dir)
    (folder / "d505.wrk").write_bytes(b"201\r\n211\r\n")
    subprocess.run([str(folder / "d505_000.exe")], cwd=folder, capture_output=True, check=True)
    with session(folder / "olma", env=env) as s:
        s.close_about()
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("d")
        s.wait_for_text("Will you set window", 30)
        s.send("y")
        s.wait_for_text("Choose type of display")
        s.send("ENTER")
        s.wait_for_text("Press any key to draw lines")
        start = len(s.output)
        s.send("x")
        last, quiet = len(s.output), 0
        while quiet < 3:
            s.pump(0.5)
            quiet = quiet + 1 if len(s.output) == last else 0
            last = len(s.output)
        return len(s.output) - start


def frames_rows(ctx, t):
    b = find(ctx.results, "BM_Frames_ElevenSets")
    command = ctx.bench_command("bench_frames", "BM_Frames_ElevenSets")
    work = ("the frames of 11 drawn sets (status strip and progress bar updates included) as the "
            "terminal graphics send them, in memory; peer: every changed frame sent whole")
    if b:
        for method in ("sixel", "kitty"):
            mine, whole = b[f"{method}_bytes"], b[f"whole_{method}_bytes"]
            t.add(f"frames: {method}, only the changed cell rows / whole frames", work,
                  f"{mine / 1e3:.1f} KB", f"{whole / 1e3:.1f} KB", f"{mine / whole:.2f} x bytes",
                  command=command)
        t.add("frames: symbol art, only the changed cells", work.split("; peer")[0],
              f"{b['symbols_bytes'] / 1e3:.1f} KB", command=command)
        t.add("frames: encoding time of those frames (sixel, kitty, symbol art)",
              work.split("; peer")[0], f"{b['encode_ms']:.1f} ms", command=command)
    else:
        t.missing("frames: bytes of 11 drawn sets", work, command=command)
    progress("counting the sixel bytes of the sample's 11-set drawing on a pty ...")
    report = f"/usr/bin/python3 scripts/bench_report.py {ctx.build_dir} --only frames"
    for session, told in ((e2e.Session, "the terminal tells no pixel size: changed frames whole"),
                          (PixelSession, "the terminal tells 8 x 16 pixels a cell: changed rows "
                                         "only")):
        try:
            n = sample_drawing_bytes(ctx, session, {"OLMA_GRAPHICS": "sixel"})
        except (e2e.E2EFailure, subprocess.CalledProcessError) as failure:
            t.missing("frames: the sample's 11-set drawing, sixel bytes on a pty", told,
                      "<= 300 KB", why=str(failure).splitlines()[0], command=report)
            continue
        t.add("frames: the sample's 11-set drawing, sixel bytes on a pty",
              "the real program on a pty, sets 201-211 of algorithm 0, framed, mode 12, from "
              f"the key that starts the drawing until it is quiet; {told}", f"{n / 1e3:.0f} KB",
              target="<= 300 KB", met=n <= 300e3, command=report)


def peak_of(command, env):
    """Peak resident memory in MB of a whole process, as /usr/bin/time -v reports it."""
    done = subprocess.run(["/usr/bin/time", "-v", *command], env=env, capture_output=True,
                          text=True)
    if done.returncode != 0:
        return None
    for line in done.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1]) / 1024
    return None


def memory_rows(ctx, t):
    peak = [find(ctx.results, f"BM_DrawOneSet/nodes:1000/framed:{k}") for k in (0, 1)]
    if all(peak):
        t.add("peak resident memory of the drawing benchmark, 1000 x 1000",
              "the benchmark process, with its own copy of the field",
              f"{max(p['peak_resident_MB'] for p in peak):.1f} MB",
              command=ctx.bench_command("bench_drawing", "BM_DrawOneSet/nodes:1000/"))
    measure = f"peak resident memory, one {PEAK_NODES} x {PEAK_NODES} set to sixel"
    work = ("whole processes: OLMA reads and converts each file once, keeping the values and "
            "their range, draws, writes the sixel file; peer: olma_floor_pipeline, one pass "
            "over each file")
    if not shutil.which("/usr/bin/time"):
        t.missing(measure, work, "< 64 MB", "no /usr/bin/time")
        return
    home = write_olma_set(ctx.folder / f"peak-{PEAK_NODES}", PEAK_NODES)
    out = home / "pictures"
    out.mkdir(exist_ok=True)
    env = {"OLMA_HOME": str(home)}
    olma = [str(ctx.program), "--render", "--format", "sixel", "--jobs", "1", "--begin", "201",
            "--end", "201", "--out", str(out)]
    floor = [str(ctx.floor), str(home), "201", str(out / "floor.six")]
    a = peak_of(olma, dict(os.environ, **env))
    b = peak_of(floor, dict(os.environ)) if ctx.floor.exists() else None
    command = [shell_command(["/usr/bin/time", "-v"] + [ctx.place(c) for c in olma],
                             {k: ctx.place(v) for k, v in env.items()}),
               shell_command(["/usr/bin/time", "-v"] + [ctx.place(c) for c in floor])]
    if a is None:
        t.missing(measure, work, "< 64 MB", command=command)
        return
    t.add(measure, work, f"{a:.1f} MB", f"{b:.1f} MB" if b else "not measured",
          f"{a / b:.2f} x memory" if b else "-", "< 64 MB", a < 64, command)


SVG_PEAK_SIZES = (1000, 3000)


def svg_peak_rows(ctx, t):
    """Peak memory of an SVG picture against a PNG of the same set, whole processes."""
    for n in SVG_PEAK_SIZES:
        measure = f"peak resident memory, one {n} x {n} set to SVG / to PNG"
        work = ("whole processes, olma --render --format svg against --format png on the same "
                "set: read, draw (SVG: recording its lines), write the picture")
        if not shutil.which("/usr/bin/time"):
            t.missing(measure, work, "<= 2.0", "no /usr/bin/time")
            continue
        progress(f"peak memory of SVG and PNG, {n} x {n} ...")
        home = write_olma_set(ctx.folder / f"svg-peak-{n}", n)
        out = home / "pictures"
        out.mkdir(exist_ok=True)
        env = {"OLMA_HOME": str(home)}
        peaks = {}
        commands = []
        for fmt in ("svg", "png"):
            olma = [str(ctx.program), "--render", "--format", fmt, "--jobs", "1", "--begin",
                    "201", "--end", "201", "--out", str(out)]
            peaks[fmt] = peak_of(olma, dict(os.environ, **env))
            commands.append(shell_command(["/usr/bin/time", "-v"] + [ctx.place(c) for c in olma],
                                          {k: ctx.place(v) for k, v in env.items()}))
        shutil.rmtree(home, ignore_errors=True)
        if peaks["svg"] is None or peaks["png"] is None:
            t.missing(measure, work, "<= 2.0", command=commands)
            continue
        ratio = peaks["svg"] / peaks["png"]
        t.add(measure, work, f"{peaks['svg']:.1f} MB", f"{peaks['png']:.1f} MB",
              f"{ratio:.2f} x memory", "<= 2.0", ratio <= 2.0, commands)


def batch_rows(ctx, t):
    render = {}
    for jobs in (0, 1):
        prefix = f"BM_RenderSets/jobs:{jobs}/"
        render[jobs] = next((v for k, v in ctx.results.items()
                             if k.startswith(prefix) and not v.get("error_occurred")), None)
    command = ctx.bench_command("bench_render", "BM_RenderSets")
    if not all(render.values()):
        t.missing("pictures in batch (--render), all cores / one", "1000 sets of 200 x 200",
                  command=command)
        return
    every, one = render[0], render[1]
    t.add(f"pictures in batch (--render), all {every['threads']:.0f} cores; peer: one core",
          f"{every['sets']:.0f} sets of {every['nodes']:.0f} x {every['nodes']:.0f} to PNG, "
          "in the benchmark process", f"{milliseconds(every) / 1e3:.2f} s",
          f"{milliseconds(one) / 1e3:.2f} s",
          f"{milliseconds(one) / milliseconds(every):.1f} x speed", command=command)


def write_many_sets(folder, n, count):
    """`count` sets from 201 on of the wavy n x n surface in folder: the first written, the
    others hard links to its files (the same bytes, which tmpfs then holds once)."""
    write_olma_set(folder, n)
    for k in range(1, count):
        for extension in (0, 1, 2):
            os.link(folder / f"d505_201.{extension}", folder / f"d505_{201 + k}.{extension}")
    return folder


KEPT_VALUES_BUDGET = 256 << 20  # what --render keeps of the values its first pass read


def budget_note(n):
    """What the ceiling row does differently when one run cannot keep every set's values."""
    kept = KEPT_VALUES_BUDGET // (n * n * 8)
    if kept >= JOBS_SETS:
        return ""
    return (f"; not the same work: one run over the {JOBS_SETS} sets keeps the values of {kept} "
            f"and reads the others again, while each share keeps all of its own")


def jobs_rows(ctx, t):
    """olma --render --jobs 8 against --jobs 1, whole processes on the same eight idle cores,
    over 100 sets: the efficiency is one job's time over eight times the eight jobs' time."""
    cores = idle_cores(JOBS)
    for n, runs in JOBS_SIZES:
        measure = f"--jobs {JOBS} / --jobs 1, {JOBS_SETS} sets of {n} x {n} to PNG: efficiency"
        if cores is None:
            t.missing(measure, "", ">= 85 %", f"fewer than {JOBS} cores to run on")
            continue
        progress(f"timing olma --render --jobs {JOBS} and --jobs 1 on {JOBS_SETS} sets of "
                 f"{n} x {n} ...")
        home = write_many_sets(ctx.folder / f"jobs-{n}", n, JOBS_SETS)
        out = home / "pictures"
        out.mkdir(exist_ok=True)
        env = {"OLMA_HOME": str(home)}
        last = out / f"d505_{200 + JOBS_SETS}.png"

        def command(jobs):
            return [str(ctx.program), "--render", "--jobs", str(jobs), "--begin", "201", "--end",
                    str(200 + JOBS_SETS), "--mode", "12", "--out", str(out)]

        # The machine's own ceiling, with nothing shared between the workers: eight separate
        # --jobs 1 processes started together, each checking and drawing its own eighth of the
        # range (scaled by that eighth: the same work as an eighth of the one job).
        share = JOBS_SETS // JOBS

        def shares():
            return [[str(ctx.program), "--render", "--jobs", "1", "--begin",
                     str(201 + k * share), "--end",
                     str(200 + JOBS_SETS if k == JOBS - 1 else 200 + (k + 1) * share),
                     "--mode", "12", "--out", str(out)] for k in range(JOBS)]

        with Pinned(cores):
            times, _ = compare_processes(
                [("one", command(1), dict(os.environ, **env), last.exists),
                 ("jobs", command(JOBS), dict(os.environ, **env), last.exists)], home, runs)
            apart = []
            for attempt in range(runs + 1):
                seconds, ok = run_together(shares(), dict(os.environ, **env))
                if not ok:
                    raise SystemExit("a share of the range failed: " + " ".join(shares()[0]))
                if attempt > 0:
                    apart.append(seconds)
        shutil.rmtree(home, ignore_errors=True)
        one, many = statistics.median(times["one"]), statistics.median(times["jobs"])
        separate = statistics.median(apart)
        efficiency = one / (JOBS * many)
        listed = ",".join(str(c) for c in cores)
        t.add(measure + f" (medians of {runs})",
              f"whole processes on cores {listed} (the idlest at the start), data and pictures "
              f"on tmpfs: olma --render --jobs {JOBS} against --jobs 1 over the same "
              f"{JOBS_SETS} sets, both passes, PNG files; efficiency: one job's time over "
              f"{JOBS} times that of {JOBS} jobs", f"{many:.2f} s", f"{one:.2f} s (one job)",
              f"{efficiency * 100:.0f} % ({one / many:.2f} x speed)", ">= 85 %",
              efficiency >= 0.85,
              [shell_command([ctx.place(c) for c in command(k)],
                             {k2: ctx.place(v) for k2, v in env.items()}, listed)
               for k in (JOBS, 1)])
        t.add(f"  the same cores' ceiling: {JOBS} separate --jobs 1 processes, one share each",
              f"whole processes started together on cores {listed}, each checking and drawing "
              f"its own eighth of the range (nothing shared between them), against the one job "
              f"above; the efficiency these cores themselves give {JOBS} workers"
              + budget_note(n), f"{separate:.2f} s", f"{one:.2f} s (one job)",
              f"{one / (JOBS * separate) * 100:.0f} % ({one / separate:.2f} x speed)")


def startup_rows(ctx, t):
    progress("timing the start-up in a pseudo-terminal ...")
    first_frame, about_box, written = startup_times(ctx.program, ctx.folder)
    command = f"/usr/bin/python3 scripts/bench_report.py {ctx.build_dir} --only startup"
    work = "the real program on a pty read by pyte, which answers its queries"
    t.add("bytes the real program writes until the About box stands", work + " (set-up, "
          "queries, desktop, box)", f"{written:.0f} bytes", command=command)
    t.add(f"start-up to the first frame (median of {STARTUP_RUNS})", work,
          f"{first_frame * 1e3:.0f} ms", command=command)
    t.add(f"start-up to the About box (median of {STARTUP_RUNS})", work,
          f"{about_box * 1e3:.0f} ms", command=command)


def idle_rows(ctx, t):
    progress("measuring processor use while idle ...")
    bar_cpu, info_cpu = idle_cpu(ctx.program, ctx.folder)
    command = f"/usr/bin/python3 scripts/bench_report.py {ctx.build_dir} --only idle"
    tick = 100 / os.sysconf("SC_CLK_TCK") / IDLE_SECONDS
    for measure, (value, fine) in (("processor while idle in the menu bar", bar_cpu),
                                   ("processor while idle in the information box", info_cpu)):
        text = f"{value:.1f} % of a core (1 tick = {tick:.1f} %)"
        if fine is not None:
            text += f", scheduler {fine:.3f} %"
        t.add(measure, f"the real program on a pty for {IDLE_SECONDS:.0f} s", text,
              target="< 2 % (no busy wait)", met=value < 2, command=command)
    progress("measuring processor use of the window display while idle ...")
    try:
        window_cpu = window_e2e.idle_cpu(ctx.build_dir)
    except (rt.SkipCase, e2e.E2EFailure) as reason:
        window_cpu = str(reason)
    for i, where in enumerate(("menu bar", "information box")):
        measure = f"window display: processor while idle in the {where}"
        if isinstance(window_cpu, str):
            t.missing(measure, window_cpu, "< 1 %", command=command)
        else:
            t.add(measure, "the real program in its window under Xvfb",
                  f"{window_cpu[i]:.1f} % of a core", target="< 1 %", met=window_cpu[i] < 1,
                  command=command)


def gnuplot_terminal(gnuplot):
    for terminal in ("pngcairo", "png"):
        r = subprocess.run([gnuplot, "-e", f"set terminal {terminal}"], capture_output=True)
        if r.returncode == 0 and not r.stderr.strip():
            return terminal
    return None


def gnuplot_rows(ctx, t):
    """gnuplot's hidden-line surface against olma --render: whole processes, pinned to the same
    core, on the same numbers' text, each making a 640 x 480 PNG file."""
    measure = f"olma --render to PNG; peer: gnuplot hidden3d, {GRID} x {GRID}"
    gnuplot = shutil.which("gnuplot")
    terminal = gnuplot and gnuplot_terminal(gnuplot)
    if not terminal:
        t.missing(measure, "", why="gnuplot not installed" if not gnuplot else "no PNG terminal")
        return
    progress("timing gnuplot and olma --render on the same surface ...")
    home = write_olma_set(ctx.folder / f"gnuplot-{GRID}", GRID)
    write_gnuplot_matrix(home, home / "matrix.dat")
    picture = home / "surface.png"
    (home / "surface.gp").write_text(
        f"set terminal {terminal} size 640,480\n"
        f"set output '{picture}'\n"
        "set hidden3d\n"
        "unset key\n"
        f"splot '{home / 'matrix.dat'}' matrix with lines\n")
    out = home / "pictures"
    out.mkdir(exist_ok=True)
    olma = [str(ctx.program), "--render", "--begin", "201", "--end", "201", "--mode", "12",
            "--jobs", "1", "--out", str(out)]
    env = dict(os.environ, OLMA_HOME=str(home))
    peer = [gnuplot, str(home / "surface.gp")]
    with Pinned(ctx.core):
        times, _ = compare_processes(
            [("olma", olma, env, lambda: (out / "d505_201.png").exists()),
             ("gnuplot", peer, dict(os.environ),
              lambda: picture.exists() and picture.stat().st_size > 0)], home)
    a, b = statistics.median(times["olma"]), statistics.median(times["gnuplot"])
    t.add(measure + f" (medians of {PROCESS_RUNS})",
          f"whole processes on core {ctx.core}: the field's rows as text (the same numbers' "
          f"text; gnuplot's matrix without the header and empty lines), hidden lines, a "
          f"640 x 480 PNG file ({terminal})", f"{a * 1e3:.0f} ms", f"{b * 1e3:.0f} ms",
          f"{a / b:.3f} x time (gnuplot {b / a:.0f} x as long)",
          command=[shell_command([ctx.place(c) for c in olma], {"OLMA_HOME": ctx.place(home)},
                                 ctx.core),
                   shell_command([ctx.place(c) for c in peer], core=ctx.core)])


def floor_rows(ctx, t):
    """olma --render --format sixel against the minimal pipeline, whole processes pinned to one
    core, on the same data files; and where OLMA's time went."""
    if not ctx.floor.exists():
        t.missing("olma --render --format sixel / minimal pipeline", "",
                  why=f"{ctx.floor} is not built")
        return
    progress("timing the start and end of both processes alone ...")
    version = [str(ctx.program), "--help"]
    usage = [str(ctx.floor)]
    with Pinned(ctx.core):
        times, _ = compare_processes([("olma", version, dict(os.environ), lambda: True),
                                      ("floor", usage, dict(os.environ), lambda: True, 2)],
                                     ctx.folder, START_RUNS)
    a, b = statistics.median(times["olma"]), statistics.median(times["floor"])
    start_only = b
    t.add(f"a process that only starts and ends (medians of {START_RUNS})",
          f"whole processes on core {ctx.core}: olma --help (its shared libraries loaded, its "
          "usage printed) against olma_floor_pipeline without arguments (built by the same "
          "compiler with the same libstdc++; its usage line)", f"{a * 1e3:.2f} ms",
          f"{b * 1e3:.2f} ms", time_ratio(a, b),
          command=[shell_command([ctx.place(c) for c in version], core=ctx.core),
                   shell_command([ctx.place(c) for c in usage], core=ctx.core)])
    for n in FLOOR_SIZES:
        progress(f"timing olma --render --format sixel and the minimal pipeline, {n} x {n} ...")
        home = write_olma_set(ctx.folder / f"floor-{n}", n)
        out = home / "pictures"
        out.mkdir(exist_ok=True)
        olma_env = {"OLMA_HOME": str(home), "OLMA_TIMINGS": "1"}
        olma = [str(ctx.program), "--render", "--format", "sixel", "--jobs", "1", "--begin",
                "201", "--end", "201", "--mode", "12", "--out", str(out)]
        floor = [str(ctx.floor), str(home), "201", str(out / "floor.six")]
        floor_env = {"OLMA_TIMINGS": "1"}
        with Pinned(ctx.core):
            times, errors = compare_processes(
                [("olma", olma, dict(os.environ, **olma_env),
                  lambda: is_sixel(out / "d505_201.six")),
                 ("floor", floor, dict(os.environ, **floor_env),
                  lambda: is_sixel(out / "floor.six"))],
                home)
        a, b = statistics.median(times["olma"]), statistics.median(times["floor"])
        target = {50: 1.5, 200: 1.3}.get(n, 1.1)
        t.add(f"one {n} x {n} set to sixel, whole process (medians of {PROCESS_RUNS})",
              f"whole processes on core {ctx.core}, data and picture on tmpfs: start, read "
              "d505_201.0, .1 and .2, draw the hidden-line surface at 640 x 480, write the "
              "sixel file. OLMA: its data-file reader, one pass over each file (the values "
              "kept with their range, within its memory budget, and drawn from), its drawing, "
              "16-colour sixel by the terminal's encoder; peer: "
              "olma_floor_pipeline, one pass (one read() of each file, fast_float into an "
              "array keeping the range, a floating-horizon renderer of its own, 2-colour "
              "run-length sixel)",
              f"{a * 1e3:.1f} ms", f"{b * 1e3:.1f} ms", time_ratio(a, b), f"<= {target}",
              a / b <= target,
              [shell_command([ctx.place(c) for c in olma],
                             {k: ctx.place(v) for k, v in olma_env.items()}, ctx.core),
               shell_command([ctx.place(c) for c in floor], floor_env, ctx.core)])
        if n == min(FLOOR_SIZES):
            fixed = statistics.median(fixed_cost(times["olma"], errors["olma"]))
            t.add(f"OLMA's fixed cost around the drawing, {n} x {n} / a process that only "
                  "starts and ends",
                  "OLMA: the whole --render run above less its drawing (first and second pass, "
                  "encoding, writing, as OLMA_TIMINGS=1 tells them): starting, loading its "
                  "libraries, setting up, ending; peer: olma_floor_pipeline without arguments, "
                  "as in the row above", f"{fixed * 1e3:.2f} ms", f"{start_only * 1e3:.2f} ms",
                  time_ratio(fixed, start_only), "<= 1.3", fixed / start_only <= 1.3,
                  [shell_command([ctx.place(c) for c in olma],
                                 {k: ctx.place(v) for k, v in olma_env.items()}, ctx.core),
                   shell_command([ctx.place(c) for c in usage], core=ctx.core)])
        t.add(f"  where the {n} x {n} time went",
              "OLMA: " + split_text(times["olma"], errors["olma"], "olma") + "; peer: " +
              split_text(times["floor"], errors["floor"], "floor") + " (medians in ms of "
              "OLMA_TIMINGS=1 of the same runs; start & exit: the whole time less the phases, "
              "i.e. starting the process, loading its libraries and ending it; OLMA's first "
              "pass reads and converts, its second draws from the kept values; the peer reads once (read), converts once (convert), "
              "then draws)", f"{a * 1e3:.1f} ms",
              f"{b * 1e3:.1f} ms", time_ratio(a, b))


def fixed_cost(times, errors):
    """Seconds of every OLMA run that were not its drawing: the whole time less the passes, the
    encoding and the writing OLMA_TIMINGS=1 made it print."""
    drawing = ("first-pass", "second-pass", "encode", "write")
    fixed = []
    for seconds, err in zip(times, errors):
        line = next((x for x in err.splitlines() if x.startswith("olma: timings (ms): ")), "")
        values = dict(item.split("=") for item in line.split(": ", 1)[-1].split() if "=" in item)
        fixed.append(seconds - sum(float(values.get(k, 0)) for k in drawing) / 1e3)
    return fixed


def split_text(times, errors, program):
    """The phases OLMA_TIMINGS=1 made the program print, as medians over the runs, and what is
    left of the whole time (starting the process, loading its libraries, ending it)."""
    phases = {}
    rest = []
    for seconds, err in zip(times, errors):
        line = next((x for x in err.splitlines() if x.startswith(f"{program}: timings (ms): ")),
                    "")
        values = dict(item.split("=") for item in line.split(": ", 1)[-1].split() if "=" in item)
        for k, v in values.items():
            phases.setdefault(k, []).append(float(v))
        rest.append(seconds * 1e3 - sum(float(v) for v in values.values()))
    if not phases:
        return "no timings printed"
    parts = [f"start & exit {statistics.median(rest):.1f}"]
    parts += [f"{k} {statistics.median(v):.1f}" for k, v in phases.items()]
    return ", ".join(parts)


# (name, what it needs from the Google Benchmark programs, the rows)
GROUPS = (
    ("writer", True, writer_rows),
    ("reader", True, reader_rows),
    ("drawing", True, drawing_rows),
    ("kernel", True, kernel_rows),
    ("frames", True, frames_rows),
    ("memory", True, memory_rows),
    ("svg", False, svg_peak_rows),
    ("batch", True, batch_rows),
    ("jobs", False, jobs_rows),
    ("startup", False, startup_rows),
    ("idle", False, idle_rows),
    ("gnuplot", False, gnuplot_rows),
    ("floor", False, floor_rows),
)


def main():
    parser = argparse.ArgumentParser(description="OLMA's benchmark report")
    parser.add_argument("build_dir", type=pathlib.Path)
    parser.add_argument("--only", default="",
                        help="comma-separated groups: " + ", ".join(g[0] for g in GROUPS))
    parser.add_argument("--keep", type=pathlib.Path,
                        help="a folder for the data sets and pictures, kept afterwards")
    args = parser.parse_args()
    build_dir = args.build_dir.resolve()
    if not (build_dir / "olma").exists():
        raise SystemExit(f"{build_dir / 'olma'} is not built")
    chosen = [g for g in GROUPS if not args.only or g[0] in args.only.split(",")]
    unknown = set(filter(None, args.only.split(","))) - {g[0] for g in GROUPS}
    if unknown:
        raise SystemExit(f"unknown groups: {', '.join(sorted(unknown))}")

    # Data sets and pictures of both sides in memory (tmpfs), so that neither side's figure is
    # a disk's time to create a file.
    shm = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    with tempfile.TemporaryDirectory(prefix="olma-bench-", dir=shm) as temp:
        folder = args.keep.resolve() if args.keep else pathlib.Path(temp)
        folder.mkdir(parents=True, exist_ok=True)
        ctx = Context(build_dir, folder, args.keep is not None)
        if any(needs for _, needs, _ in chosen):
            ctx.results, ctx.context = run_benchmarks(build_dir, pathlib.Path(temp), ctx.core)
        t = Report()
        for _, _, rows in chosen:
            rows(ctx, t)

    build_type = ""
    cache = build_dir / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            if line.startswith("CMAKE_BUILD_TYPE:"):
                build_type = line.split("=", 1)[1]
    # An empty build type is the project's default.
    print(f"OLMA benchmarks: {build_dir} ({build_type or 'RelWithDebInfo'} build), "
          f"{ctx.context.get('num_cpus', os.cpu_count())} CPUs, whole processes timed on core "
          f"{ctx.core}, load {', '.join(f'{x:.2f}' for x in os.getloadavg())}")
    t.print()


if __name__ == "__main__":
    main()
