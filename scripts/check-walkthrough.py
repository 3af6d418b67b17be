#!/usr/bin/env python3
"""Check the built-in walkthrough before it is packed into the program.

The document block stores each line in code page 437 followed by one NUL,
so the figures below fix the size of the packed text: 21,076 characters
plus 590 NULs make 21,666 bytes, and the line index starts 6 bytes later.
The layout checks keep the text in the shape the viewer is written for:
a boxed header, centred chapter headings underlined with tildes, entries
indented by six spaces, and a centred closing line.

Usage: check-walkthrough.py [path]   (default: data/walkthrough.txt)
Exits 0 when every check passes; otherwise lists each fault and exits 1.
"""

import pathlib
import sys

EXPECTED_LINES = 590
EXPECTED_EMPTY = 157
EXPECTED_LONGEST = 79
EXPECTED_TEXT_CHARS = 21076
BLOCK_HEADER_BYTES = 6
VIEWER_WIDTH = 80
ENTRY_INDENT = " " * 6
PROBLEM = ENTRY_INDENT + "PROBLEM: "

# The only characters allowed beyond printable ASCII: the single-line
# box-drawing set, mapped to their code page 437 bytes.
BOX_CHARS = {
    "\u2502": 179,  # vertical
    "\u2510": 191,  # down and left
    "\u2514": 192,  # up and right
    "\u2500": 196,  # horizontal
    "\u2518": 217,  # up and left
    "\u250c": 218,  # down and right
}


def is_centred(line):
    text = line.lstrip(" ")
    return len(line) - len(text) == (VIEWER_WIDTH - len(text)) // 2


def check_characters(lines, faults):
    for number, line in enumerate(lines, 1):
        if len(line) > EXPECTED_LONGEST:
            faults.append(f"line {number}: {len(line)} characters")
        if "\t" in line:
            faults.append(f"line {number}: tab")
        if line != line.rstrip(" "):
            faults.append(f"line {number}: trailing space")
        for char in line:
            if not (" " <= char <= "~") and char not in BOX_CHARS:
                faults.append(f"line {number}: character U+{ord(char):04X}")


def check_figures(lines, faults):
    # Each box character must pack to its single code page 437 byte, or the
    # character count below would not be the packed size.
    for char, byte in BOX_CHARS.items():
        if char.encode("cp437") != bytes([byte]):
            faults.append(f"U+{ord(char):04X} does not pack to byte {byte}")
    empty = sum(1 for line in lines if not line)
    longest = max(len(line) for line in lines)
    text_chars = sum(len(line.encode("cp437", "replace")) for line in lines)
    packed = text_chars + len(lines)
    print(f"lines {len(lines)}, empty {empty}, longest {longest}, "
          f"characters {text_chars}, packed text {packed} bytes, "
          f"index offset {BLOCK_HEADER_BYTES + packed}")
    for name, got, want in (("lines", len(lines), EXPECTED_LINES),
                            ("empty lines", empty, EXPECTED_EMPTY),
                            ("longest line", longest, EXPECTED_LONGEST),
                            ("characters", text_chars, EXPECTED_TEXT_CHARS)):
        if got != want:
            faults.append(f"{name}: {got}, expected {want}")


def check_header(lines, faults):
    """Returns the index of the first line after the header box."""
    top = lines[0]
    if not (top.startswith("\u250c") and top.endswith("\u2510")
            and set(top[1:-1]) == {"\u2500"}):
        faults.append("line 1: not the top of a box")
        return 1
    number = 1
    while number < len(lines) and lines[number].startswith("\u2502"):
        line = lines[number]
        if not line.endswith("\u2502") or len(line) != len(top):
            faults.append(f"line {number + 1}: box side out of line")
        number += 1
    bottom = lines[number] if number < len(lines) else ""
    if bottom != "\u2514" + "\u2500" * (len(top) - 2) + "\u2518":
        faults.append(f"line {number + 1}: not the bottom of the box")
    if number < 3:
        faults.append("header box holds no text")
    return number + 1


def check_body(lines, start, faults):
    """Walks the chapters and entries; returns (chapters, entries).

    Stops at the first fault in the layout, since everything after it would
    be misread.
    """
    chapters = entries = 0
    last = len(lines) - 1
    number = start
    # The introduction: paragraphs up to the first line underlined with
    # tildes, which must be the first chapter heading.
    while number < last and (not lines[number + 1]
                             or set(lines[number + 1].strip()) != {"~"}):
        number += 1
    while number < last:
        if not is_heading(lines, number):
            faults.append(f"line {number + 1}: expected a centred heading "
                          "underlined with tildes")
            return chapters, entries
        if lines[number + 2:number + 3] != [""]:
            faults.append(f"line {number + 3}: expected an empty line")
            return chapters, entries
        chapters += 1
        number += 3
        while number < last and lines[number].startswith(PROBLEM):
            entries += 1
            number = check_entry(lines, number, faults)
            if number is None:
                return chapters, entries
    if not (lines[last] and is_centred(lines[last])):
        faults.append(f"line {last + 1}: closing line is not centred")
    return chapters, entries


def is_heading(lines, number):
    if number + 1 >= len(lines):
        return False
    heading, underline = lines[number], lines[number + 1]
    return (bool(heading) and is_centred(heading) and is_centred(underline)
            and underline.strip() == "~" * len(heading.strip()))


def run_of_text(lines, number):
    """Index of the first empty line (or the end) at or after number."""
    while number < len(lines) and lines[number]:
        number += 1
    return number


def check_entry(lines, number, faults):
    """Checks one entry starting at its problem line.

    Returns the index of the line after it, or None on a layout fault.
    """
    first = number
    hint = run_of_text(lines, number + 1) + 1
    if hint == first + 2:
        faults.append(f"line {first + 1}: entry has no question")
        return None
    if lines[hint:hint + 1] != [ENTRY_INDENT + "HINT:"]:
        faults.append(f"line {hint + 1}: expected the hint line")
        return None
    after = run_of_text(lines, hint + 1)
    if after == hint + 1:
        faults.append(f"line {hint + 1}: entry has no hint text")
        return None
    for index in range(first, after):
        if lines[index] and not lines[index].startswith(ENTRY_INDENT):
            faults.append(f"line {index + 1}: entry line not indented")
    if (lines[after:after + 2] != ["", ""] or after + 2 >= len(lines)
            or not lines[after + 2]):
        faults.append(f"line {after + 1}: entry must end with exactly "
                      "two empty lines")
        return None
    return after + 2


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / "data" / \
        "walkthrough.txt"
    path = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    raw = path.read_bytes()
    faults = []
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        print(f"{path}: not UTF-8: {error}")
        return 1
    if "\r" in text:
        print(f"{path}: carriage return found: line ends must be LF only")
        return 1
    if not text.endswith("\n"):
        faults.append("no line end after the last line")
    lines = text[:-1].split("\n") if text.endswith("\n") else text.split("\n")

    check_characters(lines, faults)
    check_figures(lines, faults)
    body_start = check_header(lines, faults)
    chapters, entries = check_body(lines, body_start, faults)
    print(f"chapters {chapters}, entries {entries}")

    for fault in faults:
        print(f"{path}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
