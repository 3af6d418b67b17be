#!/usr/bin/env python3
"""Runs `doxview FILE` and less side by side as pagers, each in its own
80x25 pseudo-terminal, on texts of several sizes (10 MiB, 250 MiB and 1 GiB
by default) and from a pipe, and prints the medians:

  first screen  time from start to the first full screen (doxview opens
                in its viewer, as less does)
  End, PgDn     time from the key to the last byte (PgDn from the top)
  PgUp          time from the key to the last byte, after End
  Home          time from the key to the last byte, after End and PgUp
  absent word   a folded search from the top for a word that is nowhere:
                doxview / ... to "End of Search", less /word to "Pattern
                not found"
  peak memory   the process's peak resident set (VmHWM) after End and the
                search
  pipe          `cat FILE | PROGRAM -`: time to the first full screen,
                then End (the pipe read to its end) and the reader's peak
                memory after it

The texts are bench/long.py's (paragraphs of at most 72 columns, with the
absent word nowhere).

    bench/pager.py BUILD_DIR [--sizes 10,250,1024] [--runs N] [--markdown] [--keys | --pipe]

--keys times the keys alone (no search, no pipe), for a quick look at a
change of the pager's movements; the peak memory is then after Home.
--pipe times the pipe alone.
"""

import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long import ABSENT_WORD, key, search, write_text  # noqa: E402
from run import Terminal, environment  # noqa: E402


def run_less(path, keys_only):
    terminal = Terminal(["/usr/bin/less", path], environment())
    _, first = terminal.until_quiet(60.0)
    result = {"first s": first - terminal.started}
    result["pgdn s"] = key(terminal, b"\x1b[6~", b"\x1b[6~")
    result["end s"] = key(terminal, b"\x1b[F", b"\x1bOF")
    result["pgup s"] = key(terminal, b"\x1b[5~", b"\x1b[5~")
    result["home s"] = key(terminal, b"\x1b[H", b"\x1bOH")
    if keys_only:
        result["peak memory kB"] = terminal.peak_memory_kb()
        terminal.finish([b"q"])
        return result
    terminal.send(b"-i")
    terminal.until_quiet(5.0)
    result["absent s"] = search(terminal, b"/" + ABSENT_WORD.encode(), b"\r",
                                b"Pattern not found", 600.0)
    result["peak memory kB"] = terminal.peak_memory_kb()
    terminal.finish([b"q"])
    return result


def run_doxview(program, path, keys_only):
    terminal = Terminal([program, path], environment())
    _, first = terminal.until_text(b"% Read", 60.0)
    result = {"first s": first - terminal.started}
    result["pgdn s"] = key(terminal, b"\x1b[6~", b"\x1b[6~")
    result["end s"] = key(terminal, b"\x1b[F", b"\x1bOF")
    result["pgup s"] = key(terminal, b"\x1b[5~", b"\x1b[5~")
    result["home s"] = key(terminal, b"\x1b[H", b"\x1bOH")
    if keys_only:
        result["peak memory kB"] = terminal.peak_memory_kb()
        terminal.finish([b"q"])
        return result
    # /, the word, Enter in the field, then the timed Enter on the case
    # choice (folded).
    result["absent s"] = search(terminal, b"/" + ABSENT_WORD.encode() + b"\r", b"\r",
                                b"End of Search", 600.0)
    terminal.until_quiet(5.0)  # the box goes by itself
    result["peak memory kB"] = terminal.peak_memory_kb()
    terminal.finish([b"q"])
    return result


def reader_of_pipe(terminal, program):
    """The pid of the reader that the shell started at the pipe's end."""
    for _ in range(100):
        with open("/proc/%d/task/%d/children" % (terminal.pid, terminal.pid)) as f:
            for child in f.read().split():
                with open("/proc/%s/cmdline" % child, "rb") as c:
                    if c.read().split(b"\0")[0] == program.encode():
                        return int(child)
        time.sleep(0.01)
    raise RuntimeError("no reader under the shell")


def peak_memory_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def from_pipe(argv, path, text, last_text):
    """`cat FILE | PROGRAM -`: the first screen, then End (read to the
    pipe's end, to the last byte of the page that shows the text's last
    line) and the reader's peak memory after it."""
    terminal = Terminal(["/bin/sh", "-c", 'cat "$1" | "$2" -', "-", path, argv], environment())
    _, first = terminal.until_text(text, 60.0)
    result = {"pipe s": first - terminal.started}
    reader = reader_of_pipe(terminal, argv)
    sent = terminal.send(terminal.application_cursor and b"\x1bOF" or b"\x1b[F")
    _, last = terminal.until_text(last_text, 600.0)
    result["pipe end s"] = last - sent
    result["pipe memory kB"] = peak_memory_kb(reader)
    terminal.finish([b"q"])
    return result


ROWS = [
    ("first screen (ms)", "first s", 1000),
    ("PgDn: key to last byte (ms)", "pgdn s", 1000),
    ("End: key to last byte (ms)", "end s", 1000),
    ("PgUp after End: key to last byte (ms)", "pgup s", 1000),
    ("Home after End and PgUp: key to last byte (ms)", "home s", 1000),
    ("absent word: search to its end (ms)", "absent s", 1000),
    ("peak memory after End and the search, VmHWM (kB)", "peak memory kB", 1),
    ("from a pipe: first screen (ms)", "pipe s", 1000),
    ("from a pipe: End, key to the last page (ms)", "pipe end s", 1000),
    ("from a pipe: peak memory after End, VmHWM (kB)", "pipe memory kB", 1),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview")
    parser.add_argument("--sizes", default="10,250,1024", help="text sizes in MiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--markdown", action="store_true", help="print Markdown tables")
    parser.add_argument("--keys", action="store_true", help="time the keys alone")
    parser.add_argument("--pipe", action="store_true", help="time the pipe alone")
    arguments = parser.parse_args()
    program = os.path.join(arguments.build, "doxview")
    with tempfile.TemporaryDirectory() as scratch:
        for size in [int(s) for s in arguments.sizes.split(",")]:
            text = os.path.join(scratch, "text-%d.txt" % size)
            write_text(text, size)
            with open(text, "rb") as f:
                first_line = f.readline().strip()[:40]
                f.seek(-4096, os.SEEK_END)
                last_line = [line for line in f.read().splitlines() if line.strip()][-1][:30]
            results = {"doxview FILE": [], "less": []}
            for _ in range(arguments.runs):
                dox, less = {}, {}
                if not arguments.pipe:
                    dox = run_doxview(program, text, arguments.keys)
                    less = run_less(text, arguments.keys)
                if not arguments.keys or arguments.pipe:
                    dox.update(from_pipe(program, text, first_line, last_line))
                    less.update(from_pipe("/usr/bin/less", text, first_line, last_line))
                results["doxview FILE"].append(dox)
                results["less"].append(less)
            title = "%d MiB, median of %d runs" % (size, arguments.runs)
            names = ["doxview FILE", "less"]
            if arguments.markdown:
                print("\n%s\n" % title)
                print("| measure | " + " | ".join(names) + " |")
                print("|---|" + "---:|" * len(names))
            else:
                print("\n" + title)
            for label, field, scale in ROWS:
                if field not in results["less"][0]:
                    continue
                values = []
                for name in names:
                    value = statistics.median(r[field] for r in results[name]) * scale
                    values.append("%.1f" % value if scale != 1 else "%d" % value)
                if arguments.markdown:
                    print("| %s | %s |" % (label, " | ".join(values)))
                else:
                    print("%-52s %s" % (label, "  ".join("%12s" % v for v in values)))
            os.unlink(text)


if __name__ == "__main__":
    main()
