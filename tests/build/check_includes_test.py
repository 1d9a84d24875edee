#!/usr/bin/env python3
"""The build's include check, run on small trees of three layers.

A tree that keeps the layers passes and gets its stamp; a relative include (into any layer, or
out of src/) and an include of a higher layer each fail the check with the file and the line,
and no stamp is written. The lines before an include hold what a naive line count in CMake gets
wrong (blank lines, semicolons, brackets), so a wrong line number shows.

usage: check_includes_test.py <cmake> <check_includes.cmake>
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

CMAKE, SCRIPT = sys.argv[1:3] if len(sys.argv) >= 3 else ("cmake", "")
LAYERS = "platform=screen,platform|toolkit=ui,errors|program=state,app"

# Every tree starts from these files, which keep the layers.
BASE = {
    "screen/text.h": "#pragma once\n#include <string>\n",
    "platform/system.h": '#pragma once\n#include "screen/text.h"\n',
    "ui/keys.h": '#pragma once\n#include "platform/system.h"\n#include "screen/text.h"\n',
    "errors/handler.cpp": '#include "ui/keys.h"\n',
    "state/values.h": "#pragma once\n",
    "app/program.cpp": '#include "errors/handler.h"\n#include "ui/keys.h"\n#include "state/values.h"\n',
    # Lines a line counter can trip over, then an include that is only a comment.
    "ui/keys.cpp": ('#include "ui/keys.h"\n\nint a[2] = {1, 2};\nconst char* s = "[";\n\n'
                    '// #include "../state/values.h"\n/* #include "app/program.h" */\n'),
}

# name: (files added or replaced, findings expected: (file:line, words in the message))
CASES = {
    "a tree that keeps the layers": ({}, []),
    "relative include into a higher layer": (
        {"ui/line.cpp": '#include "ui/keys.h"\n\n;\n[\n#include "../state/values.h"\n'},
        [("src/ui/line.cpp:5", ["relative include", "state/values.h in the program layer"])]),
    "relative include into a lower layer": (
        {"errors/handler.cpp": '#include "ui/keys.h"\n#include "../platform/system.h"\n'},
        [("src/errors/handler.cpp:2", ["relative include", "platform layer"])]),
    "relative include within its own folder": (
        {"app/program.cpp": '#include "./program.h"\n'},
        [("src/app/program.cpp:1", ["relative include", "app/program.h"])]),
    "relative include out of src": (
        {"screen/text.cpp": '  #  include "../../tests/support/harness.h"\n'},
        [("src/screen/text.cpp:1", ["relative include", "outside src/"])]),
    "include of a higher layer": (
        {"platform/system.cpp": '#include "platform/system.h"\n#include "ui/keys.h"\n'},
        [("src/platform/system.cpp:2", ["ui/keys.h", "toolkit layer", "above the platform",
                                        "never runs upward"])]),
    "include of a later folder of the same layer": (
        {"screen/text.cpp": '#include "screen/text.h"\n#include "platform/system.h"\n'},
        [("src/screen/text.cpp:2", ["platform/system.h", "after screen/", "platform layer's order",
                                    "no two folders include each other"])]),
    "every finding of several files": (
        {"screen/text.cpp": '#include "app/program.h"\n',
         "ui/keys.cpp": '#include "ui/keys.h"\n\n\n#include "state/values.h"\n'},
        [("src/screen/text.cpp:1", ["app/program.h", "program layer"]),
         ("src/ui/keys.cpp:4", ["state/values.h", "above the toolkit"])]),
}


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in {**BASE, **files}.items():
            path = os.path.join(root, "src", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        stamp = os.path.join(root, "checked")
        done = subprocess.run([CMAKE, f"-DSOURCE_DIR={root}/src", f"-DLAYERS={LAYERS}",
                               f"-DSTAMP={stamp}", "-P", SCRIPT], capture_output=True, text=True)
        # CMake wraps a long message: the words are looked for in the text as one line.
        said = " ".join((done.stdout + done.stderr).split())
        return done.returncode, said, os.path.exists(stamp)


class IncludeCheck(unittest.TestCase):
    def test_cases(self):
        for name, (files, expected) in CASES.items():
            with self.subTest(name):
                status, said, stamped = run_check(files)
                if not expected:
                    self.assertEqual(status, 0, said)
                    self.assertTrue(stamped, "a tree that keeps the layers gets its stamp")
                    continue
                self.assertNotEqual(status, 0, "the check passed a tree that breaks the layers")
                self.assertFalse(stamped, "a failed check wrote its stamp")
                # Each finding from its place (file:line:) to the next one.
                pieces = re.split(r"(src/[\w/.]+:\d+):", said)
                findings = dict(zip(pieces[1::2], pieces[2::2]))
                self.assertEqual(sorted(findings), sorted(place for place, _ in expected), said)
                for place, words in expected:
                    for word in words:
                        self.assertIn(word, findings[place], f"{place}: {said}")

    def test_layers_are_named_as_the_build_names_them(self):
        done = subprocess.run([CMAKE, "-DSOURCE_DIR=/nonexistent", "-DLAYERS=platform", "-P",
                               SCRIPT], capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("layer=folder,folder", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
