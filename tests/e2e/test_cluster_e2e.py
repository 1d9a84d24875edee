"""OLMA as the front end of a real single-node Slurm cluster (munge, slurmctld and slurmd started
in a temporary folder by slurm_cluster.py, stopped at the end), through a pty:

- the typical run with OLMA_LAUNCHER='srun -n 2': the MPI sample runs as two ranks of one job,
  its output on the run screen, its sets the serial method's bytes, and they draw; a job the
  cluster cannot run shows srun's message and fails as a run;
- a run ended by SIGTERM while the job runs: the program ends by the signal, the job's tasks are
  gone and squeue shows no job of it;
- the batch pictures: examples/render_array.sbatch as a job array (sbatch --array --wait), whose
  pictures equal those of one olma --render over the whole range.

Skipped, with the reason, where the cluster cannot start or Open MPI is not installed."""

import os
import pathlib
import re
import signal
import subprocess
import tempfile
import time

import olma_e2e as e2e
import real_terminals as rt
import slurm_cluster

SOURCE = pathlib.Path(__file__).resolve().parents[2]
FIRST, LAST = 201, 211


def temporary(prefix):
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    e2e.atexit.register(e2e.shutil.rmtree, folder, True)
    return folder


def serial_sets(program):
    """The sets FIRST..LAST of the MPI sample's serial method, name -> bytes."""
    folder = temporary("olma-serial-")
    e2e.shutil.copy2(program, folder / program.name)
    (folder / "d505.wrk").write_bytes(f" {FIRST}\r\n {LAST}\r\n".encode())
    done = subprocess.run([str(folder / program.name), "--serial"], capture_output=True,
                          text=True, timeout=120)
    e2e.check(done.returncode == 0, None, f"the serial method ran: {done.stderr}")
    return {p.name: p.read_bytes() for p in folder.glob("d505_2??.?")}


def typical_run(cluster, folder):
    pictures = temporary("olma-cluster-pictures-")
    env = {"SLURM_CONF": str(cluster.conf), "OLMA_LAUNCHER": "srun -n 2",
           "OLMA_GRAPHICS": "symbols", "OLMA_SAVE_PICTURES": str(pictures)}
    program = folder / "d505_003.exe"
    with e2e.Session(folder / "olma", env=env) as s:
        s.close_about()
        e2e.run_algorithm_number(s, 3)
        s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
                   timeout=90, what="the prompt after the job")
        e2e.check(s.row_text(1).startswith(f"Running program {program}"), s,
                  f"row 1 names the program, not the launcher: {s.row_text(1)!r}")
        shown = "\n".join(s.row_text(r) for r in range(2, 25))
        # Two singletons would each say "1 strips"; one job of two ranks says 2.
        e2e.check("rows in 2 strips over 2 ranks" in shown, s, "one job of two ranks")
        e2e.check(f"Heat equation: writing set {LAST}" in shown and "Heat equation: done" in shown,
                  s, "rank 0's progress shown as a child's output")
        e2e.check(not (folder / "d505.wrk").exists(), s, "the job took the work file away")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menus after the run")
        e2e.check("Something was wrong" not in s.dump(), s, "the run counted as a success")

        written = {p.name: p.read_bytes() for p in folder.glob("d505_2??.?")}
        serial = serial_sets(program)
        e2e.check(len(serial) == 3 * (LAST - FIRST + 1) and written == serial, s,
                  f"two ranks under srun wrote the serial method's bytes: {sorted(written)}")

        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("ENTER")
        e2e.default_drawing_answers(s)
        s.send("x")
        last = pictures / f"d505_{LAST}.png"
        deadline = time.monotonic() + 60
        while not last.exists() and time.monotonic() < deadline:
            s.pump(0.2)
        s.pump(1.0)
        drawn = sorted(p.name for p in pictures.glob("d505_*.png"))
        e2e.check(len(drawn) == LAST - FIRST + 1, s, f"every set drawn: {drawn}")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), timeout=10,
                   what="the menus after the drawing")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "the program ended normally")
    return pictures


def job_refused(cluster, folder):
    """A job the cluster cannot run: srun's own message on the run screen, and the run failed
    as any failed run does."""
    env = {"SLURM_CONF": str(cluster.conf), "OLMA_LAUNCHER": "srun --partition=nowhere -n 2"}
    with e2e.Session(folder / "olma", env=env) as s:
        s.close_about()
        e2e.run_algorithm_number(s, 3)
        s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
                   timeout=60, what="the prompt after srun gave up")
        shown = "\n".join(s.row_text(r) for r in range(2, 25))
        e2e.check("srun: error:" in shown and "Heat equation" not in shown, s,
                  "srun's refusal shown, the program never started")
        s.send("x")
        s.wait_for_text("Something was wrong while solving !")
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menus after the run")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "the program ended normally")
    e2e.check(not (folder / "d505.wrk").exists(), None, "the failed run's work file deleted")


def job_ended_by_sigterm(cluster, folder):
    # Each task says who it is and then waits; the job runs until something ends it.
    e2e.write_algorithm(folder, 5, f'echo "task $SLURM_PROCID of job $SLURM_JOB_ID"\n'
                                   f'echo $$ > "{folder}/task.$SLURM_PROCID"\n'
                                   'while :; do sleep 1; done')
    env = {"SLURM_CONF": str(cluster.conf), "OLMA_LAUNCHER": "srun -n 2"}
    tasks = [folder / "task.0", folder / "task.1"]

    def start_job(s):
        for task in tasks:
            task.unlink(missing_ok=True)
        before = set(cluster.jobs())
        e2e.run_algorithm_number(s, 5)
        s.wait_for(lambda s: all(t.exists() and t.read_text().strip() for t in tasks), timeout=60,
                   what="both tasks of the job running")
        s.wait_for_text("task 1 of job", timeout=10)
        ours = set(cluster.run("squeue", "-h", "-o", "%i").stdout.split()) - before
        e2e.check(len(ours) == 1, s, f"one job runs for the program: {ours}")
        return ours, [int(t.read_text()) for t in tasks]

    with e2e.Session(folder / "olma", env=env) as s:
        s.close_about()
        # Ctrl+C in the run is the job's end (srun alone would take one as a question for the
        # tasks' state), and only the job's: the program stays, and the run failed.
        ours, pids = start_job(s)
        s.send(b"\x03")
        s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
                   timeout=15, what="the prompt after Ctrl+C ended the job")
        gone(cluster, ours, pids, "Ctrl+C")
        s.send("x")
        s.wait_for_text("Something was wrong while solving !")
        s.send("ENTER")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menus after the run")

        ours, pids = start_job(s)
        s.signal(signal.SIGTERM)
        status = s.wait_exit(15)
        e2e.check(status == -signal.SIGTERM, s, f"the program ended by SIGTERM: {status}")
        e2e.check_given_back(s, "after SIGTERM during a job")
    gone(cluster, ours, pids, "SIGTERM")
    e2e.check(not (folder / "d505.wrk").exists(), None, "the work file went with the program")


def gone(cluster, ours, pids, what):
    """Waits a little for the job and its tasks to be gone; fails when they stay."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        running = cluster.run("squeue", "-h", "-o", "%i").stdout.split()
        alive = [p for p in pids if os.path.exists(f"/proc/{p}")]
        if not (ours & set(running)) and not alive:
            break
        time.sleep(0.2)
    e2e.check(not (ours & set(running)), None,
              f"after {what} squeue shows no job of the program: {running}\n{cluster.logs()}")
    e2e.check(not alive, None, f"after {what} the job's tasks are gone: {alive}")


def array_pictures(cluster, folder):
    olma = folder / "olma"
    single = temporary("olma-single-render-")
    done = subprocess.run([str(olma), "--render", "--begin", str(FIRST), "--end", str(LAST),
                           "--out", str(single), "--quiet"], capture_output=True, text=True,
                          timeout=120)
    e2e.check(done.returncode == 0, None, f"one render of the range: {done.stderr}")
    expected = {p.name: p.read_bytes() for p in single.glob("d505_*.png")}
    e2e.check(len(expected) == LAST - FIRST + 1, None, f"one render drew {sorted(expected)}")

    env = dict(cluster.env, OLMA=str(olma))
    # Three tasks for eleven sets: shares of 3, 4 and 4, none of which holds the whole range's
    # extremes alone; the second array's indices start at 4 and step by 2.
    for array in ("0-2", "4-8:2"):
        shares = temporary("olma-array-render-")
        done = subprocess.run(
            [slurm_cluster._which("sbatch"), f"--array={array}", "--wait", f"--chdir={shares}",
             f"--output={shares}/log-%a.txt", str(SOURCE / "examples" / "render_array.sbatch"),
             str(FIRST), str(LAST), str(shares)],
            env=env, capture_output=True, text=True, timeout=180)
        logs = "\n".join(p.read_text() for p in sorted(shares.glob("log-*.txt")))
        e2e.check(done.returncode == 0, None,
                  f"the array {array} ended well: {done.returncode} {done.stdout} {done.stderr}"
                  f"\n{logs}")
        shares_drawn = sorted((int(b), int(e)) for b, e in re.findall(
            r"^task \d+ of 3: sets (\d+) to (\d+) of 201 to 211$", logs, flags=re.M))
        covered = [n for b, e in shares_drawn for n in range(b, e + 1)]
        e2e.check(len(shares_drawn) == 3 and covered == list(range(FIRST, LAST + 1)), None,
                  f"the array {array}: three shares that split the range: {shares_drawn}\n{logs}")
        got = {p.name: p.read_bytes() for p in shares.glob("d505_*.png")}
        e2e.check(sorted(got) == sorted(expected), None, f"the array {array} drew {sorted(got)}")
        differing = [name for name in expected if got[name] != expected[name]]
        e2e.check(not differing, None,
                  f"the array {array}: its pictures equal one render's, not {differing}")
    # The share alone, scaled by its own values, draws otherwise: the equality above is the
    # whole range's scale at work.
    alone = temporary("olma-share-alone-")
    b, e = shares_drawn[-1]  # the heat has spread: its values are not the first sets'
    subprocess.run([str(olma), "--render", "--begin", str(b), "--end", str(e), "--out",
                    str(alone), "--quiet"], capture_output=True, timeout=120, check=True)
    e2e.check(any((alone / f"d505_{n}.png").read_bytes() != expected[f"d505_{n}.png"]
                  for n in range(b, e + 1)), None, "a share alone is scaled otherwise")


def run_screen_in_xterm(cluster, folder):
    """The run screen of a job as a person sees it in xterm: the program's path on row 1, the
    ranks' output below it, the prompt; the screenshot is kept."""
    for old in folder.glob("d505_2??.?"):
        old.unlink()
    env = {"SLURM_CONF": str(cluster.conf), "OLMA_LAUNCHER": "srun -n 2"}
    try:
        terminal = rt.Terminal("xterm", rt.olma_command(folder, env), cwd=folder)
    except rt.SkipCase as why:
        print(f"skipped: the run screen in xterm: {why}")
        return
    with terminal as t:
        t.wait_for_text("Project team OLMA", 15)
        t.keys("Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar")
        t.keys("alt+i")
        t.wait_for_text("Number of algoritm")
        t.keys("a")
        t.wait_for_text("Input number")
        t.keys("3", "Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar after the dialog")
        t.keys("alt+w")
        t.wait_for_text("Run algoritm")
        t.keys("r")
        shot = t.wait_for_text("Press any key to continue !", 90)
        path = t.keep(shot, "xterm-srun-run-screen")
        rows = t.read_screen(shot)
        e2e.check(rows[0].startswith(f"Running program {folder}/d505_003.exe"), None,
                  f"row 1 in xterm: {rows[0]!r} (see {path})")
        e2e.check(any("in 2 strips over 2 ranks" in row for row in rows[1:24]) and
                  any("Heat equation: done" in row for row in rows[1:24]), None,
                  f"the job's output in xterm (see {path}): {rows[1:24]}")
        t.keys("Return")
        t.wait_for(rt.screen_bar_shown(t), 10, "the menu bar after the run")
        t.keys("alt+x")
        status = t.wait_exit(folder / "olma.status")
        e2e.check(status == 0, None, f"Alt+X after a job ends the program: status {status}")
    e2e.check(len(list(folder.glob("d505_2??.2"))) == LAST - FIRST + 1, None,
              "the job in xterm wrote every set")


def main():
    build = e2e.build_dir_from_argv()
    if not (build / "d505_003.exe").exists():
        print("skipped: the MPI sample d505_003.exe is not built (Open MPI is not installed)")
        return
    try:
        cluster = slurm_cluster.Cluster()
    except slurm_cluster.Unavailable as why:
        print(f"skipped: the Slurm cluster cannot start here: {why}")
        return
    try:
        folder = e2e.prepare_program(build)
        typical_run(cluster, folder)
        job_refused(cluster, folder)
        job_ended_by_sigterm(cluster, folder)
        array_pictures(cluster, folder)
        run_screen_in_xterm(cluster, folder)
    finally:
        cluster.stop()


if __name__ == "__main__":
    e2e.run(main)
