#!/usr/bin/env python3
"""Times `doxpack --into BUILD/doxview TEXT -o READER` on long texts and
prints the medians of its wall time and of its peak resident set (the
maximum resident set size that `/usr/bin/time -f %M` reports), the memory
also as a multiple of the text's size:

  prose    256 MiB of the invented prose bench/long.py writes (lines of at
           most 72 columns, 4.3 million of them)
  lines    256 MiB in 10,000,000 short lines ("line N of many words ...")

    bench/pack.py BUILD_DIR [--texts prose,lines] [--runs N] [--markdown]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long import write_text  # noqa: E402

MEBIBYTE = 1024 * 1024
SIZE = 256 * MEBIBYTE
LINES = 10_000_000


def write_lines(path):
    """LINES lines that take SIZE bytes together."""
    width = SIZE // LINES
    longer = SIZE - width * LINES  # the first lines take one byte more
    with open(path, "wb") as f:
        batch = []
        for number in range(LINES):
            text = ("line %d of many words here " % number) * 3
            batch.append(text[:width - 1 + (number < longer)].encode() + b"\n")
            if len(batch) == 100_000:
                f.write(b"".join(batch))
                batch = []
        f.write(b"".join(batch))


TEXTS = {
    "prose": lambda path: write_text(path, SIZE // MEBIBYTE),
    "lines": write_lines,
}


def pack(build, text, reader):
    """Seconds and peak kB of one doxpack run."""
    done = subprocess.run(
        ["/usr/bin/time", "-f", "%e %M", os.path.join(build, "doxpack"), "--into",
         os.path.join(build, "doxview"), text, "-o", reader],
        capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("doxpack failed: " + done.stderr.strip())
    seconds, kilobytes = done.stderr.strip().splitlines()[-1].split()
    return float(seconds), int(kilobytes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview and doxpack")
    parser.add_argument("--texts", default="prose,lines", help="which texts, comma-separated")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    arguments = parser.parse_args()

    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for name in arguments.texts.split(","):
            text = os.path.join(scratch, name + ".txt")
            TEXTS[name](text)
            size = os.path.getsize(text)
            with open(text, "rb") as f:
                lines = sum(1 for _ in f)
            runs = [pack(arguments.build, text, os.path.join(scratch, "reader"))
                    for _ in range(arguments.runs)]
            seconds = statistics.median(r[0] for r in runs)
            kilobytes = statistics.median(r[1] for r in runs)
            rows.append((name, size, lines, seconds, kilobytes, kilobytes * 1024 / size))
            os.remove(text)
    title = "doxpack --into, median of %d runs" % arguments.runs
    if arguments.markdown:
        print("| %s | text (bytes) | lines | seconds | peak memory (kB) | x the text |" % title)
        print("|---|---:|---:|---:|---:|---:|")
        for name, size, lines, seconds, kilobytes, ratio in rows:
            print("| %s | %s | %s | %.2f | %s | %.2f |" % (name, format(size, ","),
                                                          format(lines, ","), seconds,
                                                          format(int(kilobytes), ","), ratio))
    else:
        print(title)
        for name, size, lines, seconds, kilobytes, ratio in rows:
            print("%-6s %12d bytes %10d lines %6.2f s %10d kB %5.2fx" % (
                name, size, lines, seconds, kilobytes, ratio))


if __name__ == "__main__":
    main()
