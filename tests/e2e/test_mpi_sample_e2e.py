"""The MPI sample (algorithm 3) under OLMA with OLMA_LAUNCHER='mpirun -n 4': four ranks of one
job on the run screen, and the sets they wrote byte for byte the serial method's, as are those
of one rank under mpirun and of the sample started alone. A job of mpirun ended by SIGTERM to the
program leaves no rank behind. --version and --diagnose name the launcher; a launcher that
cannot be used is refused at start, as the other settings are.

Skipped, with the reason, where Open MPI is not installed."""

import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time

import olma_e2e as e2e

FIRST, LAST = 201, 211
# mpirun refuses to run as root unless told twice; the tests run as root in CI. A machine with
# fewer processors than ranks is told to run them anyway.
MPI_ENV = {"OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1",
           "OMPI_MCA_rmaps_base_oversubscribe": "1"}


def temporary(prefix):
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    e2e.atexit.register(shutil.rmtree, folder, True)
    return folder


def sets_of(folder):
    return {p.name: p.read_bytes() for p in folder.glob("d505_2??.?")}


def run_alone(program, *args, launcher=()):
    """The sample's sets when started as OLMA starts it, in a folder of its own."""
    folder = temporary("olma-mpi-alone-")
    shutil.copy2(program, folder / program.name)
    (folder / "d505.wrk").write_bytes(f" {FIRST}\r\n {LAST}\r\n".encode())
    done = subprocess.run([*launcher, str(folder / program.name), *args], capture_output=True,
                          text=True, timeout=120, cwd=temporary("olma-mpi-elsewhere-"),
                          env=dict(os.environ, **MPI_ENV))
    e2e.check(done.returncode == 0 and not (folder / "d505.wrk").exists(), None,
              f"{' '.join([*launcher, program.name, *args])}: {done.returncode} {done.stderr}")
    return sets_of(folder), done.stdout


def four_ranks_under_olma(folder, serial):
    env = dict(MPI_ENV, OLMA_LAUNCHER="mpirun -n 4")
    with e2e.Session(folder / "olma", env=env) as s:
        s.close_about()
        e2e.run_algorithm_number(s, 3)
        s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
                   timeout=90, what="the prompt after the job")
        shown = "\n".join(s.row_text(r) for r in range(2, 25))
        e2e.check("rows in 4 strips over 4 ranks" in shown, s, "one job of four ranks")
        e2e.check("Heat equation: done" in shown, s, "rank 0's last line on the run screen")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menus after the run")
        e2e.check("Something was wrong" not in s.dump(), s, "the run counted as a success")
        s.send(e2e.alt("x"))
        e2e.check(s.wait_exit(10) == 0, s, "the program ended normally")
    written = sets_of(folder)
    differing = sorted(n for n in serial if written.get(n) != serial[n])
    e2e.check(len(serial) == 3 * (LAST - FIRST + 1) and not differing, None,
              f"four ranks wrote the serial method's bytes; differing: {differing}")
    checked = subprocess.run([str(folder / "olma"), "--check", "--begin", str(FIRST), "--end",
                              str(LAST)], capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, OLMA_HOME=str(folder)))
    e2e.check(checked.returncode == 0, None, f"the sets draw: {checked.stdout}")


def mpirun_job_ended_by_sigterm(folder):
    e2e.write_algorithm(folder, 6, f'echo $$ > "{folder}/rank.$OMPI_COMM_WORLD_RANK"\n'
                                   'while :; do sleep 1; done')
    env = dict(MPI_ENV, OLMA_LAUNCHER="mpirun -n 2")
    ranks = [folder / "rank.0", folder / "rank.1"]
    with e2e.Session(folder / "olma", env=env) as s:
        s.close_about()
        e2e.run_algorithm_number(s, 6)
        s.wait_for(lambda s: all(r.exists() and r.read_text().strip() for r in ranks),
                   timeout=60, what="both ranks running")
        pids = [int(r.read_text()) for r in ranks]
        s.signal(signal.SIGTERM)
        status = s.wait_exit(15)
        e2e.check(status == -signal.SIGTERM, s, f"the program ended by SIGTERM: {status}")
        e2e.check_given_back(s, "after SIGTERM during an mpirun job")
    deadline = time.monotonic() + 10
    while any(os.path.exists(f"/proc/{p}") for p in pids) and time.monotonic() < deadline:
        time.sleep(0.1)
    alive = [p for p in pids if os.path.exists(f"/proc/{p}")]
    e2e.check(not alive, None, f"no rank is left: {alive}")


def reports_and_refusals(olma):
    mpirun = shutil.which("mpirun")
    env = dict(os.environ, OLMA_LAUNCHER="mpirun -n 4 --host 'a b'")
    env.pop("OLMA_HOME", None)
    for option in ("--version", "--diagnose"):
        done = subprocess.run([str(olma), option], capture_output=True, text=True, timeout=30,
                              env=env, stdin=subprocess.DEVNULL)
        e2e.check(done.returncode == 0 and
                  "Launcher:" in done.stdout and f"mpirun -n 4 --host 'a b' ({mpirun})"
                  in done.stdout, None, f"{option} names the launcher: {done.stdout!r}")
        plain = dict(os.environ)
        plain.pop("OLMA_LAUNCHER", None)
        done = subprocess.run([str(olma), option], capture_output=True, text=True, timeout=30,
                              env=plain, stdin=subprocess.DEVNULL)
        e2e.check("Launcher" not in done.stdout, None, f"{option} without the setting: unchanged")
    for value, why in (("", "names no program"),
                       ("no-such-mpirun -n 4", "no-such-mpirun, which is no program on PATH"),
                       ("mpirun -n 4 --host 'a b", "single quote that is not closed")):
        done = subprocess.run([str(olma)], capture_output=True, text=True, timeout=30,
                              env=dict(os.environ, OLMA_LAUNCHER=value), stdin=subprocess.DEVNULL)
        e2e.check(done.returncode == 2 and done.stdout == "" and
                  done.stderr.startswith(f"olma: OLMA_LAUNCHER='{value}' ") and why in done.stderr
                  and done.stderr.count("\n") == 1, None,
                  f"OLMA_LAUNCHER={value!r} refused in one line: {done.returncode} "
                  f"{done.stderr!r}")


def main():
    build = e2e.build_dir_from_argv()
    program = build / "d505_003.exe"
    if not program.exists() or shutil.which("mpirun") is None:
        print("skipped: the MPI sample or mpirun is missing (Open MPI is not installed)")
        return
    serial, _ = run_alone(program, "--serial")
    one_rank, said = run_alone(program, launcher=("mpirun", "-n", "1"))
    e2e.check(one_rank == serial and "in 1 strip over 1 rank\n" in said, None,
              "one rank under mpirun writes the serial method's bytes")
    alone, _ = run_alone(program)
    e2e.check(alone == serial, None, "the sample started alone writes the serial method's bytes")

    folder = e2e.prepare_program(build)
    four_ranks_under_olma(folder, serial)
    mpirun_job_ended_by_sigterm(folder)
    reports_and_refusals(folder / "olma")


if __name__ == "__main__":
    e2e.run(main)
