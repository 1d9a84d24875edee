"""Folders anyone can plant a program in. Run as root with OLMA_HOME at a folder of another
user's, at a folder every user can write, or at a link into another user's folder: start-up
says in two Warning boxes that no program is run from it and how to mend that, Run algoritm
runs nothing, and the batch commands say it in one line. OLMA_TRUSTED_FOLDER lifts it."""

import os
import pathlib
import subprocess
import sys
import tempfile

import olma_e2e as e2e

NOBODY = 65534


def plant(folder):
    folder.mkdir(exist_ok=True)
    program = folder / "d505_000.exe"
    program.write_text(f"#!/bin/sh\ntouch {folder}/planted-ran\n")
    os.chmod(program, 0o755)
    return program


def run_algorithm(s):
    s.send(e2e.alt("w"))
    s.wait_for_text("Run algoritm")
    s.send("r")


def main():
    if os.geteuid() != 0:
        print("skipped: giving a folder to another user needs root")
        return
    build = e2e.build_dir_from_argv()
    program_folder = e2e.prepare_program(build)
    with tempfile.TemporaryDirectory() as top:
        top = pathlib.Path(top)
        os.chmod(top, 0o755)
        theirs, open_to_all, link = top / "theirs", top / "open", top / "link"
        for folder in (theirs, open_to_all):
            plant(folder)
        os.chown(theirs, NOBODY, NOBODY)
        os.chown(theirs / "d505_000.exe", NOBODY, NOBODY)
        os.chmod(open_to_all, 0o777)
        os.symlink(theirs, link)
        cases = ((theirs, "it is user 65534's, not yours", "Make it yours (chown)", theirs),
                 (open_to_all, "every user can write in it", "Close it to others (chmod o-w)",
                  open_to_all),
                 (link, "it is user 65534's, not yours", "Make it yours (chown)", theirs))
        for home, why, way_out, real in cases:
            with e2e.Session(program_folder / "olma", env={"OLMA_HOME": str(home)}) as s:
                s.wait_for_text(why, 10)
                e2e.check(" Warning " in s.dump(), s, f"{home}: a Warning box")
                # The folder's name may lose its middle to fit the box, never its end.
                line = next(r for r in s.rows() if "No program is run from /" in r)
                e2e.check(f"{home.name}: {why} " in line, s, f"{home}: the folder and why")
                s.send("x")
                s.wait_for_text(way_out)
                e2e.check("or name it in OLMA_TRUSTED_FOLDER" in s.dump(), s, "the way out")
                s.send("x")
                s.close_about()
                run_algorithm(s)
                s.wait_for_text("No program is run from this folder: " + why)
                s.send("x")
                s.wait_for(lambda s: "Choose menu" in s.row_text(25), what="the menu bar")
                s.send(e2e.alt("x"))
                e2e.check(s.wait_exit(5) == 0, s, "exit status")
            e2e.check(not (real / "planted-ran").exists(), None, f"{home}: the planted program ran")
            # The batch commands: one line on standard error.
            done = subprocess.run([str(program_folder / "olma"), "--check"], capture_output=True,
                                  text=True, env=e2e.base_environment({"OLMA_HOME": str(home)}),
                                  stdin=subprocess.DEVNULL, timeout=30)
            lines = [l for l in done.stderr.splitlines() if "No program is run" in l]
            e2e.check(lines == [f"olma: No program is run from {home}: {why}. {way_out} or name "
                                "it in OLMA_TRUSTED_FOLDER."], None, f"{home}: {done.stderr!r}")
        # Begin on the error line starts d505.tbc from the current folder: not from one open
        # to all, nor one of another user's.
        for cwd in (open_to_all, theirs):
            tbc = cwd / "d505.tbc"
            tbc.write_text(f"#!/bin/sh\ntouch {cwd}/tbc-ran\n")
            os.chmod(tbc, 0o755)
            with e2e.Session(program_folder / "olma", cwd=cwd) as s:
                s.wait_for_text("Authors:", 10)
                hidden = program_folder / "d505.hlp.away"
                (program_folder / "d505.hlp").rename(hidden)
                try:
                    s.send("F1")
                    s.wait_for(lambda s: s.row_text(25).startswith(" Error 53 at Adr ="),
                               what="the error line")
                    s.send("b")
                    status = s.wait_exit(5)
                finally:
                    hidden.rename(program_folder / "d505.hlp")
                e2e.check(status == 126, s, f"{cwd}: Begin's status {status}")
                e2e.check(b"d505.tbc is not started from this folder" in s.output, s,
                          f"{cwd}: the message")
                e2e.check(s.stty() == s.stty_before, s, "terminal modes restored")
            e2e.check(not (cwd / "tbc-ran").exists(), None, f"{cwd}: d505.tbc ran")

        # Named as trusted, the folder is used as it is, and its program runs.
        env = {"OLMA_HOME": str(theirs), "OLMA_TRUSTED_FOLDER": str(theirs)}
        with e2e.Session(program_folder / "olma", env=env) as s:
            s.close_about()
            e2e.check("not yours" not in s.output.decode("utf-8", "replace"), s, "no warning")
            run_algorithm(s)
            s.wait_for_text("Press any key to continue !", 10)
            s.send("x")
            s.pump(0.5)
            s.send(e2e.alt("x"))
            s.wait_exit(5)
        e2e.check((theirs / "planted-ran").exists(), None, "the trusted folder's program ran")


if __name__ == "__main__":
    e2e.run(main)
