#!/usr/bin/python3
"""Runs OLMA's benchmarks and measurements and prints them as one table.

Usage: bench_report.py BUILD_DIR

Collects the Google Benchmark JSON of every BUILD_DIR/bench/bench_* program (writer bytes, scan
throughput against std::from_chars, drawing time per set, peak memory, pictures in batch with
every core and with one) and measures the built
program itself in a pseudo-terminal (start-up time, processor use while idle). Where gnuplot is
installed it also times gnuplot's hidden-line surface of the same 200 x 200 grid as the drawing
benchmark. Runs with Debian's python3 and python3-pyte (the end-to-end helpers answer the
terminal queries the program sends at start-up, as a real terminal does).
"""

import json
import math
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import olma_e2e as e2e  # noqa: E402
import real_terminals as rt  # noqa: E402
import window_e2e  # noqa: E402

STARTUP_RUNS = 7
IDLE_SECONDS = 2.0
GNUPLOT_RUNS = 3
GRID = 200  # nodes per side of the grid gnuplot draws, as in the drawing benchmark


def progress(text):
    print(text, file=sys.stderr, flush=True)


# -- Google Benchmark ---------------------------------------------------------------------------

def run_benchmarks(build_dir, out_dir):
    """Runs every benchmark program; returns the benchmarks of all of them by name."""
    results = {}
    context = None
    for program in sorted((build_dir / "bench").glob("bench_*")):
        if not (program.is_file() and os.access(program, os.X_OK)):
            continue
        out = out_dir / (program.name + ".json")
        progress(f"running {program.name} ...")
        r = subprocess.run([str(program), f"--benchmark_out={out}", "--benchmark_out_format=json"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0:
            progress(r.stderr)
            raise SystemExit(f"{program.name} failed with status {r.returncode}")
        data = json.loads(out.read_text())
        context = context or data.get("context", {})
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                results[b["name"]] = b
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


def render_peak_mb(program, folder, n=1000):
    """Peak resident memory of a whole `olma --render` of one n x n set, as /usr/bin/time -v
    reports it (the program's own figure, without a benchmark's copy of the field)."""
    if not shutil.which("/usr/bin/time"):
        return None
    home = folder / "olma-home-peak"
    home.mkdir(exist_ok=True)
    steps = f"{n}\r\nsteps\r\n" + " ".join(["1"] * (n - 1) + ["0"]) + "\r\n"
    (home / "d505_201.0").write_text(steps, newline="")
    (home / "d505_201.1").write_text(steps, newline="")
    with open(home / "d505_201.2", "w", newline="") as field:
        field.write("".join(f"title {k}\r\n" for k in range(1, 11)) + "values\r\n")
        for i in range(1, n + 1):
            field.write(" ".join(f"{math.sin(6.0 * j / n) * math.cos(5.0 * i / n):.6E}"
                                 for j in range(1, n + 1)) + "\r\n\r\n")
    out = folder / "olma-out-peak"
    out.mkdir(exist_ok=True)
    done = subprocess.run(["/usr/bin/time", "-v", str(program), "--render", "--begin", "201",
                           "--end", "201", "--jobs", "1", "--out", str(out)],
                          env=dict(os.environ, OLMA_HOME=str(home)), capture_output=True,
                          text=True)
    for line in done.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1]) / 1024
    return None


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


# -- gnuplot --------------------------------------------------------------------------------------

def write_grid(path, n):
    """The wavy surface of the drawing benchmark, as gnuplot grid data (one block per row)."""
    with open(path, "w") as out:
        for i in range(1, n + 1):
            for j in range(1, n + 1):
                v = math.sin(6.0 * j / n) * math.cos(5.0 * i / n) + 0.3 * math.sin(40.0 * i / n)
                out.write(f"{j} {i} {v:.6f}\n")
            out.write("\n")


def gnuplot_terminal(gnuplot):
    for terminal in ("pngcairo", "png"):
        r = subprocess.run([gnuplot, "-e", f"set terminal {terminal}"], capture_output=True)
        if r.returncode == 0 and not r.stderr.strip():
            return terminal
    return None


def gnuplot_seconds(folder):
    """Median seconds of a whole gnuplot run drawing the hidden-line surface to a PNG, or None
    where gnuplot is not installed."""
    gnuplot = shutil.which("gnuplot")
    if not gnuplot:
        return None, "gnuplot not installed"
    terminal = gnuplot_terminal(gnuplot)
    if not terminal:
        return None, "gnuplot has no PNG terminal"
    write_grid(folder / "grid.dat", GRID)
    picture = folder / "surface.png"
    (folder / "surface.gp").write_text(
        f"set terminal {terminal} size 640,480\n"
        f"set output '{picture}'\n"
        "set hidden3d\n"
        "unset key\n"
        f"splot '{folder / 'grid.dat'}' with lines\n")
    times = []
    for _ in range(GNUPLOT_RUNS):
        picture.unlink(missing_ok=True)
        start = time.monotonic()
        subprocess.run([gnuplot, str(folder / "surface.gp")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        if not picture.exists() or picture.stat().st_size == 0:
            return None, "gnuplot wrote no picture"
    return statistics.median(times), terminal


def write_olma_set(folder, n):
    """The same surface as gnuplot's grid, as OLMA's data set 201 (steps and field files)."""
    steps = f"{n}\r\nsteps\r\n" + " ".join(["1"] * (n - 1) + ["0"]) + "\r\n"
    (folder / "d505_201.0").write_text(steps, newline="")
    (folder / "d505_201.1").write_text(steps, newline="")
    rows = []
    for i in range(1, n + 1):
        values = (math.sin(6.0 * j / n) * math.cos(5.0 * i / n) + 0.3 * math.sin(40.0 * i / n)
                  for j in range(1, n + 1))
        rows.append(" ".join(f"{v:.6E}" for v in values) + "\r\n\r\n")
    header = "".join(f"title {k}\r\n" for k in range(1, 11)) + "values\r\n"
    (folder / "d505_201.2").write_text(header + "".join(rows), newline="")


def olma_render_seconds(program, folder):
    """Median seconds of a whole `olma --render` process drawing that set to a 640 x 480 PNG on
    one thread: the same work as gnuplot's, from the data file's text to the picture file."""
    home = folder / "olma-home"
    home.mkdir(exist_ok=True)
    write_olma_set(home, GRID)
    out = folder / "olma-out"
    out.mkdir(exist_ok=True)
    env = dict(os.environ, OLMA_HOME=str(home))
    command = [str(program), "--render", "--begin", "201", "--end", "201", "--mode", "12",
               "--jobs", "1", "--out", str(out)]
    times = []
    for _ in range(GNUPLOT_RUNS):
        start = time.monotonic()
        done = subprocess.run(command, env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        times.append(time.monotonic() - start)
        if done.returncode != 0 or not (out / "d505_201.png").exists():
            return None
    return statistics.median(times)


# -- the table ------------------------------------------------------------------------------------

class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, value, target="", met=None):
        verdict = "" if met is None else ("yes" if met else "NO")
        self.rows.append((measure, value, target, verdict))

    def print(self):
        head = ("Measure", "Value", "Target", "Met")
        widths = [max(len(r[k]) for r in self.rows + [head]) for k in range(4)]
        line = "+" + "+".join("-" * (w + 2) for w in widths) + "+"
        print(line)
        print("| " + " | ".join(h.ljust(w) for h, w in zip(head, widths)) + " |")
        print(line)
        for r in self.rows:
            print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
        print(line)


def missing(table, measure, target=""):
    table.add(measure, "not measured", target, False)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(f"usage: {sys.argv[0]} BUILD_DIR")
    build_dir = pathlib.Path(sys.argv[1]).resolve()
    program = build_dir / "olma"
    if not program.exists():
        raise SystemExit(f"{program} is not built")

    with tempfile.TemporaryDirectory(prefix="olma-bench-") as temp:
        temp = pathlib.Path(temp)
        results, context = run_benchmarks(build_dir, temp)
        progress("timing the start-up in a pseudo-terminal ...")
        first_frame, about_box, startup_bytes = startup_times(program, temp)
        progress("measuring the program's own peak memory ...")
        peak_program = render_peak_mb(program, temp)
        progress("measuring processor use while idle ...")
        bar_cpu, info_cpu = idle_cpu(program, temp)
        progress("measuring processor use of the window display while idle ...")
        try:
            window_cpu = window_e2e.idle_cpu(build_dir)
        except (rt.SkipCase, e2e.E2EFailure) as reason:
            window_cpu = str(reason)
        progress("timing gnuplot and olma --render on the same surface ...")
        gnuplot, gnuplot_note = gnuplot_seconds(temp)
        render_whole = olma_render_seconds(program, temp)

    t = Table()
    # The writer, on the program's own screens (16 colours, screen at the terminal's corner).
    for name, measure, budget in (
            ("BM_StartUpFirstPaint", "writer: first paint of the start-up screen", 6656),
            ("BM_PullDownHighlightMove", "writer: pull-down highlight move", 150)):
        b = find(results, name)
        if b:
            t.add(measure, f"{b['bytes']:.0f} bytes", f"<= {budget} bytes", b["bytes"] <= budget)
        else:
            missing(t, measure, f"<= {budget} bytes")
    for name, measure in (("FirstPaint/colours16", "writer: first paint, desktop only"),
                          ("MoveHighlight/colours16", "writer: 20 cells of one row")):
        b = find(results, name)
        if b:
            t.add(measure, f"{b['bytes']:.0f} bytes")

    b = find(results, "BM_ScanVersusFromChars")
    if b:
        ratio = b["scan_vs_from_chars"]
        t.add("scan of a 1000 x 1000 field file / from_chars",
              f"{ratio:.2f} ({b['scan_MBps']:.0f} vs {b['from_chars_MBps']:.0f} MB/s)", ">= 0.70",
              ratio >= 0.70)
        if "scan_vs_fast_float" in b:
            fast = b["scan_vs_fast_float"]
            t.add("scan of a 1000 x 1000 field file / fast_float on the same numbers",
                  f"{fast:.2f} ({b['scan_MBps']:.0f} vs {b['fast_float_MBps']:.0f} MB/s)",
                  ">= 1.0", fast >= 1.0)
    else:
        missing(t, "scan of a 1000 x 1000 field file / from_chars", ">= 0.70")

    drawing200 = None
    for n in (50, 200, 1000):
        plain = find(results, f"BM_DrawOneSet/nodes:{n}/framed:0")
        framed = find(results, f"BM_DrawOneSet/nodes:{n}/framed:1")
        measure = f"drawing one {n} x {n} set (full screen / framed)"
        target, met = ("< 50 ms", None) if n == 1000 else ("", None)
        if not (plain and framed):
            missing(t, measure, target)
            continue
        a, f = milliseconds(plain), milliseconds(framed)
        if n == 1000:
            met = max(a, f) < 50
        if n == GRID:
            drawing200 = a
        t.add(measure, f"{a:.2f} ms / {f:.2f} ms", target, met)

    peak = [find(results, f"BM_DrawOneSet/nodes:1000/framed:{k}") for k in (0, 1)]
    if all(peak):
        mb = max(p["peak_resident_MB"] for p in peak)
        t.add("peak resident memory of the drawing benchmark, 1000 x 1000 (with its own copy of "
              "the field)", f"{mb:.1f} MB")
    else:
        missing(t, "peak resident memory of the drawing benchmark, 1000 x 1000")

    render = {}
    for jobs in (0, 1):
        prefix = f"BM_RenderSets/jobs:{jobs}/"
        render[jobs] = next((v for k, v in results.items()
                             if k.startswith(prefix) and not v.get("error_occurred")), None)
    if all(render.values()):
        every, one = render[0], render[1]
        label = f"pictures in batch (--render) of {every['sets']:.0f} sets of {every['nodes']:.0f} x " \
                f"{every['nodes']:.0f} to PNG"
        t.add(f"{label}, all {every['threads']:.0f} cores / one",
              f"{milliseconds(every) / 1e3:.2f} s / {milliseconds(one) / 1e3:.2f} s")
        t.add(f"{label}: speed-up with {every['threads']:.0f} cores",
              f"{milliseconds(one) / milliseconds(every):.1f} x")
    else:
        missing(t, "pictures in batch (--render) of 1000 sets of 200 x 200, all cores / one")

    t.add("the real program's start-up on a pty until the About box (set-up, queries, desktop, "
          "box)", f"{startup_bytes:.0f} bytes")
    if peak_program is not None:
        t.add("peak resident memory of olma --render of one 1000 x 1000 set (/usr/bin/time -v)",
              f"{peak_program:.1f} MB", "< 64 MB", peak_program < 64)
    else:
        missing(t, "peak resident memory of olma --render of one 1000 x 1000 set", "< 64 MB")
    t.add(f"start-up to the first frame (median of {STARTUP_RUNS})", f"{first_frame * 1e3:.0f} ms")
    t.add(f"start-up to the About box (median of {STARTUP_RUNS})", f"{about_box * 1e3:.0f} ms")
    tick = 100 / os.sysconf("SC_CLK_TCK") / IDLE_SECONDS
    for measure, (value, fine) in (("processor while idle in the menu bar", bar_cpu),
                                   ("processor while idle in the information box", info_cpu)):
        text = f"{value:.1f} % of a core (1 tick = {tick:.1f} %)"
        if fine is not None:
            text += f", scheduler {fine:.3f} %"
        t.add(measure, text, "< 2 % (no busy wait)", value < 2)
    for i, where in enumerate(("menu bar", "information box")):
        measure = f"window display: processor while idle in the {where}"
        if isinstance(window_cpu, str):
            missing(t, measure + f" ({window_cpu})", "< 1 %")
        else:
            t.add(measure, f"{window_cpu[i]:.1f} % of a core", "< 1 %", window_cpu[i] < 1)

    # Whole processes on both sides: start-up, reading the same surface's text, hidden lines, a
    # 640 x 480 PNG file.
    if render_whole is not None:
        t.add(f"olma --render of one {GRID} x {GRID} set to PNG, whole process (median of "
              f"{GNUPLOT_RUNS})", f"{render_whole * 1e3:.0f} ms")
    else:
        missing(t, f"olma --render of one {GRID} x {GRID} set to PNG, whole process")
    if gnuplot is not None:
        t.add(f"gnuplot hidden3d {GRID} x {GRID} to PNG, whole process ({gnuplot_note})",
              f"{gnuplot * 1e3:.0f} ms")
        if render_whole:
            t.add(f"gnuplot / olma --render, the same surface, whole processes",
                  f"{gnuplot / render_whole:.1f} x")
    else:
        t.add(f"gnuplot hidden3d {GRID} x {GRID}", gnuplot_note)

    build_type = ""
    cache = build_dir / "CMakeCache.txt"
    if cache.exists():
        for line in cache.read_text().splitlines():
            if line.startswith("CMAKE_BUILD_TYPE:"):
                build_type = line.split("=", 1)[1]
    # An empty build type is the project's default.
    print(f"OLMA benchmarks: {build_dir} ({build_type or 'RelWithDebInfo'} build), "
          f"{context.get('num_cpus', '?')} CPUs at {context.get('mhz_per_cpu', '?')} MHz, "
          f"load {', '.join(f'{x:.2f}' for x in os.getloadavg())}")
    t.print()


if __name__ == "__main__":
    main()
