#!/usr/bin/env python3
"""Runs doxview and less side by side, each in its own 80x25 pseudo-terminal
on the same 590-line document, and prints the medians over several runs:

  start-up      time from start to the first full screen
  one line      bytes written and time from key to last byte for Down
  one page      the same for PgDn, End and Home
  2000 lines    throughput of 2,000 Down keys sent at once, and the CPU
                time (user + system) the program spends on them
  2000 notches  2,000 wheel notches (SGR mouse reports) sent at once: the
                lines moved, the bytes written and the time to the last byte,
                on a document of 2,500 lines (less runs with --mouse)
  idle CPU      CPU time used while waiting 3 s for a key
  peak memory   the process's peak resident set (VmHWM)
  sizes         doxview's bytes for Down and PgDn on terminals of 80x25,
                80x24 (one row of the screen left out) and 120x40 (the
                screen in the middle)

doxview reaches its viewer through the opening menu (Enter on "Use our own
viewer"); less reads the document as plain text. For the wheel, doxview gets
the long document through doxpack --into (BUILD_DIR/doxpack).

    bench/run.py BUILD_DIR [--document FILE] [--runs N] [--term TERM] [--markdown]
"""

import argparse
import fcntl
import os
import re
import select
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLUMNS, ROWS = 80, 25
QUIET = 0.25  # no output for this long: the screen is finished
CSI = re.compile(rb"\x1b(\[[0-9;?<>=]*[ -/]*[@-~]|[()][0-9A-Za-z]|[@-_])")


def plain(data):
    """The text of the terminal output, control sequences taken out."""
    return CSI.sub(b"", data)


class Terminal:
    """A program running on the slave side of a pseudo-terminal."""

    def __init__(self, argv, environment, columns=COLUMNS, rows=ROWS):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.started = time.monotonic()
        pid = os.fork()
        if pid == 0:
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.closerange(3, 256)
            os.execve(argv[0], argv, environment)
        os.close(slave)
        self.pid = pid
        self.master = master
        self.output = b""  # everything the program wrote
        self.application_cursor = False

    def read_some(self, timeout):
        """Reads what is there within `timeout` s; returns the bytes and the
        time the last of them came."""
        # A deadline that has just passed asks for a look without waiting.
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return b"", None
        try:
            data = os.read(self.master, 65536)
        except OSError:
            return b"", None
        self.output += data
        if b"\x1b[?1h" in data:
            self.application_cursor = True
        if b"\x1b[?1l" in data:
            self.application_cursor = False
        return data, time.monotonic()

    def until_quiet(self, limit=15.0):
        """Waits up to `limit` s for output, then reads until the program has
        been quiet for QUIET s: the bytes and the time of the last one (None
        if nothing came)."""
        data, last = b"", None
        deadline = time.monotonic() + limit
        while True:
            wait = QUIET if last is not None else deadline - time.monotonic()
            if wait <= 0:
                break
            chunk, when = self.read_some(wait)
            if not chunk:
                break
            data += chunk
            last = when
        return data, last

    def until_text(self, text, limit=15.0):
        """Reads until `text` shows in the output; then until quiet."""
        seen, seen_last = b"", None
        deadline = time.monotonic() + limit
        while text not in plain(seen):
            if time.monotonic() > deadline:
                raise RuntimeError("timed out waiting for %r" % text)
            chunk, when = self.read_some(0.5)
            if chunk:
                seen += chunk
                seen_last = when
        rest, last = self.until_quiet(QUIET)
        return seen + rest, last if last is not None else seen_last

    def send(self, data):
        """Writes `data`, reading the program's output meanwhile so that
        neither side blocks; returns the time the first byte went."""
        first = time.monotonic()
        while data:
            readable, writable, _ = select.select([self.master], [self.master], [], 1.0)
            if readable:
                self.read_some(0)
            if writable:
                n = os.write(self.master, data[:1024])
                data = data[n:]
        return first

    def key(self, data):
        """One key: the bytes it made the program write, and the time from
        the key to the last of them."""
        sent = self.send(data)
        out, last = self.until_quiet(3.0)
        return len(out), (last - sent) if last is not None else 0.0

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_memory_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def finish(self, keys):
        for data in keys:
            self.send(data)
            self.until_quiet(2.0)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            done, _ = os.waitpid(self.pid, os.WNOHANG)
            if done:
                break
            self.read_some(0.1)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.master)


# Keys as xterm sends them, in normal and in application cursor mode.
KEYS = {
    "down": (b"\x1b[B", b"\x1bOB"),
    "pgdn": (b"\x1b[6~", b"\x1b[6~"),
    "end": (b"\x1b[F", b"\x1bOF"),
    "home": (b"\x1b[H", b"\x1bOH"),
}


def key_bytes(terminal, name):
    return KEYS[name][1 if terminal.application_cursor else 0]


def measure(terminal, start_time):
    result = {"start-up s": start_time}
    for name in ("down", "pgdn", "end", "home"):
        count, latency = terminal.key(key_bytes(terminal, name))
        result[name + " bytes"] = count
        result[name + " s"] = latency
    # 2,000 Down keys at once, from the top of the document, and the CPU
    # time the program spent on them (read once it has been quiet, so that
    # the whole burst is counted and nothing else).
    cpu_before = terminal.cpu_seconds()
    sent = terminal.send(key_bytes(terminal, "down") * 2000)
    out, last = terminal.until_quiet(60.0)
    elapsed = (last - sent) if last is not None else 0.0
    result["2000 down s"] = elapsed
    result["2000 down keys/s"] = 2000 / elapsed if elapsed > 0 else 0.0
    result["2000 down cpu ms"] = (terminal.cpu_seconds() - cpu_before) * 1000
    terminal.key(key_bytes(terminal, "home"))
    # Idle: nothing to do for 3 s.
    before = terminal.cpu_seconds()
    deadline = time.monotonic() + 3.0
    while time.monotonic() < deadline:
        terminal.read_some(deadline - time.monotonic())
    result["idle cpu ms"] = (terminal.cpu_seconds() - before) * 1000
    result["peak memory kB"] = terminal.peak_memory_kb()
    return result


# The wheel: notches down as an SGR mouse report (button 65, pointer at
# column 10, row 10), all written at once, from the top of a document long
# enough that none of them is refused at its end.
WHEEL_NOTCHES = 2000
WHEEL_DOWN = b"\x1b[<65;10;10M"
LONG_DOCUMENT_LINES = 2500


def measure_wheel(terminal, lines_moved):
    """Sends the notches; the lines the program moved (worked out from its
    output by `lines_moved`), the bytes it wrote and the time to the last."""
    start = len(terminal.output)
    sent = terminal.send(WHEEL_DOWN * WHEEL_NOTCHES)
    _, last = terminal.until_quiet(60.0)
    output = terminal.output[start:]
    return {
        "wheel lines": lines_moved(output),
        "wheel bytes": len(output),
        "wheel s": (last - sent) if last is not None else 0.0,
    }


def doxview_lines_moved(output):
    # Each one-line scroll of the page is a scroll of rows 4-25 inside its
    # own scroll region.
    return output.count(b"\x1b[4;25r")


def less_lines_moved(output):
    # less -M ends every redraw with "lines FIRST-LAST/COUNT".
    found = re.findall(rb"lines (\d+)-\d+/\d+", plain(output))
    return int(found[-1]) - 1 if found else 0


def write_long_document(directory):
    path = os.path.join(directory, "long.txt")
    with open(path, "w") as f:
        for i in range(LONG_DOCUMENT_LINES):
            f.write("%04d\n" % i)
    return path


TERM = "xterm-256color"


def environment():
    return {
        "PATH": "/usr/bin:/bin",
        "TERM": TERM,
        "LC_ALL": "C.UTF-8",
        "HOME": "/nonexistent",
        "LESSHISTFILE": "-",
        "LESSSECURE": "1",
    }


def open_viewer(program, columns=COLUMNS, rows=ROWS):
    """Starts doxview and takes it to its viewer as a user does; the
    terminal and the time from the start to the menu's last byte."""
    terminal = Terminal([program], environment(), columns, rows)
    _, menu_time = terminal.until_text(b"Use our own viewer")
    terminal.send(b"\r")
    terminal.until_text(b"Quit")
    return terminal, menu_time - terminal.started


def run_doxview(build):
    terminal, start = open_viewer(os.path.join(build, "doxview"))
    result = measure(terminal, start)
    terminal.finish([b"\x1b", b"x"])
    return result


# Terminal sizes for the bytes of one line and one page.
SIZES = ((80, 25), (80, 24), (120, 40))


def run_doxview_sizes(build):
    result = {}
    for columns, rows in SIZES:
        terminal, _ = open_viewer(os.path.join(build, "doxview"), columns, rows)
        for name in ("down", "pgdn"):
            result["%dx%d %s" % (columns, rows, name)] = terminal.key(key_bytes(terminal, name))[0]
        terminal.finish([b"\x1b", b"x"])
    return result


def run_doxview_wheel(reader):
    terminal, _ = open_viewer(reader)
    result = measure_wheel(terminal, doxview_lines_moved)
    terminal.finish([b"\x1b", b"x"])
    return result


def run_less_wheel(document):
    terminal = Terminal(["/usr/bin/less", "--mouse", "-M", document], environment())
    terminal.until_quiet()
    result = measure_wheel(terminal, less_lines_moved)
    terminal.finish([b"q"])
    return result


def run_less(document):
    less = "/usr/bin/less"
    terminal = Terminal([less, document], environment())
    _, first = terminal.until_quiet()
    start = first - terminal.started
    result = measure(terminal, start)
    terminal.finish([b"q"])
    return result


def main():
    global TERM
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--document", default=os.path.join(here, "..", "data", "walkthrough.txt"),
                        help="the plain-text document for less")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--term", default="xterm-256color", help="the TERM both programs see")
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    arguments = parser.parse_args()
    TERM = arguments.term

    results = {"doxview": [], "less": []}
    with tempfile.TemporaryDirectory() as scratch:
        long_document = write_long_document(scratch)
        long_reader = os.path.join(scratch, "doxview-long")
        subprocess.run([os.path.join(arguments.build, "doxpack"), "--into",
                        os.path.join(arguments.build, "doxview"), long_document, "-o", long_reader],
                       check=True)
        for _ in range(arguments.runs):
            results["doxview"].append(run_doxview(arguments.build))
            results["doxview"][-1].update(run_doxview_wheel(long_reader))
            results["doxview"][-1].update(run_doxview_sizes(arguments.build))
            results["less"].append(run_less(arguments.document))
            results["less"][-1].update(run_less_wheel(long_document))

    rows = [
        ("start-up to first full screen (ms)", "start-up s", 1000),
        ("Down: bytes", "down bytes", 1),
        ("Down: key to last byte (ms)", "down s", 1000),
        ("PgDn: bytes", "pgdn bytes", 1),
        ("PgDn: key to last byte (ms)", "pgdn s", 1000),
        ("End: bytes", "end bytes", 1),
        ("End: key to last byte (ms)", "end s", 1000),
        ("Home: bytes", "home bytes", 1),
        ("Home: key to last byte (ms)", "home s", 1000),
        ("2,000 Down keys at once (ms)", "2000 down s", 1000),
        ("2,000 Down keys at once (keys/s)", "2000 down keys/s", 1),
        ("2,000 Down keys at once: CPU, user + system (ms)", "2000 down cpu ms", 1),
        ("2,000 wheel notches at once: lines moved", "wheel lines", 1),
        ("2,000 wheel notches at once: bytes", "wheel bytes", 1),
        ("2,000 wheel notches at once (ms)", "wheel s", 1000),
        ("CPU while idle for 3 s (ms)", "idle cpu ms", 1),
        ("peak memory, VmHWM (kB)", "peak memory kB", 1),
    ]
    if arguments.markdown:
        print("| median of %d runs | doxview | less |" % arguments.runs)
        print("|---|---:|---:|")
    else:
        print("%-36s %10s %10s   (median of %d runs)" % ("", "doxview", "less", arguments.runs))
    for label, key, scale in rows:
        values = [statistics.median(r[key] for r in results[name]) * scale
                  for name in ("doxview", "less")]
        shown = ["%.1f" % v if scale != 1 or v != int(v) else "%d" % v for v in values]
        if arguments.markdown:
            print("| %s | %s | %s |" % (label, shown[0], shown[1]))
        else:
            print("%-36s %10s %10s" % (label, shown[0], shown[1]))

    def median(key):
        return "%d" % statistics.median(r[key] for r in results["doxview"])

    print()
    if arguments.markdown:
        print("| doxview, median of %d runs | Down: bytes | PgDn: bytes |" % arguments.runs)
        print("|---|---:|---:|")
    else:
        print("%-36s %10s %10s" % ("doxview on a terminal of", "Down", "PgDn"))
    for columns, rows in SIZES:
        label = "%dx%d" % (columns, rows)
        down, pgdn = median(label + " down"), median(label + " pgdn")
        if arguments.markdown:
            print("| %s | %s | %s |" % (label, down, pgdn))
        else:
            print("%-36s %10s %10s" % (label, down, pgdn))


if __name__ == "__main__":
    main()
