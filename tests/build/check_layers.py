#!/usr/bin/env python3
"""Checks the layering of src/ the way the build enforces it.

Every header is compiled on its own with only the include roots of its own layer and the layers
below it, so a header that reaches upward (or forgets an include) fails here even when every
source that includes it happens to have included the missing piece first. Then a file in each
lower layer that deliberately includes a header of a higher layer must fail to compile, with
the header not found: the proof that the roots, not good manners, keep the layers apart.

usage: check_layers.py <c++ compiler> <source dir> <layer roots dir>
"""
import concurrent.futures
import os
import subprocess
import sys
import tempfile

LAYERS = [("platform", ["platform", "screen", "pictures", "terminal", "desktop"]),
          ("toolkit", ["ui", "errors"]),
          ("program", ["state", "draw", "commands", "menu", "app"])]
# A header of the layer above each lower layer, which must stay out of its reach.
UPWARD = {"platform": "ui/keys.h", "toolkit": "app/program.h"}


def compile_source(compiler, roots, text):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as f:
        f.write(text)
        name = f.name
    try:
        flags = ["-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Werror"]
        flags += ["-I" + r for r in roots]
        done = subprocess.run([compiler, *flags, name], capture_output=True, text=True)
        return done.returncode, done.stderr
    finally:
        os.unlink(name)


def main():
    compiler, source, roots_dir = sys.argv[1:4]
    src = os.path.join(source, "src")
    jobs, failures = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for depth, (layer, folders) in enumerate(LAYERS):
            roots = [os.path.join(roots_dir, name) for name, _ in LAYERS[:depth + 1]]
            for folder in folders:
                for header in sorted(os.listdir(os.path.join(src, folder))):
                    if header.endswith(".h"):
                        text = f'#include "{folder}/{header}"\n'
                        jobs.append((f"{folder}/{header} alone in {layer}", True,
                                     pool.submit(compile_source, compiler, roots, text)))
            if layer in UPWARD:
                text = f'#include "{UPWARD[layer]}"\n'
                jobs.append((f"{UPWARD[layer]} from {layer}", False,
                             pool.submit(compile_source, compiler, roots, text)))
        # A relative include would walk around the roots.
        for folder in [f for _, fs in LAYERS for f in fs]:
            for name in os.listdir(os.path.join(src, folder)):
                with open(os.path.join(src, folder, name), encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        if line.startswith("#include") and ('"..' in line or '/../' in line):
                            failures.append(f"{folder}/{name}:{number}: a relative include")
        for what, should_build, job in jobs:
            status, errors = job.result()
            if should_build and status != 0:
                failures.append(f"{what}: does not compile\n{errors}")
            # g++ says "No such file", clang "file not found".
            elif not should_build and (status == 0 or not any(
                    said in errors for said in ("No such file", "file not found"))):
                failures.append(f"{what}: an upward include was not stopped by the include roots"
                                f"\n{errors}")
    for failure in failures:
        print(failure)
    print(f"{len(jobs)} checks, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
