"""What every OLMA algorithm program in Python shares: finding its own folder, reading the work
file, writing the three data files of one output set, and the run that ties them together.

The same contract, and byte for byte the same files, as the C++ header olma_algorithm.h beside
this module. The front end writes the work file d505.wrk into the program's folder: the begin
and end output numbers, one per line. For every number n from begin to end the program writes
d505_NNN.0 (x spacings), d505_NNN.1 (y spacings) and d505_NNN.2 (field values), NNN being n
zero-padded to three digits, and deletes the work file only when all of them were written. A
work file left behind tells the front end that the run failed.

Only the standard library is used. A program is a script named d505_NNN.exe, executable, with
``#!/usr/bin/env python3`` as its first line, in the same folder as this module::

    import olma_algorithm as olma

    class MyMethod(olma.Solver):
        name = "My method"
        def advance_to(self, level): ...
        def output(self, number): return olma.DataSet(...)

    if __name__ == "__main__":
        raise SystemExit(olma.run(MyMethod()))
"""

import math
import os
import sys

# The most sets one run writes: a bound against a mistyped range filling the disk.
MAX_SETS = 10000
# Output numbers are named with digits only, so they cannot be negative.
MAX_NUMBER = 99999

WORK_FILE = "d505.wrk"


class AlgorithmError(Exception):
    """A failure the run reports on standard error before it ends with status 1."""


def program_directory():
    """The folder of the running program, ending in "/".

    The front end starts the program with its own path, and that path, links resolved, is
    where the work file is (the current directory is not it)."""
    main = sys.argv[0] if sys.argv and sys.argv[0] else ""
    if not main:
        raise AlgorithmError("cannot find the program's own folder")
    return os.path.dirname(os.path.realpath(main)) + "/"


def _parse_whole_number(line):
    """One line of the work file: blanks around an optional sign and decimal digits."""
    blanks = b" \t\r"
    i, n = 0, len(line)
    while i < n and line[i] in blanks:
        i += 1
    negative = False
    if i < n and line[i] in b"-+":
        negative = line[i] == ord("-")
        i += 1
    start = i
    value = 0
    while i < n and ord("0") <= line[i] <= ord("9"):
        if value > MAX_NUMBER:
            return None
        value = value * 10 + line[i] - ord("0")
        i += 1
    if i == start:
        return None
    while i < n and line[i] in blanks:
        i += 1
    if i != n:
        return None
    return -value if negative else value


def read_work_file(path):
    """The begin and end numbers. The front end writes " 201" CR LF " 211" CR LF; lines ended
    by LF alone, extra blanks and empty lines after the two numbers are accepted as well."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise AlgorithmError(f"cannot open the work file {path}: {e.strerror}") from None
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    numbers = []
    for k, what in enumerate(("begin", "end")):
        value = _parse_whole_number(lines[k]) if k < len(lines) else None
        if value is None:
            raise AlgorithmError(f"the work file {path} is malformed: line {k + 1} must hold the "
                                 f"{what} number")
        numbers.append(value)
    if any(line.strip(b" \t\r") for line in lines[2:]):
        raise AlgorithmError(f"the work file {path} is malformed: more than two numbers")
    begin, end = numbers
    if begin < 0 or end < 0:
        raise AlgorithmError(f"the work file {path} asks for negative output numbers")
    if end >= begin and end - begin + 1 > MAX_SETS:
        raise AlgorithmError(f"the work file {path} asks for more than {MAX_SETS} output sets")
    return begin, end


def number_text(n):
    """An output number as it appears in file names: at least three digits."""
    return f"{n:03d}"


def format_value(value):
    """A value in the data files: -1.234567E+02, with a blank in place of the sign when
    positive so that the columns line up."""
    if value == 0.0:
        value = 0.0  # no "-0.000000E+00"
    return "% .6E" % value


class DataSet:
    """One output set: the grid and the field at its nodes.

    x_steps and y_steps are the spacings between neighbouring nodes, each with an unused last
    value (0); values holds one row per y node, each with one value per x node. header is ten
    lines and columns_note the line after them; none of these may hold a comma or a double
    quote, or the front end's reader would split or join them."""

    def __init__(self, x_steps, y_steps, values, header, columns_note="", x_comment="x spacings",
                 y_comment="y spacings"):
        self.x_steps = list(x_steps)
        self.y_steps = list(y_steps)
        self.values = [list(row) for row in values]
        self.header = list(header)
        self.columns_note = columns_note
        self.x_comment = x_comment
        self.y_comment = y_comment


def steps_of(nodes):
    """The spacings between neighbouring node positions, with the unused last value 0."""
    return [b - a for a, b in zip(nodes, nodes[1:])] + [0.0]


def _unguessable_name(path):
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    return path + "." + "".join(digits[b % 36] for b in os.urandom(8)) + ".tmp"


def write_file_atomically(path, data):
    """Writes a file under a temporary name and renames it into place, so that a reader never
    sees a half-written file under the real name. The temporary file is made new (never a link
    or a file someone planted), and the rename replaces whatever stood at path, a link
    included."""
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC
    fd = -1
    error = None
    for _ in range(16):
        temporary = _unguessable_name(path)
        try:
            fd = os.open(temporary, flags, 0o666)
            break
        except FileExistsError as e:
            error = e
        except OSError as e:
            error = e
            break
    if fd < 0:
        raise AlgorithmError(f"cannot create a file beside {path}: {error.strerror}")
    try:
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
        finally:
            os.close(fd)
    except OSError as e:
        _remove_quietly(temporary)
        raise AlgorithmError(f"cannot write {temporary}: {e.strerror}") from None
    try:
        os.rename(temporary, path)
    except OSError as e:
        _remove_quietly(temporary)
        raise AlgorithmError(f"cannot rename {temporary} to {path}: {e.strerror}") from None


def _remove_quietly(path):
    try:
        os.unlink(path)
    except OSError:
        pass


def _line(text, what):
    if "\r" in text or "\n" in text:
        raise AlgorithmError(f"internal error: the {what} must be one line")
    return text.encode("utf-8") + b"\r\n"


def _step_file(steps, comment, what):
    return (str(len(steps)).encode() + b"\r\n" + _line(comment, what) +
            " ".join(format_value(v) for v in steps).encode() + b"\r\n")


def data_set_files(number, data_set):
    """The three files of one output set as (name, bytes) pairs."""
    s = data_set
    nx, ny = len(s.x_steps), len(s.y_steps)
    if (nx < 2 or ny < 2 or len(s.values) != ny or any(len(row) != nx for row in s.values) or
            len(s.header) != 10):
        raise AlgorithmError("internal error: inconsistent output set")
    for line in list(s.header) + [s.columns_note]:
        if "," in line or '"' in line:
            raise AlgorithmError(f"internal error: a header line holds a comma or a quote: {line}")
    for row in s.values:
        for v in row:
            if not math.isfinite(v):
                raise AlgorithmError(f"the solution is no longer finite at set {number}")
    field = bytearray()
    for line in s.header:
        field += _line(line, "header")
    field += _line(s.columns_note, "columns note")
    for row in s.values:
        field += " ".join(format_value(v) for v in row).encode()
        field += b"\r\n\r\n"  # each row is followed by an empty separator line
    base = "d505_" + number_text(number)
    return [(base + ".0", _step_file(s.x_steps, s.x_comment, "x comment")),
            (base + ".1", _step_file(s.y_steps, s.y_comment, "y comment")),
            (base + ".2", bytes(field))]


def write_data_set(directory, number, data_set):
    """Writes the three files of one output set into the folder (ending in "/")."""
    for name, data in data_set_files(number, data_set):
        write_file_atomically(directory + name, data)


class Solver:
    """A method as the run sees it: level 0 is the initial state, and every further level is
    one output interval later."""

    # What the progress lines call the method, e.g. "Heat equation".
    name = "Algorithm"

    def advance_to(self, level):
        """Advances the solution to the output level (levels only ever increase)."""
        raise NotImplementedError

    def progress(self):
        """What the progress line says about the current level, e.g. "t = 0.5"."""
        return ""

    def output(self, number):
        """The current solution as a DataSet for the given output number."""
        raise NotImplementedError


def run(solver):
    """The whole run of an algorithm program; returns the exit status."""
    name = solver.name
    try:
        directory = program_directory()
        work_file = directory + WORK_FILE
        begin, end = read_work_file(work_file)
        if begin > end:
            print(f"{name}: no output numbers from {begin} to {end}, nothing to compute",
                  flush=True)
        else:
            print(f"{name}: computing sets {begin} to {end}", flush=True)
        for n in range(begin, end + 1):
            solver.advance_to(n - begin)
            note = solver.progress()
            print(f"{name}: writing set {n}" + (f" ({note})" if note else ""), flush=True)
            write_data_set(directory, n, solver.output(n))
        try:
            os.remove(work_file)
        except OSError as e:
            raise AlgorithmError(f"cannot delete the work file {work_file}: {e.strerror}") \
                from None
    except AlgorithmError as e:
        print(f"{name}: {e}", file=sys.stderr, flush=True)
        return 1
    print(f"{name}: done", flush=True)
    return 0
