#!/usr/bin/env python3
"""Times the text intake on the shapes of text that make a line-by-line
reader slow, against the goal of 3 s each:

  one line      a text of one 16 MiB line (words, some accented), packed
                with doxpack --into --fold --wrap
  CR line ends  a 16 MiB text whose lines end in a carriage return alone,
                to its first page in doxview --view (an 80x25
                pseudo-terminal)
  bare CRs      10 MiB of carriage returns and nothing else, refused by
                doxpack (each one a fault) and shown by doxview --view

Each is the median of --runs runs; the table says whether it met the goal.

    bench/hostile.py BUILD_DIR [--mebibytes 16] [--runs 3] [--markdown]
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import Terminal, environment  # noqa: E402

GOAL_SECONDS = 3.0
WORDS = ["lantern", "harbour", "d\u00e9j\u00e0", "\u0141\u00f3d\u017a", "ferry", "quay", "tide"]


def words(size, separator):
    """About `size` bytes of words in lines of ten, or in one line when
    `separator` is a space."""
    generator = random.Random(29)
    parts, length, count = [], 0, 0
    while length < size:
        word = generator.choice(WORDS)
        count += 1
        end = separator if count % 10 == 0 else " "
        parts.append(word + end)
        length += len(word.encode()) + 1
    return "".join(parts).encode()


def pack(build, text, extra):
    started = time.monotonic()
    subprocess.run([os.path.join(build, "doxpack"), "--into", os.path.join(build, "doxview"),
                    *extra, text, "-o", text + ".reader"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.monotonic() - started


def view(build, text):
    """Seconds from the start of doxview --view to the status bar's last
    byte."""
    terminal = Terminal([os.path.join(build, "doxview"), "--view", text], environment())
    _, last = terminal.until_text(b"% Read", limit=120.0)
    seconds = last - terminal.started
    terminal.finish([b"\x1b"])
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview and doxpack")
    parser.add_argument("--mebibytes", type=int, default=16)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--markdown", action="store_true")
    arguments = parser.parse_args()
    size = arguments.mebibytes << 20
    build = os.path.abspath(arguments.build)
    with tempfile.TemporaryDirectory() as folder:
        one_line = os.path.join(folder, "one-line.txt")
        with open(one_line, "wb") as f:
            f.write(words(size, " "))
        carriage = os.path.join(folder, "cr.txt")
        with open(carriage, "wb") as f:
            f.write(words(size, "\r"))
        bare = os.path.join(folder, "bare.txt")
        with open(bare, "wb") as f:
            f.write(b"\r" * (10 << 20))
        cases = [
            ("one line, doxpack --fold --wrap", lambda: pack(build, one_line, ["--fold", "--wrap"])),
            ("CR line ends, doxview --view", lambda: view(build, carriage)),
            ("bare CRs, doxpack", lambda: pack(build, bare, [])),
            ("bare CRs, doxview --view", lambda: view(build, bare)),
        ]
        rows = []
        for name, run in cases:
            seconds = statistics.median(run() for _ in range(arguments.runs))
            rows.append((name, seconds, "yes" if seconds <= GOAL_SECONDS else "NO"))
    if arguments.markdown:
        print("| shape | seconds | within %.0f s |" % GOAL_SECONDS)
        print("|---|---:|---|")
        for name, seconds, met in rows:
            print("| %s | %.2f | %s |" % (name, seconds, met))
    else:
        for name, seconds, met in rows:
            print("%-34s %6.2f s  %s" % (name, seconds, met))


if __name__ == "__main__":
    main()
