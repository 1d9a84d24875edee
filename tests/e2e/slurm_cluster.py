"""A single-node Slurm cluster of its own in a temporary folder, for the cluster tests.

munged with its own key, socket and state; slurmctld and slurmd with a slurm.conf of their own
(the current user as SlurmUser, ports chosen free, state, spool and logs in the folder, process
tracking by /proc, no cgroups). Clients reach it through SLURM_CONF in `env`. `stop` ends all
three, and is registered to run at exit as well, so that a failing test leaves no daemon."""

import atexit
import os
import pathlib
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time

DAEMONS = ("munged", "slurmctld", "slurmd")
CLIENTS = ("srun", "sbatch", "squeue", "scancel", "sinfo")


class Unavailable(Exception):
    """The cluster cannot start here; the message says why (the test is skipped with it)."""


def _free_ports(count):
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def _which(name):
    for folder in ("/usr/sbin", "/sbin", *os.environ.get("PATH", "/usr/bin").split(":")):
        path = pathlib.Path(folder or ".") / name
        if path.is_file() and os.access(path, os.X_OK):
            return str(path)
    return None


class Cluster:
    def __init__(self, cpus=4):
        missing = [name for name in DAEMONS + CLIENTS if _which(name) is None]
        if missing:
            raise Unavailable(f"not installed: {' '.join(missing)} (Debian's slurm-wlm and munge)")
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="olma-slurm-"))
        # munged refuses a socket folder that others can write in, as /tmp is: one of its own.
        os.chmod(self.folder, 0o755)
        self.processes = []
        self.node = socket.gethostname().split(".")[0]
        self.cpus = cpus
        atexit.register(self.stop)
        try:
            self._start_munge()
            self._write_configuration()
            self._start_slurm()
        except Exception:
            self.stop()
            raise

    # -- munge ---------------------------------------------------------------------------------

    def _start_munge(self):
        munge = self.folder / "munge"
        munge.mkdir()
        # Clients of every user reach the socket, so its folder lets them through, no more.
        munge.chmod(0o755)
        key = munge / "munge.key"
        key.write_bytes(os.urandom(1024))
        key.chmod(0o400)
        self.munge_socket = munge / "munge.socket"
        done = subprocess.run(
            [_which("munged"), f"--socket={self.munge_socket}", f"--key-file={key}",
             f"--log-file={munge / 'munged.log'}", f"--pid-file={munge / 'munged.pid'}",
             f"--seed-file={munge / 'munged.seed'}", "--num-threads=2"],
            capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise Unavailable(f"munged did not start: {done.stderr.strip()}")
        self._daemon_pid(munge / "munged.pid")
        self._wait(lambda: self.munge_socket.exists(), 10, "munged's socket")

    # -- slurm ---------------------------------------------------------------------------------

    def _write_configuration(self):
        for sub in ("state", "spool", "log", "tmp"):
            (self.folder / sub).mkdir()
        ctld_port, slurmd_port = _free_ports(2)
        user = pwd.getpwuid(os.getuid()).pw_name
        self.conf = self.folder / "slurm.conf"
        f = self.folder
        self.conf.write_text("\n".join([
            "ClusterName=olmatest",
            f"SlurmctldHost={self.node}(127.0.0.1)",
            f"SlurmctldPort={ctld_port}",
            f"SlurmdPort={slurmd_port}",
            f"SlurmUser={user}",
            f"SlurmdUser={user}",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            f"AuthInfo=socket={self.munge_socket}",
            f"StateSaveLocation={f / 'state'}",
            f"SlurmdSpoolDir={f / 'spool'}",
            f"SlurmctldPidFile={f / 'slurmctld.pid'}",
            f"SlurmdPidFile={f / 'slurmd.pid'}",
            f"SlurmctldLogFile={f / 'log' / 'slurmctld.log'}",
            f"SlurmdLogFile={f / 'log' / 'slurmd.log'}",
            # Job ids start again at 1 with every cluster: what a step keeps in a temporary
            # folder (PMIx's per-step folders) goes into this cluster's own.
            f"TmpFS={f / 'tmp'}",
            "SlurmctldDebug=info",
            "SlurmdDebug=info",
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_CPU",
            "SchedulerType=sched/builtin",
            # Open MPI on Debian meets srun through PMIx, as on most clusters.
            "MpiDefault=pmix",
            "ReturnToService=2",
            "SlurmdParameters=config_overrides",
            # A job ended by a signal is gone at once, so squeue tells what a test asks.
            "KillWait=2",
            "MinJobAge=2",
            "SlurmdTimeout=30",
            "InactiveLimit=0",
            f"NodeName={self.node} NodeAddr=127.0.0.1 CPUs={self.cpus} State=UNKNOWN",
            "PartitionName=olma Nodes=ALL Default=YES MaxTime=INFINITE State=UP",
            "",
        ]))
        (self.folder / "mpi.conf").write_text(f"PMIxCliTmpDirBase={f / 'tmp'}\n")
        self.env = dict(os.environ, SLURM_CONF=str(self.conf))
        self.env.pop("SLURM_JOB_ID", None)

    def _start_slurm(self):
        for daemon, pid_file in (("slurmctld", "slurmctld.pid"), ("slurmd", "slurmd.pid")):
            args = [_which(daemon), "-f", str(self.conf)]
            if daemon == "slurmctld":
                args.append("-c")  # a state folder of its own, clean
            done = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=60)
            if done.returncode != 0:
                raise Unavailable(f"{daemon} did not start: {done.stderr.strip()}\n{self.logs()}")
            self._daemon_pid(self.folder / pid_file)
        self._wait(self._node_idle, 60, "the node to be idle in sinfo")

    def _node_idle(self):
        done = self.run("sinfo", "-h", "-N", "-o", "%t")
        return done.returncode == 0 and done.stdout.strip() == "idle"

    # -- helpers ------------------------------------------------------------------------------

    def _daemon_pid(self, pid_file):
        self._wait(lambda: pid_file.exists() and pid_file.read_text().strip(), 20, str(pid_file))
        self.processes.append(int(pid_file.read_text().strip()))

    def _wait(self, predicate, seconds, what):
        end = time.monotonic() + seconds
        while not predicate():
            if time.monotonic() > end:
                raise Unavailable(f"timed out waiting for {what}\n{self.logs()}")
            time.sleep(0.2)

    def run(self, *args, timeout=60):
        return subprocess.run([_which(args[0]), *args[1:]], env=self.env, capture_output=True,
                              text=True, timeout=timeout)

    def jobs(self):
        """The job ids squeue shows, of every state."""
        done = self.run("squeue", "-h", "-t", "all", "-o", "%i")
        return [line for line in done.stdout.split() if line]

    def logs(self):
        text = []
        for log in sorted(self.folder.rglob("*.log")):
            text.append(f"--- {log.name}\n" + "\n".join(log.read_text(errors="replace")
                                                        .splitlines()[-15:]))
        return "\n".join(text)

    def _leftovers(self):
        """Processes of this cluster's jobs that outlived it: step daemons working in its
        folder, and tasks started with its configuration."""
        found = []
        mark = f"SLURM_CONF={self.conf}".encode() if hasattr(self, "conf") else None
        for entry in pathlib.Path("/proc").iterdir():
            if not entry.name.isdigit() or int(entry.name) == os.getpid():
                continue
            try:
                cwd = os.readlink(entry / "cwd")
                environ = (entry / "environ").read_bytes().split(b"\0")
            except OSError:
                continue
            if cwd.startswith(str(self.folder)) or (mark and mark in environ):
                found.append(int(entry.name))
        return found

    def stop(self):
        # Jobs first, while the controller can still end them; a job whose srun was killed
        # would otherwise keep its tasks.
        if self.processes and hasattr(self, "env"):
            try:
                jobs = self.run("squeue", "-h", "-o", "%i", timeout=10).stdout.split()
                if jobs:
                    self.run("scancel", *jobs, timeout=10)
                end = time.monotonic() + 10
                while jobs and time.monotonic() < end:
                    time.sleep(0.2)
                    jobs = self.run("squeue", "-h", "-o", "%i", timeout=10).stdout.split()
            except (OSError, subprocess.SubprocessError):
                pass
        for pid in reversed(self.processes):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
        end = time.monotonic() + 10
        for pid in reversed(self.processes):
            while time.monotonic() < end:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
            else:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.processes = []
        for pid in self._leftovers():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.folder, True)
