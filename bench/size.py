#!/usr/bin/python3
"""Runs a packed doxview reader and less side by side on long texts, each in
its own 80x25 pseudo-terminal, and prints the medians over several runs:

  start-up      time from start to the first full screen (doxview: its menu)
  viewer        doxview only: Enter on the menu to the viewer's first page
  End, PgDn     time from the key to the last byte of the new screen (End:
                once doxview reads 100% and less shows "(END)")
  absent word   a search for a word the text does not hold: doxview F1 to
                "End of Search!", less /word to "Pattern not found"
  last line     a search for a word only the last line holds, to that line
                ("-" when a program does not get there within a minute)
  peak memory   the process's peak resident set (VmHWM) after End

The texts are made at run time: numbered lines of ordinary words, the last
one holding the word searched for, of 10 MiB and 256 MiB unless told
otherwise; doxpack --into (BUILD_DIR/doxpack) packs each into a reader.
doxview holds the 256 MiB text in its extended document segment, mapped by
the loader; less reads the text file as it needs it.

    bench/size.py BUILD_DIR [--mebibytes N ...] [--runs N] [--markdown]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (the pseudo-terminal of the 590-line benchmark)

try:
    import pyte
except ImportError:
    sys.exit("bench/size.py needs pyte (Debian: python3-pyte) to read the screens")

ABSENT = b"quagmirezz"
LAST_WORD = b"zebrafinch"
F1 = b"\x1bOP"


def write_text(path, mebibytes):
    """Numbered lines of about 50 bytes up to `mebibytes` MiB; only the last
    line holds LAST_WORD. Returns the number of lines."""
    target = mebibytes << 20
    line = 0
    size = 0
    with open(path, "wb") as f:
        chunk = []
        while size < target:
            line += 1
            text = b"Line %d of the long text, with a few words more.\n" % line
            chunk.append(text)
            size += len(text)
            if len(chunk) == 100000:
                f.write(b"".join(chunk))
                chunk = []
        line += 1
        chunk.append(b"Line %d, the last: %s\n" % (line, LAST_WORD))
        f.write(b"".join(chunk))
    return line


class Screen:
    """The 80x25 screen the program's output makes, as a terminal shows it:
    both programs send only what changed, so a text shows on the screen
    long before it shows in the bytes."""

    def __init__(self, terminal):
        self.terminal = terminal
        self.screen = pyte.Screen(run.COLUMNS, run.ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.fed = 0

    def shows(self, text):
        output = self.terminal.output
        self.stream.feed(output[self.fed:])
        self.fed = len(output)
        return text.decode() in "\n".join(self.screen.display)


def timed(screen, data, text, limit=120.0):
    """Sends `data`; the time from it to the last byte once `text` shows,
    or None when it has not shown after `limit` s."""
    terminal = screen.terminal
    sent = terminal.send(data)
    deadline = time.monotonic() + limit
    last = None
    while not screen.shows(text):
        if time.monotonic() > deadline:
            return None
        chunk, when = terminal.read_some(0.5)
        if chunk:
            last = when
    _, quiet = terminal.until_quiet(run.QUIET)
    last = quiet or last
    return last - sent if last is not None else 0.0


def run_doxview(reader, last_line):
    result = {}
    terminal = run.Terminal([reader], run.environment())
    screen = Screen(terminal)
    _, menu = terminal.until_text(b"Use our own viewer", 60.0)
    result["start-up s"] = menu - terminal.started
    result["viewer s"] = timed(screen, b"\r", b"Quit")
    result["pgdn s"] = timed(screen, run.key_bytes(terminal, "pgdn"), b"Line 23 ")
    result["end s"] = timed(screen, run.key_bytes(terminal, "end"), b"% Read 100")
    result["peak memory kB"] = terminal.peak_memory_kb()
    terminal.send(run.key_bytes(terminal, "home"))
    terminal.until_quiet(2.0)
    # The absent word ends in a message box and the viewer again; the last
    # line leaves search mode on its page, which Esc takes to the viewer.
    for key, word, shown, leave in (("absent s", ABSENT, b"End of Search!", b""),
                                    ("last line s", LAST_WORD, last_line, b"\x1b")):
        terminal.send(F1)
        timed(screen, b"", b"search for", 10.0)
        terminal.send(word + b"\r")
        terminal.until_quiet(2.0)
        result[key] = timed(screen, b"\r", shown, 60.0)
        terminal.until_quiet(3.0)
        terminal.send(leave + run.key_bytes(terminal, "home"))
        terminal.until_quiet(2.0)
    terminal.finish([b"\x1b", b"x"])
    return result


def run_less(text, last_line):
    result = {}
    terminal = run.Terminal(["/usr/bin/less", text], run.environment())
    screen = Screen(terminal)
    _, first = terminal.until_quiet(60.0)
    result["start-up s"] = first - terminal.started
    result["viewer s"] = 0.0
    result["pgdn s"] = timed(screen, run.key_bytes(terminal, "pgdn"), b"Line 25 ")
    result["end s"] = timed(screen, run.key_bytes(terminal, "end"), b"(END)", 300.0)
    result["peak memory kB"] = terminal.peak_memory_kb()
    for key, word, shown in (("absent s", ABSENT, b"Pattern not found"),
                             ("last line s", LAST_WORD, last_line)):
        terminal.send(b"g")
        terminal.until_quiet(2.0)
        result[key] = timed(screen, b"/" + word + b"\r", shown, 300.0)
        terminal.send(b"\r")
        terminal.until_quiet(1.0)
    terminal.finish([b"q"])
    return result


ROWS = [
    ("start-up to the first full screen (ms)", "start-up s", 1000),
    ("menu to the viewer's first page (ms)", "viewer s", 1000),
    ("PgDn: key to last byte (ms)", "pgdn s", 1000),
    ("End: key to last byte (ms)", "end s", 1000),
    ("search for an absent word (ms)", "absent s", 1000),
    ("search for a word on the last line (ms)", "last line s", 1000),
    ("peak memory after End, VmHWM (kB)", "peak memory kB", 1),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview and doxpack")
    parser.add_argument("--mebibytes", type=int, nargs="+", default=[10, 256])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--markdown", action="store_true", help="print Markdown tables")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        for mebibytes in arguments.mebibytes:
            text = os.path.join(scratch, "text-%d.txt" % mebibytes)
            reader = os.path.join(scratch, "reader-%d" % mebibytes)
            lines = write_text(text, mebibytes)
            subprocess.run([os.path.join(arguments.build, "doxpack"), "--into",
                            os.path.join(arguments.build, "doxview"), text, "-o", reader],
                           check=True)
            last_line = b"Line %d, the last" % lines
            results = {"doxview": [], "less": []}
            for _ in range(arguments.runs):
                results["doxview"].append(run_doxview(reader, last_line))
                results["less"].append(run_less(text, last_line))
            title = "%d MiB, %s lines, median of %d runs" % (
                mebibytes, format(lines, ","), arguments.runs)
            if arguments.markdown:
                print("\n| %s | packed doxview | less |" % title)
                print("|---|---:|---:|")
            else:
                print("\n%-44s %14s %10s" % (title, "packed doxview", "less"))
            for label, key, scale in ROWS:
                # A row a program never finished (a viewer that cannot reach
                # the last line) shows as "-".
                shown = []
                for name in ("doxview", "less"):
                    values = [r[key] for r in results[name]]
                    if None in values:
                        shown.append("-")
                    else:
                        value = statistics.median(values) * scale
                        shown.append("%.1f" % value if scale != 1 else "%d" % value)
                if arguments.markdown:
                    print("| %s | %s | %s |" % (label, shown[0], shown[1]))
                else:
                    print("%-44s %14s %10s" % (label, shown[0], shown[1]))


if __name__ == "__main__":
    main()
