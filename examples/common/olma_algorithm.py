"""What every OLMA algorithm program in Python shares: finding its own folder, reading the work
file, writing the three data files of one output set, and the run that ties them together.

The same contract, and byte for byte the same files, as the C++ header olma_algorithm.h beside
this module. The front end writes the work file d505.wrk into the program's folder: the begin
and end output numbers, one per line. For every number n from begin to end the program writes
d505_NNN.0 (x spacings), d505_NNN.1 (y spacings) and d505_NNN.2 (field values), NNN being n
zero-padded to three digits, and deletes the work file only when all of them were written. A
work file left behind tells the front end that the run failed. The program is started with no
arguments, in the front end's current directory, which need not be its own folder. A set the
front end would not draw as written (see ``olma --check``) is refused before any of its files is
written, with an AlgorithmError that names the set, the value and the rule.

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


def _step_file(steps, comment, what):
    return (str(len(steps)).encode() + b"\r\n" + _line(comment, what) +
            " ".join(format_value(v) for v in steps).encode() + b"\r\n")


class RunRecord:
    """What the sets written so far in one run have in common, for the rules that hold over a
    run: the drawing shows every set of the range on the grid of the last one, scaled by the
    range of values of them all."""

    def __init__(self):
        self.any = False
        self.first_number = 0
        self.x_steps = []
        self.y_steps = []
        self.low = 0.0
        self.high = 0.0

    def record(self, number, data_set):
        low = min(min(row) for row in data_set.values)
        high = max(max(row) for row in data_set.values)
        if not self.any:
            self.any, self.first_number = True, number
            self.x_steps, self.y_steps = list(data_set.x_steps), list(data_set.y_steps)
            self.low, self.high = low, high
        self.low, self.high = min(self.low, low), max(self.high, high)


# The ways the drawing can be shown, as `olma --check` names them: mode, width, height, the
# height of a text line, framed.
DRAWING_VIEWS = [(mode, width, height, text, framed)
                 for mode, width, height, text in ((2, 640, 200, 8), (8, 640, 200, 8),
                                                   (9, 640, 350, 14), (11, 640, 480, 14),
                                                   (12, 640, 480, 14))
                 for framed in (False, True)]


def _round16(value):
    """The drawing's rounding into 16 bits (halves to even); None where it stops with error 6."""
    if not -65536.0 < value < 65536.0:
        return None
    r = round(value)
    return r if -32768 <= r <= 32767 else None


def _short(value):
    return "%g" % value


def refusal(number, data_set, run=None):
    """None when OLMA would draw the set as written after the sets already in run (a RunRecord);
    else why not, naming the value, the set and the rule, in the words of `olma --check`."""
    s = data_set
    name = f"set {number}: "
    nx, ny = len(s.x_steps), len(s.y_steps)
    if not (2 <= nx <= 32767 and 2 <= ny <= 32767):
        return name + f"the node counts {nx} x {ny} are not from 2 to 32767"
    if len(s.values) != ny or any(len(row) != nx for row in s.values):
        return name + f"the values must be {ny} rows of {nx}, one row for each y node"
    if len(s.header) != 10:
        return name + f"it has {len(s.header)} header lines; 10 expected"

    def one_line(text):
        return not any(c in text for c in "\r\n\x1a") and len(text.encode("utf-8")) < 65536

    for k, line in enumerate(s.header, 1):
        if "," in line:
            return name + (f'header line {k} "{line}" holds a comma, which ends the item there: '
                           "the field would be read one item late")
        if '"' in line:
            return name + (f'header line {k} "{line}" holds a double quote, which starts a quoted '
                           "item: the field would be read out of step")
        if not one_line(line):
            return name + (f"header line {k} is not one line (a line break, a Ctrl-Z or more "
                           "than 65535 bytes)")
    for line in (s.columns_note, s.x_comment, s.y_comment):
        if not one_line(line):
            return name + (f'the comment "{line}" is not one line (a line break, a Ctrl-Z or '
                           "more than 65535 bytes)")
    span = []
    for axis, steps in (("x", s.x_steps), ("y", s.y_steps)):
        for k, v in enumerate(steps, 1):
            if not math.isfinite(v):
                return name + f"{axis} spacing {k} is {_short(v)}: every value must be a finite number"
        total = 0.0
        for v in steps[:-1]:
            total += v
        if total == 0:
            return name + (f"the {axis} spacings add up to 0: the grid has no "
                           f"{'width' if axis == 'x' else 'depth'} and the drawing stops with "
                           "error 11")
        if not math.isfinite(total) or abs(total) < 423.0 / sys.float_info.max:
            return name + (f"the {axis} spacings add up to {_short(total)}, which the drawing "
                           "cannot scale to the screen: it stops with error 6")
        span.append(total)
    low = high = s.values[0][0]
    for i, row in enumerate(s.values, 1):
        for j, v in enumerate(row, 1):
            if not math.isfinite(v):
                return name + (f"the value at x node {j} of row {i} is {_short(v)}: every value "
                               "must be a finite number")
        low, high = min(low, min(row)), max(high, max(row))
    if run is not None and run.any:
        if len(run.x_steps) != nx or len(run.y_steps) != ny:
            return name + (f"its grid of {nx} x {ny} nodes differs from set {run.first_number}'s "
                           f"{len(run.x_steps)} x {len(run.y_steps)}: every set of a run must "
                           "have the same node counts")
        for axis, steps, first in (("x", s.x_steps, run.x_steps), ("y", s.y_steps, run.y_steps)):
            for k in range(len(first) - 1):
                if steps[k] != first[k]:
                    return name + (f"{axis} spacing {k + 1} is {_short(steps[k])} but "
                                   f"{_short(first[k])} in set {run.first_number}: the drawing "
                                   "draws every set of a run on the grid of the last one")
        low, high = min(low, run.low), max(high, run.high)
    spread = high - low
    if high > low and not math.isfinite(spread):
        return name + (f"the values run from {_short(low)} to {_short(high)}, a span beyond the "
                       "largest number: the drawing stops with error 6")
    for mode, width, height, text, framed in DRAWING_VIEWS:
        within = f" (in mode {mode} {'framed' if framed else 'full screen'})"
        # The drawing's layout and its arithmetic, step by step.
        area_top = 10 + text if framed else 0
        bottom = height - 1
        x0, x1, y0, y1 = 10, width - 1 - 10, 10, bottom - area_top - 10
        dx, dy = round((x1 - x0) / 3.0), round((y1 - y0) / 2.0)
        w_x, w_y, h_z = x1 - dx, dy - y0, y1 - dy
        z_scale = 0.0
        if high > low:
            z_scale = h_z / spread if spread >= h_z / sys.float_info.max else math.inf
            if not math.isfinite(z_scale):
                return name + (f"the values span only {_short(spread)}, too little to scale the "
                               "picture's height by: the drawing stops with error 6")
        sx, sy, sk = w_x / span[0], w_y / span[1], (dx - x0) / span[1]
        column_x = []
        cx = 0.0
        for j in range(nx):
            column_x.append(sx * cx + dx)
            cx += s.x_steps[j]
            x = _round16(column_x[j])
            if x is None or not 0 <= x < width:
                return name + (f"x spacing {j} ({_short(s.x_steps[max(j - 1, 0)])}) puts x node "
                               f"{j + 1} off the screen (columns 0 to {width - 1}): the drawing "
                               f"stops with error {6 if x is None else 9}")
        low_x, high_x = min(column_x), max(column_x)
        cy = 0.0
        for i in range(ny):
            back = sk * cy
            spacing = f"y spacing {i} ({_short(s.y_steps[i - 1])}) " if i else ""
            base = _round16(dy - sy * cy)
            if base is None:
                return name + (f"{spacing}puts row {i + 1} beyond the heights the drawing can "
                               f"convert: it stops with error 6{within}")
            cy += s.y_steps[i]
            a, b = _round16(low_x - back), _round16(high_x - back)
            if a is None or b is None or a < 0 or b >= width:
                return name + (f"{spacing}slants row {i + 1} off the screen (columns 0 to "
                               f"{width - 1}): the drawing stops with error 9")
            if not high > low:
                continue
            row = s.values[i]
            hl = _round16(z_scale * (min(row) - low) + base)
            hh = _round16(z_scale * (max(row) - low) + base)
            if hl is None or hh is None:
                return name + (f"{spacing}puts row {i + 1} beyond the heights the drawing can "
                               f"convert: it stops with error 6{within}")
            if hh > bottom or hl < 0:
                return name + (f"{spacing}puts row {i + 1} at heights {hl} to {hh}, off the "
                               f"screen (heights 0 to {bottom}): the drawing would leave part of "
                               f"it out{within}")
    return None


def _line(text, what):
    if "\r" in text or "\n" in text:
        raise AlgorithmError(f"the {what} must be one line")
    return text.encode("utf-8") + b"\r\n"


def data_set_files(number, data_set, run=None):
    """The three files of one output set as (name, bytes) pairs; an AlgorithmError naming the
    value, the set and the rule when OLMA would not draw the set as written."""
    s = data_set
    why = refusal(number, s, run)
    if why:
        raise AlgorithmError(why)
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


def remove_data_set(directory, number):
    """Removes whatever files of this number an earlier run left, so that no old picture stands
    in for a set that was refused."""
    for extension in (".0", ".1", ".2"):
        _remove_quietly(directory + "d505_" + number_text(number) + extension)


def write_data_set(directory, number, data_set, run=None):
    """Writes the three files of one output set into the folder (ending in "/"), or none: a set
    OLMA would not draw as written is refused before anything is written, and what an earlier
    run left under its number is removed. With a RunRecord, the set is checked against the
    sets written before it in the run and then recorded there."""
    try:
        files = data_set_files(number, data_set, run)
        for name, data in files:
            write_file_atomically(directory + name, data)
    except AlgorithmError:
        remove_data_set(directory, number)
        raise
    if run is not None:
        run.record(number, data_set)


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
        run_record = RunRecord()
        for n in range(begin, end + 1):
            solver.advance_to(n - begin)
            note = solver.progress()
            print(f"{name}: writing set {n}" + (f" ({note})" if note else ""), flush=True)
            write_data_set(directory, n, solver.output(n), run_record)
        # One value over the whole run leaves the drawing nothing to scale by.
        if run_record.any and run_record.low == run_record.high:
            for n in range(begin, end + 1):
                remove_data_set(directory, n)
            raise AlgorithmError(f"every value of sets {begin} to {end} is "
                                 f"{_short(run_record.low)}: the drawing needs at least two "
                                 "different values (it would stop with error 11)")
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
