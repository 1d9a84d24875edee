"""The installed program: `cmake --install` into a prefix of its own, the files where the
manual page and the README say, and the typical run by a normal user (not root) started from an
unrelated folder in a pty: the sample algorithm programs run and their sets are drawn, and every
file the run writes lands in the user's own folder, none in the installed tree; root, who could
write there, works in a folder of its own as well."""

import gzip
import os
import pathlib
import pwd
import re
import shutil
import subprocess
import tempfile
import time

import olma_e2e as e2e

USER, GROUP = "nobody", "nogroup"


def temporary_folder(prefix, owner=None):
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    e2e.atexit.register(shutil.rmtree, folder, True)
    if owner:
        shutil.chown(folder, owner, GROUP)
    else:
        folder.chmod(0o755)  # the installed tree must be readable by everyone
    return folder


def tree(folder):
    """Every path below the folder with its size and change time, to see that nothing changed."""
    found = {}
    for path in sorted(pathlib.Path(folder).rglob("*")):
        st = path.lstat()
        found[str(path.relative_to(folder))] = (st.st_size, st.st_mtime_ns, st.st_mode)
    return found


def install(build):
    prefix = temporary_folder("olma-prefix-")
    result = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                            capture_output=True, text=True, timeout=120)
    e2e.check(result.returncode == 0, None, f"cmake --install failed:\n{result.stderr}")
    return prefix


def check_layout(prefix):
    command = prefix / "bin" / "olma"
    e2e.check(command.is_symlink(), None, "bin/olma is a link")
    target = os.readlink(command)
    e2e.check(not target.startswith("/"), None, f"bin/olma links relatively, not to {target}")
    program = command.resolve()
    folder = program.parent
    e2e.check(prefix.resolve() in folder.parents and folder.parent.name != "bin", None,
              f"the program's folder {folder} is a folder of its own under the prefix")
    e2e.check(folder.name == "olma", None, f"the program's folder is named olma: {folder}")
    for name in ("olma", "d505_000.exe", "d505_001.exe", "d505_002.exe"):
        path = folder / name
        e2e.check(path.is_file() and os.access(path, os.X_OK), None, f"{name} is executable")
    for name in ("d505.hlp", "olma_algorithm.py", "olma.installed", "window/olma-window.so"):
        e2e.check((folder / name).is_file(), None, f"{name} beside the program")
    e2e.check((folder / "d505_002.exe").read_text().startswith("#!/usr/bin/env python3\n"), None,
              "the Python sample starts with its #! line")

    docs = prefix / "share" / "doc" / "olma"
    for name in ("algorithm-programs.md", "olma_algorithm.h", "olma_algorithm.py"):
        e2e.check((docs / name).is_file(), None, f"share/doc/olma/{name}")
    section = (docs / "algorithm-programs.md").read_text()
    e2e.check(section.startswith("# Writing an algorithm program for OLMA"), None,
              f"the README's section as a document: {section[:60]!r}")
    e2e.check("olma_algorithm.py" in section and "\n## " not in section, None,
              "the whole section, with the Python module, and nothing after it")
    e2e.check((prefix / "include" / "olma" / "olma_algorithm.h").is_file(), None,
              "the header for one's own programs")

    # The manual page as installed formats without a single warning.
    page = gzip.decompress((prefix / "share" / "man" / "man1" / "olma.1.gz").read_bytes())
    formatted = subprocess.run(["groff", "-man", "-ww", "-Tutf8"], input=page,
                               capture_output=True, timeout=60)
    e2e.check(formatted.returncode == 0 and formatted.stderr == b"", None,
              f"the manual page formats cleanly: {formatted.stderr.decode(errors='replace')}")
    # Bold and underline as grotty writes them, SGR or overstrike, left out.
    text = re.sub(r"\x1b\[[0-9;]*m|.\x08", "", formatted.stdout.decode(errors="replace"))
    for heading in ("SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "FILES", "ENVIRONMENT",
                    "EXIT STATUS", "EXAMPLES"):
        e2e.check(heading in text, None, f"the manual page has {heading}")
    return program


def window_module_loads(prefix):
    """The installed command finds the window display's module beside the program: without a
    desktop it says that there is none, not that the module is missing."""
    env = e2e.base_environment({"DISPLAY": None, "WAYLAND_DISPLAY": None})
    done = subprocess.run([str(prefix / "bin" / "olma"), "--window"], env=env,
                          capture_output=True, text=True, timeout=30)
    lines = done.stderr.splitlines()
    e2e.check(done.returncode == 1 and len(lines) == 1 and "DISPLAY" in lines[0]
              and "cannot be loaded" not in lines[0], None,
              f"olma --window without a desktop: status {done.returncode}, {lines}")


def as_user(program):
    """The setpriv command line that starts the program as the normal user."""
    return ("--reuid", USER, "--regid", GROUP, "--clear-groups", "--", str(program))


def wait_for_prompt(s):
    s.wait_for(lambda s: s.row_text(25).startswith("Press any key to continue !"),
               timeout=30, what="the prompt after the run")


def typical_run(prefix, program):
    home = temporary_folder("olma-home-", USER)
    elsewhere = temporary_folder("olma-elsewhere-", USER)
    pictures = temporary_folder("olma-pictures-", USER)
    installed = tree(prefix)
    mine = home / ".local" / "share" / "olma"
    env = {"HOME": str(home), "OLMA_GRAPHICS": "symbols", "OLMA_SAVE_PICTURES": str(pictures)}
    with e2e.Session("/usr/bin/setpriv", cwd=elsewhere, env=env,
                     args=as_user(prefix / "bin" / "olma")) as s:
        s.close_about()
        # Alt+W Enter: Run algoritm with the initial values, algorithm 0 and the sets 201 to 211.
        s.send(e2e.alt("w"))
        s.wait_for_text("Run algoritm")
        s.send("ENTER")
        wait_for_prompt(s)
        e2e.check(s.row_text(1).startswith(f"Running program {mine}/d505_000.exe"), s,
                  "the user's copy of the sample runs")
        e2e.check("Heat equation: done" in s.dump(), s, "the sample program finished")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu screen after the run")

        # The sets drawn from the user's folder.
        s.send(e2e.alt("o"))
        s.wait_for_text("Drawing lines")
        s.send("ENTER")
        e2e.default_drawing_answers(s)
        s.send("x")
        last = pictures / "d505_211.png"
        deadline = time.monotonic() + 60
        while not last.exists() and time.monotonic() < deadline:
            s.pump(0.2)
        e2e.check(last.exists(), s, "every set drawn, the last one saved")
        s.pump(1.0)
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), timeout=10,
                   what="the menu screen after the drawing")

        # The Python sample through the same runner.
        e2e.run_algorithm_number(s, 2)
        wait_for_prompt(s)
        e2e.check(s.row_text(1).startswith(f"Running program {mine}/d505_002.exe"), s,
                  "the user's copy of the Python sample runs")
        e2e.check("Plate temperature: done" in s.dump(), s, "the Python sample finished")
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu screen after it")

        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"exit status {status}")

    uid = pwd.getpwnam(USER).pw_uid
    for n in range(201, 212):
        for ext in (0, 1, 2):
            path = mine / f"d505_{n}.{ext}"
            e2e.check(path.is_file() and path.stat().st_uid == uid, None,
                      f"{path.name} written into the user's folder, as the user")
    header = (mine / "d505_211.2").read_bytes()
    e2e.check(header.startswith(b"OLMA sample algorithm 002\r\n"), None,
              "the last run's sets are the Python sample's")
    e2e.check(not (mine / "d505.wrk").exists(), None, "the work file was taken by the sample")
    for name in ("d505.hlp", "d505_000.exe", "d505_001.exe", "d505_002.exe", "olma_algorithm.py"):
        copy = mine / name
        e2e.check(copy.is_file() and not copy.is_symlink(), None, f"{name} copied for the user")
        e2e.check(copy.read_bytes() == (program.parent / name).read_bytes(), None,
                  f"{name} as installed")
    e2e.check(tree(prefix) == installed, None, "nothing in the installed tree changed")
    e2e.check(list(elsewhere.iterdir()) == [], None, "nothing written where the program started")


def run_as_root(prefix):
    """Root may write into the installed folder, and still works in a folder of its own."""
    home = temporary_folder("olma-root-home-")
    installed = tree(prefix)
    with e2e.Session(prefix / "bin" / "olma", cwd=home, env={"HOME": str(home)}) as s:
        s.close_about()
        s.send(e2e.alt("w"))
        s.wait_for_text("Run algoritm")
        s.send("ENTER")
        wait_for_prompt(s)
        s.send("x")
        s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu screen after the run")
        s.send(e2e.alt("x"))
        status = s.wait_exit(10)
        e2e.check(status == 0, s, f"exit status {status}")
    mine = home / ".local" / "share" / "olma"
    e2e.check((mine / "d505_211.2").is_file(), None, "root's sets in root's own folder")
    e2e.check(tree(prefix) == installed, None, "nothing in the installed tree changed for root")


def main():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        # Starting the program as another user needs root here.
        print("SKIP the installed program as a normal user: not root, or no setpriv")
        return
    build = e2e.build_dir_from_argv()
    prefix = install(build)
    program = check_layout(prefix)
    window_module_loads(prefix)
    typical_run(prefix, program)
    run_as_root(prefix)


if __name__ == "__main__":
    e2e.run(main)
