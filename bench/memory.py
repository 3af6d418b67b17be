#!/usr/bin/env python3
"""Where the resident memory of doxview's stock viewer and of less goes,
from /proc/PID/smaps, each in its own 80x25 pseudo-terminal on the same
590-line document (the `Terminal` of bench/run.py), after Down, PgDn, End
and Home, and prints the medians over several runs (kB):

  program     the executable's own pages (code, data, its document)
  heap        [heap]: what malloc took with brk
  anonymous   mappings of no file (malloc's larger blocks, thread
              stacks, the C++ runtime's pools) and the stack
  own         program + heap + anonymous, the part the program decides
  libc        libc.so.6
  loader      ld-linux (the dynamic loader)
  locale      the locale's files (locale-archive, C.utf8)
  other       every other library and file
  total       all of it (Rss): the resident set now
  peak        VmHWM, the largest resident set so far

    bench/memory.py BUILD_DIR [--document FILE] [--runs N] [--markdown]
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import Terminal, environment, key_bytes, open_viewer  # noqa: E402

PARTS = ["program", "heap", "anonymous", "own", "libc", "loader", "locale", "other", "total",
         "peak"]


def part_of(path, program):
    """Which part a mapping belongs to, by the file it maps."""
    if path == program:
        return "program"
    if path == "[heap]":
        return "heap"
    if path in ("", "[stack]") or path.startswith("[anon"):
        return "anonymous"
    name = os.path.basename(path)
    if name.startswith("libc.so"):
        return "libc"
    if name.startswith("ld-linux") or name.startswith("ld-"):
        return "loader"
    if "/locale" in path or name.startswith("locale-archive"):
        return "locale"
    return "other"


def memory_parts(pid, program):
    """The Rss of each part in kB, with their sum and the peak."""
    parts = dict.fromkeys(PARTS, 0)
    path = ""
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if not fields:
                continue
            if "-" in fields[0] and not fields[0].endswith(":"):
                # A mapping's first line: range, permissions, offset,
                # device, inode, then the path (or none).
                path = " ".join(fields[5:]) if len(fields) > 5 else ""
            elif fields[0] == "Rss:":
                size = int(fields[1])
                parts[part_of(path, program)] += size
                parts["total"] += size
    parts["own"] = parts["program"] + parts["heap"] + parts["anonymous"]
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                parts["peak"] = int(line.split()[1])
    return parts


def walk(terminal):
    """The keys of bench/run.py's one-key rows, in its order."""
    for name in ("down", "pgdn", "end", "home"):
        terminal.key(key_bytes(terminal, name))


def run_doxview(build):
    program = os.path.realpath(os.path.join(build, "doxview"))
    terminal, _ = open_viewer(program)
    walk(terminal)
    parts = memory_parts(terminal.pid, program)
    terminal.finish([b"\x1b", b"x"])
    return parts


def run_less(document):
    program = "/usr/bin/less"
    terminal = Terminal([program, document], environment())
    terminal.until_quiet()
    walk(terminal)
    parts = memory_parts(terminal.pid, os.path.realpath(program))
    terminal.finish([b"q"])
    return parts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview")
    parser.add_argument("--document", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "walkthrough.txt"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    arguments = parser.parse_args()

    results = {"doxview": [], "less": []}
    for _ in range(arguments.runs):
        results["doxview"].append(run_doxview(arguments.build))
        results["less"].append(run_less(arguments.document))
    title = "resident memory in kB, median of %d runs" % arguments.runs
    if arguments.markdown:
        print("| %s | doxview | less |" % title)
        print("|---|---:|---:|")
    else:
        print(title)
    for part in PARTS:
        values = [statistics.median(r[part] for r in results[name]) for name in results]
        if arguments.markdown:
            print("| %s | %d | %d |" % (part, values[0], values[1]))
        else:
            print("%-10s %8d %8d" % (part, values[0], values[1]))


if __name__ == "__main__":
    main()
