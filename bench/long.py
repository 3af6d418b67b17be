#!/usr/bin/env python3
"""Runs doxview and less side by side on long texts (10 MiB and 256 MiB by
default), each in its own 80x25 pseudo-terminal, and prints the medians:

  start-up      time from start to the first full screen (doxview: its
                opening menu; less: the first page)
  End, PgDn     time from the key to the last byte (PgDn from the top)
  absent word   a folded search from the top for a word that is nowhere:
                doxview F1 ... to "End of Search", less /word to
                "Pattern not found"
  last line     a search from the top for a word only the last line holds,
                to the last byte of the page that shows it
  peak memory   the process's peak resident set (VmHWM) after End

doxview runs in two shapes: the reader that `doxpack --into` makes with the
text, and `doxview FILE`. A shape the build cannot make yet (doxpack refuses
the text, doxview takes no file) is left out of the table with the reason,
so the rows fill in once it can. The same searches and moves are timed
inside the process as well, on the virtual console, by the build's
doxview_long_bench (`cmake --build BUILD --target doxview_long_bench`).

    bench/long.py BUILD_DIR [--sizes 10,256] [--runs N] [--markdown]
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
from run import Terminal, environment, plain  # noqa: E402

ABSENT_WORD = "xylograph"
LAST_LINE_WORD = "lighthouse"
LAST_LINE = b"At the end of the road stands the lighthouse."

# Invented prose over a vocabulary with every letter in it, so that a
# search's first candidates are as common as in a real text.
WORDS = (
    "the a of and to in is was it you that he for on are with as his they be at one have this "
    "from or had by hot word but what some we can out other were all there when up use your how "
    "said an each she which do their time if will way about many then them write would like so "
    "these her long make thing see him two has look more day could go come did number sound no "
    "most people my over know water than call first who may down side been now find any new "
    "work part take get place made live where after back little only round man year came show "
    "every good me give our under name very through just form sentence great think say help low "
    "line differ turn cause much mean before move right boy old too same tell does set three "
    "want air well also play small end put home read hand port large spell add even land here "
    "must big high such follow act why ask men change went light kind off need house picture try "
    "us again animal point mother world near build self earth father head stand own page should "
    "country found answer school grow study still learn plant cover food sun four between state "
    "keep eye never last let thought city tree cross farm hard start might story saw far sea draw "
    "left late run don't while press close night real life few north open seem together next "
    "white children begin got walk example ease paper group always music those both mark often "
    "letter until mile river car feet care second book carry took science eat room friend began "
    "idea fish mountain stop once base hear horse cut sure watch colour face wood main enough "
    "plain girl usual young ready above ever red list though feel talk bird soon body dog family "
    "direct pose leave song measure door product black short numeral class wind question happen "
    "complete ship area half rock order fire south problem piece told knew pass since top whole "
    "king space heard best hour better true during hundred five remember step early hold west "
    "ground interest reach fast verb sing listen six table travel less morning ten simple several "
    "vowel toward war lay against pattern slow centre love person money serve appear road map "
    "rain rule govern pull cold notice voice unit power town fine certain fly fall lead cry dark "
    "machine note wait plan figure star box noun field rest correct able pound done beauty drive "
    "stood contain front teach week final gave green oh quick develop ocean warm free minute "
    "strong special mind behind clear tail produce fact street inch multiply nothing course stay "
    "wheel full force blue object decide surface deep moon island foot system busy test record "
    "boat common gold possible plane stead dry wonder laugh thousand ago ran check game shape "
    "equate miss brought heat snow tire bring yes distant fill east paint language among exit "
    "jazz quiz zone zero quote quartz jinx fizz puzzle squeeze jump major quilt lazy oxen wax"
).split()


def write_text(path, mebibytes):
    """Paragraphs of at most 72 columns up to the size, then a last line
    with LAST_LINE_WORD; nowhere ABSENT_WORD. A few MiB are made and
    written again and again, which is the same work for both programs."""
    generator = random.Random(21)
    lines, line = [], ""
    size = 0
    while size < 4 * 1024 * 1024:
        word = generator.choice(WORDS)
        if generator.random() < 0.08:
            word = word.capitalize()
        if len(line) + 1 + len(word) > 72:
            lines.append(line)
            size += len(line) + 1
            line = ""
            if generator.random() < 0.12:
                lines.append("")
                size += 1
        line = word if not line else line + " " + word
    chunk = ("\n".join(lines) + "\n").encode()
    target = mebibytes * 1024 * 1024
    last = LAST_LINE + b"\n"
    with open(path, "wb") as f:
        written = 0
        while written + len(chunk) + len(last) <= target:
            f.write(chunk)
            written += len(chunk)
        rest = target - written - len(last)
        tail = chunk[:rest]
        tail = tail[: tail.rfind(b"\n") + 1]
        f.write(tail + last)


# Keys as xterm sends them outside application cursor mode, and in it.
F1 = b"\x1bOP"


def key(terminal, normal, application):
    return terminal.key(application if terminal.application_cursor else normal)[1]


def search(terminal, typed, start, text, limit=120.0):
    """Types `typed` and waits for its echo, then sends `start`: the time
    from it to the last byte of the output that shows `text` (waiting for
    the text, since a long search is silent for longer than a pause)."""
    terminal.send(typed)
    terminal.until_quiet(5.0)
    sent = terminal.send(start)
    _, last = terminal.until_text(text, limit)
    return last - sent


def run_less(path):
    terminal = Terminal(["/usr/bin/less", path], environment())
    _, first = terminal.until_quiet(60.0)
    result = {"start-up s": first - terminal.started}
    result["pgdn s"] = key(terminal, b"\x1b[6~", b"\x1b[6~")
    result["end s"] = key(terminal, b"\x1b[F", b"\x1bOF")
    result["peak memory kB"] = terminal.peak_memory_kb()
    key(terminal, b"\x1b[H", b"\x1bOH")
    # Searches in less are case-sensitive unless -i is given; -i is typed
    # as a command so that both programs fold a-z.
    terminal.send(b"-i")
    terminal.until_quiet(5.0)
    result["absent s"] = search(terminal, b"/" + ABSENT_WORD.encode(), b"\r",
                                b"Pattern not found")
    key(terminal, b"\x1b[H", b"\x1bOH")
    result["last line s"] = search(terminal, b"/" + LAST_LINE_WORD.encode(), b"\r",
                                   LAST_LINE_WORD.encode())
    terminal.finish([b"q"])
    return result


def run_doxview(argv):
    terminal = Terminal(argv, environment())
    _, menu = terminal.until_text(b"Use our own viewer", 60.0)
    result = {"start-up s": menu - terminal.started}
    terminal.send(b"\r")
    terminal.until_text(b"Quit")
    result["pgdn s"] = key(terminal, b"\x1b[6~", b"\x1b[6~")
    result["end s"] = key(terminal, b"\x1b[F", b"\x1bOF")
    result["peak memory kB"] = terminal.peak_memory_kb()
    key(terminal, b"\x1b[H", b"\x1bOH")
    # F1, the word, Enter in the field, then the timed Enter on the case
    # choice (folded).
    result["absent s"] = search(terminal, F1 + ABSENT_WORD.encode() + b"\r", b"\r",
                                b"End of Search")
    terminal.until_quiet(5.0)  # the box goes by itself
    result["last line s"] = search(terminal, F1 + LAST_LINE_WORD.encode() + b"\r", b"\r",
                                   LAST_LINE_WORD.encode())
    terminal.finish([b"\x1b", b"\x1b", b"x"])
    return result


def packed_reader(build, text, scratch):
    """The reader doxpack makes with the text, or None and doxpack's reason."""
    reader = os.path.join(scratch, "reader")
    done = subprocess.run([os.path.join(build, "doxpack"), "--into",
                           os.path.join(build, "doxview"), text, "-o", reader],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return None, (done.stderr.strip().splitlines() or ["doxpack failed"])[-1]
    return [reader], None


def file_viewer(build, text):
    """`doxview FILE`, or None when this doxview takes no file."""
    program = os.path.join(build, "doxview")
    done = subprocess.run([program, "--help"], capture_output=True, text=True)
    if "FILE" not in done.stdout:
        return None, "doxview --help names no FILE: this doxview shows only its own document"
    return [program, text], None


def in_process(build, text, runs):
    program = os.path.join(build, "bench", "doxview_long_bench")
    if not os.path.exists(program):
        return None
    done = subprocess.run([program, text, str(runs)], capture_output=True, text=True, check=True)
    values = dict(line.split() for line in done.stdout.splitlines())
    return {name: float(value) for name, value in values.items()}


ROWS = [
    ("start-up to first full screen (ms)", "start-up s", 1000),
    ("PgDn: key to last byte (ms)", "pgdn s", 1000),
    ("End: key to last byte (ms)", "end s", 1000),
    ("absent word: search to its end (ms)", "absent s", 1000),
    ("word on the last line: search to its page (ms)", "last line s", 1000),
    ("peak memory after End, VmHWM (kB)", "peak memory kB", 1),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview and doxpack")
    parser.add_argument("--sizes", default="10,256", help="text sizes in MiB, comma-separated")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--markdown", action="store_true", help="print Markdown tables")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory() as scratch:
        for size in [int(s) for s in arguments.sizes.split(",")]:
            text = os.path.join(scratch, "text-%d.txt" % size)
            write_text(text, size)
            lines = sum(1 for _ in open(text, "rb"))
            shapes = {"less": ["/usr/bin/less", text]}
            reasons = {}
            for name, (argv, reason) in (("doxview (packed reader)", packed_reader(
                    arguments.build, text, scratch)), ("doxview FILE", file_viewer(
                        arguments.build, text))):
                if argv is None:
                    reasons[name] = reason
                else:
                    shapes[name] = argv
            results = {name: [] for name in shapes}
            for _ in range(arguments.runs):
                for name, argv in shapes.items():
                    run = run_less if name == "less" else run_doxview
                    results[name].append(run(argv if name != "less" else text))
            names = [n for n in shapes if n != "less"] + ["less"]
            title = "%d MiB, %s lines, median of %d runs" % (size, format(lines, ","),
                                                             arguments.runs)
            if arguments.markdown:
                print("\n%s\n" % title)
                print("| measure | " + " | ".join(names) + " |")
                print("|---|" + "---:|" * len(names))
            else:
                print("\n" + title)
            for label, field, scale in ROWS:
                values = []
                for name in names:
                    value = statistics.median(r[field] for r in results[name]) * scale
                    values.append("%.1f" % value if scale != 1 else "%d" % value)
                if arguments.markdown:
                    print("| %s | %s |" % (label, " | ".join(values)))
                else:
                    print("%-48s %s" % (label, "  ".join("%12s" % v for v in values)))
            for name, reason in reasons.items():
                print("\n%s: not measured: %s" % (name, reason))
            timed = in_process(arguments.build, text, max(arguments.runs, 5))
            if timed is not None:
                print("\nInside the process (virtual console), %s lines: End %.3f ms, "
                      "PgDn %.3f ms, Home %.3f ms, absent word %.1f ms, last-line word %.1f ms"
                      % (format(int(timed["lines"]), ","), timed["end"], timed["pgdn"],
                         timed["home"], timed["search-absent"], timed["search-last"]))


if __name__ == "__main__":
    main()
