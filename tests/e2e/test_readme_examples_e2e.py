"""The README's section on writing an algorithm program, taken at its word: its C++ example built
with its own build line and its Python example saved as it says, each run the way OLMA runs an
algorithm program (no arguments, from another current directory, the work file in its folder),
and what they wrote checked by `olma --check` and drawn by `olma --render`. Then the promise
that --check and --render write nothing but their output: with OLMA_HOME naming a folder that
is not there, both leave it not there."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import olma_e2e as e2e

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SECTION = "## Writing an algorithm program for OLMA"


def section():
    text = (SOURCE / "README.md").read_text()
    start = text.index(SECTION)
    end = text.find("\n## ", start + len(SECTION))
    return text[start:] if end < 0 else text[start:end]


def fenced(text, language):
    """The code blocks fenced with ```language, in order."""
    return re.findall(r"^```" + language + r"\n(.*?)^```$", text, flags=re.S | re.M)


def indented_lines(text, start):
    """The indented command lines that begin with `start`."""
    return [line.strip() for line in text.splitlines()
            if line.startswith("    ") and line.strip().startswith(start)]


def temporary(prefix):
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix))
    e2e.atexit.register(shutil.rmtree, folder, True)
    return folder


def run_as_olma_does(program, elsewhere):
    """Starts the program as OLMA does: no arguments, the current directory not its folder, the
    work file in its folder; the status and the output, and whether the work file went."""
    work = program.parent / "d505.wrk"
    work.write_bytes(b" 201\r\n 211\r\n")
    done = subprocess.run([str(program)], cwd=elsewhere, capture_output=True, text=True,
                          timeout=120)
    return done, not work.exists()


def check_and_render(build, folder, what):
    env = dict(os.environ, OLMA_HOME=str(folder))
    checked = subprocess.run([str(build / "olma"), "--check", "--begin", "201", "--end", "211"],
                             env=env, capture_output=True, text=True, timeout=120)
    e2e.check(checked.returncode == 0 and checked.stdout == "11 sets checked, all would draw\n",
              None, f"{what}: olma --check says {checked.returncode}: {checked.stdout!r}")
    pictures = temporary("olma-readme-pictures-")
    rendered = subprocess.run([str(build / "olma"), "--render", "--begin", "201", "--end", "211",
                               "--out", str(pictures)], env=env, capture_output=True, text=True,
                              timeout=120)
    e2e.check(rendered.returncode == 0 and len(list(pictures.glob("d505_2??.png"))) == 11, None,
              f"{what}: olma --render drew the 11 sets: {rendered.stderr}")
    return pictures


def cpp_example(build, text):
    programs = fenced(text, "cpp")
    e2e.check(len(programs) == 1, None, f"one C++ example in the section, not {len(programs)}")
    lines = [line for line in indented_lines(text, "g++") if "examples/common" in line]
    e2e.check(len(lines) == 1, None, f"one build line for a build of the project: {lines}")
    line = lines[0]
    output = line.split(" -o ")[1].split()[0]
    e2e.check(not (SOURCE / "examples" / pathlib.Path(output).name.replace(".exe", ".cpp"))
              .exists() and not (SOURCE / "examples" / pathlib.Path(output).name
                                 .replace(".exe", ".py")).exists(), None,
              f"the build line's program {output} is no sample's")
    # The project's folder as the line expects it: the examples and a build folder.
    project = temporary("olma-readme-cpp-")
    (project / "examples").symlink_to(SOURCE / "examples")
    (project / "build").mkdir()
    (project / "my_method.cpp").write_text(programs[0])
    built = subprocess.run(line, shell=True, cwd=project, capture_output=True, text=True,
                           timeout=300)
    e2e.check(built.returncode == 0, None, f"{line}: {built.stderr}")
    program = project / output
    done, gone = run_as_olma_does(program, temporary("olma-readme-elsewhere-"))
    e2e.check(done.returncode == 0 and gone, None,
              f"the C++ example ran: status {done.returncode}, {done.stderr}")
    check_and_render(build, program.parent, "the C++ example")

    # The same program with one value everywhere: every set alone could be drawn, the run as a
    # whole cannot, and the header refuses it at its end, leaving no set and the work file.
    flat = programs[0].replace("std::exp(-(dx * dx + dy * dy) / 0.05)", "1.0 + 0 * (dx + dy)")
    e2e.check(flat != programs[0], None, "the example's values can be made flat")
    fresh = temporary("olma-readme-flat-")
    (fresh / "examples").symlink_to(SOURCE / "examples")
    (fresh / "build").mkdir()
    (fresh / "my_method.cpp").write_text(flat)
    built = subprocess.run(line, shell=True, cwd=fresh, capture_output=True, text=True,
                           timeout=300)
    e2e.check(built.returncode == 0, None, f"the flat variant builds: {built.stderr}")
    done, gone = run_as_olma_does(fresh / output, temporary("olma-readme-elsewhere-"))
    e2e.check(done.returncode == 1 and not gone and "every value of sets 201 to 211 is 1"
              in done.stderr and not list((fresh / "build").glob("d505_2*")), None,
              f"a flat run is refused: status {done.returncode}, {done.stderr!r}")


def python_example(build, text):
    scripts = fenced(text, "python")
    e2e.check(len(scripts) == 1, None, f"one Python example in the section, not {len(scripts)}")
    e2e.check(scripts[0].startswith("#!/usr/bin/env python3\n"), None, "it starts with its #!")
    m = re.search(r"in a\s+build: `build/(d505_\d{3}\.exe)`", text)
    e2e.check(m is not None, None, "the section names where the script goes in a build")
    folder = temporary("olma-readme-python-")
    shutil.copy(build / "olma_algorithm.py", folder)
    program = folder / m.group(1)
    program.write_text(scripts[0])
    program.chmod(0o755)
    done, gone = run_as_olma_does(program, temporary("olma-readme-elsewhere-"))
    e2e.check(done.returncode == 0 and gone, None,
              f"the Python example ran: status {done.returncode}, {done.stderr}")
    check_and_render(build, folder, "the Python example")


def nothing_written(build):
    parent = temporary("olma-home-parent-")
    missing = parent / "not" / "there"
    env = dict(os.environ, OLMA_HOME=str(missing))
    for arguments in (["--check"], ["--render", "--out", str(parent)], ["--check", "--mode", "2"]):
        done = subprocess.run([str(build / "olma"), *arguments, "--begin", "201", "--end", "201"],
                              env=env, capture_output=True, text=True, timeout=60)
        e2e.check(done.returncode == 1, None, f"olma {arguments} finds no sets: {done.returncode}")
        e2e.check(not (parent / "not").exists(), None,
                  f"olma {arguments} left OLMA_HOME not there: {sorted(parent.rglob('*'))}")


def main():
    build = pathlib.Path(e2e.build_dir_from_argv()).resolve()
    text = section()
    cpp_example(build, text)
    python_example(build, text)
    nothing_written(build)


if __name__ == "__main__":
    e2e.run(main)
