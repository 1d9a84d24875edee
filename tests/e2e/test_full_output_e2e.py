"""Output that cannot be written is a failure, never success: every command that writes to
standard output exits 1 when it is /dev/full, and says why on standard error."""

import subprocess

import olma_e2e as e2e


def main():
    folder = e2e.prepare_program(e2e.build_dir_from_argv())
    e2e.write_sets(folder, 201, 202)
    for args in (["--help"], ["--version"], ["--diagnose"],
                 ["--check", "--begin", "201", "--end", "202"]):
        with open("/dev/full", "w") as full:
            done = subprocess.run([str(folder / "olma"), *args], stdout=full,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                                  cwd=folder, env=e2e.base_environment(), timeout=30)
        e2e.check(done.returncode == 1, None, f"{args} to /dev/full: status {done.returncode}")
        if args == ["--diagnose"]:
            e2e.check("No space left on device" in done.stderr, None,
                      f"--diagnose says why: {done.stderr!r}")


if __name__ == "__main__":
    e2e.run(main)
