#!/usr/bin/env python3
"""Builds the help file d505.hlp from the UTF-8 help texts beside this script.

usage: make_help.py OUTPUT SOURCE...

The sources are joined in the order given. The help file is code page 437 text with CR LF line
ends; its first line is the number of text lines that follow. A line "#" + seven digits starts
the section the program opens for that help code. The file ends with a blank line, so that the
viewer, which stops scrolling one line short of the count, can show the last line of text.

The build stops with a message naming the file and line for anything the help window could not
show as written: a line longer than the window's 48 columns (the viewer cuts it), a character
code page 437 lacks, a tab or other control character, a malformed or repeated section marker.
"""

import os
import re
import sys

WIDTH = 48
MAX_LINES = 32767
MARKER = re.compile(r"#(\d{7})")


def check_line(line, where, seen, errors):
    if len(line) > WIDTH:
        errors.append(f"{where}: line has {len(line)} characters; the help window shows {WIDTH}")
    for column, ch in enumerate(line, 1):
        if ord(ch) < 32 or ord(ch) == 127:
            errors.append(f"{where}:{column}: control character U+{ord(ch):04X} (use blanks, not tabs)")
            continue
        try:
            ch.encode("cp437")
        except UnicodeEncodeError:
            errors.append(f"{where}:{column}: {ch!r} (U+{ord(ch):04X}) is not in code page 437")
    if line.startswith("#") and len(line) > 1 and line[1].isdigit():
        match = MARKER.match(line)
        if not match or (len(line) > 8 and line[8] != " "):
            errors.append(f"{where}: a section marker is '#' and seven digits, then a blank")
        elif match.group(1) in seen:
            errors.append(f"{where}: section {match.group(1)} again (first at {seen[match.group(1)]})")
        else:
            seen[match.group(1)] = where


def main(argv):
    if len(argv) < 3:
        print("usage: make_help.py OUTPUT SOURCE...", file=sys.stderr)
        return 2
    output, sources = argv[1], argv[2:]
    lines, errors, seen = [], [], {}
    for path in sources:
        try:
            with open(path, encoding="utf-8", newline="") as f:
                text = f.read()
        except (OSError, UnicodeDecodeError) as e:
            errors.append(f"{path}: cannot read as UTF-8 text: {e}")
            continue
        if text.startswith("\ufeff"):
            text = text[1:]
        text = text.replace("\r\n", "\n")
        if text.endswith("\n"):
            text = text[:-1]
        for number, line in enumerate(text.split("\n"), 1):
            line = line.rstrip(" ")
            check_line(line, f"{path}:{number}", seen, errors)
            lines.append(line)
    # The viewer scrolls no further than one line short of the count, so a blank line ends the
    # file and every line of text can be brought into the window.
    if lines and lines[-1] != "":
        lines.append("")
    if len(lines) > MAX_LINES:
        errors.append(f"{len(lines)} lines; the help file holds at most {MAX_LINES}")
    if errors:
        for message in errors:
            print(f"make_help.py: {message}", file=sys.stderr)
        return 1

    data = (str(len(lines)) + "\r\n" + "".join(line + "\r\n" for line in lines)).encode("cp437")
    # Written beside the target and renamed, so a failed build never leaves half a help file.
    temporary = output + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
