"""Pictures that cannot be saved, with writes failing as on a full disk (the tests' own
fault-injection library, preloaded): the interactive drawing says once, after the drawing, how
many pictures were lost and why, and --render names the cause of every failure it reports."""

import os
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import olma_e2e as e2e  # noqa: E402


def faults(build, pictures, after):
    library = pathlib.Path(build).resolve() / "tests" / "fault_inject.so"
    e2e.check(library.exists(), None, f"no fault-injection library at {library}")
    return {"LD_PRELOAD": str(library), "OLMA_FAULT_PATH": str(pictures),
            "OLMA_FAULT_ERRNO": "28", "OLMA_FAULT_AFTER": str(after)}


def interactive(build):
    folder = e2e.prepare_program(build)
    e2e.write_sets(folder)
    for after, lost in ((7, 4), (0, 11)):
        with tempfile.TemporaryDirectory() as pictures:
            env = {"OLMA_GRAPHICS": "symbols", "OLMA_SAVE_PICTURES": pictures,
                   **faults(build, pictures, after)}
            with e2e.Session(folder / "olma", env=env) as s:
                s.close_about()
                menu = s.dump()
                s.send(e2e.alt("o"))
                s.wait_for_text("Drawing lines")
                s.send("d")
                s.wait_for_text("Will you set window ?", 20)
                s.send("ENTER")
                s.wait_for_text("Choose type of display:")
                s.send("ENTER")
                s.wait_for_text("Press any key to draw lines !")
                s.send("x")
                s.pump(6)  # eleven sets with their pauses
                s.send("x")
                text = f"{lost} of 11 pictures not saved: No space left on device"
                s.wait_for_text(text, 10)
                e2e.check(" Warning " in s.dump(), s, "a Warning box")
                saved = sorted(p.name for p in pathlib.Path(pictures).iterdir())
                e2e.check(len(saved) == 11 - lost, s, f"pictures saved: {saved}")
                s.send("x")
                s.wait_for(lambda s: s.dump() == menu, what="the menu screen again")
                s.send(e2e.alt("x"))
                e2e.check(s.wait_exit(5) == 0, s, "exit status")


def render(build):
    folder = e2e.prepare_program(build)
    e2e.write_sets(folder)
    with tempfile.TemporaryDirectory() as pictures:
        env = dict(os.environ, **faults(build, pictures, 7))
        result = subprocess.run([str(folder / "olma"), "--render", "--jobs", "1", "--out",
                                 pictures], cwd=folder, env=env, capture_output=True, text=True,
                                timeout=60)
        e2e.check(result.returncode == 1, None, f"status {result.returncode}: {result.stderr}")
        lines = [line for line in result.stderr.splitlines() if line.startswith("d505_")]
        expected = [f"d505_{n}: cannot write {pictures}/d505_{n}.png: No space left on device"
                    for n in range(208, 212)]
        e2e.check(lines == expected, None, f"messages {lines}")
        e2e.check(len(os.listdir(pictures)) == 7, None, f"files {os.listdir(pictures)}")


def all_tests():
    build = e2e.build_dir_from_argv()
    render(build)
    interactive(build)


if __name__ == "__main__":
    e2e.run(all_tests)
