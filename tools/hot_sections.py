#!/usr/bin/env python3
"""Writes app/hot_sections.ld: the code and constants that the stock viewer
touches, in front of the rest and in segments of their own, so that a run
maps as few of the program's pages as it can.

The kernel maps a program's pages around each page it touches, in blocks of
64 kB and more (as far as the page cache holds them and the mapping
reaches), so what a run costs is how many blocks its code and constants are
spread over, not how much of them it runs. This runs BUILD_DIR/doxview
under Valgrind's Lackey (every instruction fetched, every byte read or
written, and the system calls, whose pointers stand for what the kernel
reads for the program), takes it to the viewer as bench/run.py does,
presses the keys of bench/memory.py and 2,000 Down keys and leaves; then it
finds each address in BUILD_DIR/doxview.map (the link map the build
writes) and lists the input sections that were touched, as linker-script
patterns.

    tools/hot_sections.py BUILD_DIR [--output app/hot_sections.ld]

Run it again when the viewer's work moves to other functions, and commit
the script. An entry that no longer matches anything only costs the memory
of what it misses: the linker skips a pattern that matches no section, and
a section that is not listed goes with the rest.
"""

import argparse
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
from run import Terminal, environment, key_bytes  # noqa: E402

# The output sections whose input sections are ordered, and the sections
# of a build made with the list that theirs went to.
GATHERED_FROM = {
    ".text": ".text", ".text.hot": ".text", ".text.cold": ".text",
    ".rodata": ".rodata", ".rodata.hot": ".rodata",
}

# The layout. The touched code stays where the code starts (after .init and
# the PLT); the touched constants follow it in a segment of their own, and
# the rest of the code comes after them, so that each gathered part is a
# mapping of its own: the kernel maps the blocks around a touched page only
# as far as the mapping reaches, never into the code or constants beside
# it. The rest of the constants stay in .rodata, after all of it.
# `INSERT` keeps the linker's own script for everything else; a script's
# patterns take their sections before the linker's own, the listed ones
# before the catch-all of .text.cold.
LAYOUT = """\
/* The code and constants that the stock viewer touches, in front of the
   rest and in segments of their own (written by tools/hot_sections.py). */
SECTIONS
{
  .text.hot :
  {
    /* What runs at every start: main and the static initialisers, which
       another build's flags may name otherwise. */
    *(.text.startup .text.startup.*)
%(text)s
  }
}
INSERT BEFORE .text;
SECTIONS
{
  . = ALIGN(CONSTANT(MAXPAGESIZE));
  .rodata.hot :
  {
%(rodata)s
  }
  . = ALIGN(CONSTANT(MAXPAGESIZE));
  .text.cold :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.*)
    *(.text.exit .text.exit.*)
    *(.text.startup .text.startup.*)
    *(.text.hot .text.hot.*)
    *(SORT(.text.sorted.*))
    *(.text .stub .text.* .gnu.linkonce.t.*)
  }
}
INSERT BEFORE .rodata;
"""

# One input section of the link map: " NAME ADDRESS SIZE FILE", the name on
# a line of its own when it is long.
SECTION = re.compile(r"^ (\.\S+)\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")
SECTION_NAME = re.compile(r"^ (\.\S+)$")
CONTINUED = re.compile(r"^\s{16}(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$")
OUTPUT = re.compile(r"^(\.\S+)")
# The suffixes of the compiler's copies of a function and of its strings.
CLONE = re.compile(r"(\.(isra|constprop|part|cold|str1|cst)\.?\d+)+$")
POINTER = re.compile(rb"0x[0-9a-f]+")


def input_sections(map_path):
    """(output section, input section, address, size, file) of every input
    section of the ordered output sections, in address order."""
    sections = []
    output = None
    pending = None
    with open(map_path) as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line.startswith(" "):
                match = OUTPUT.match(line)
                output = match.group(1) if match else None
                pending = None
                continue
            if output not in GATHERED_FROM:
                continue
            match = SECTION.match(line)
            if match:
                name, address, size, origin = match.groups()
            else:
                match = CONTINUED.match(line)
                if pending and match:
                    name = pending
                    address, size, origin = match.groups()
                else:
                    named = SECTION_NAME.match(line)
                    pending = named.group(1) if named else None
                    continue
            pending = None
            if int(size, 16) > 0:
                sections.append((GATHERED_FROM[output], name, int(address, 16), int(size, 16),
                                 origin))
    sections.sort(key=lambda section: section[2])
    return sections


def touched_offsets(build):
    """The offsets into the program's image of every byte of it that a run
    of the stock viewer fetched, read or wrote (to 16 bytes)."""
    program = os.path.realpath(os.path.join(build, "doxview"))
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "lackey.log")
        argv = ["/usr/bin/valgrind", "--tool=lackey", "--trace-mem=yes", "--trace-syscalls=yes",
                "--log-file=" + log, program]
        terminal = Terminal(argv, environment())
        terminal.until_text(b"Use our own viewer", 120.0)
        # Under Valgrind the program runs inside its process: the image's
        # first mapping tells where the program was loaded.
        base = None
        with open("/proc/%d/maps" % terminal.pid) as maps:
            for line in maps:
                fields = line.split()
                if len(fields) > 5 and fields[5] == program and int(fields[2], 16) == 0:
                    base = int(fields[0].split("-")[0], 16)
                    break
        terminal.send(b"\r")
        terminal.until_text(b"Quit", 60.0)
        for name in ("down", "pgdn", "end", "home"):
            terminal.key(key_bytes(terminal, name))
        terminal.send(key_bytes(terminal, "down") * 2000)
        terminal.until_quiet(300.0)
        terminal.finish([b"\x1b", b"x"])
        if base is None:
            sys.exit("hot_sections.py: did not find %s among the mappings" % program)
        offsets = set()
        with open(log, "rb") as trace:
            for line in trace:
                # "I  ADDRESS,SIZE" for an instruction, " L", " S" or " M"
                # and the address for a load, a store or both.
                if line[:1] == b"I" or line[1:2] in (b"L", b"S", b"M"):
                    try:
                        addresses = [int(line[3:line.index(b",")], 16)]
                    except ValueError:
                        continue
                elif line.startswith(b"SYSCALL["):
                    # What the kernel reads or writes for the program (a
                    # path to open, bytes to write) is no access of its
                    # own: the pointers among the arguments stand for it.
                    addresses = [int(word, 16) for word in POINTER.findall(line)]
                else:
                    continue
                for address in addresses:
                    if address >= base:
                        offsets.add((address - base) >> 4 << 4)
    return offsets


def function_name(symbol):
    """The start of a mangled name up to the end of its qualified name
    (_ZN6viewer10run_viewerE of _ZN6viewer10run_viewerERNS_8DocumentE...),
    which its parameters follow; nothing for a name of another form."""
    if not symbol.startswith("_ZN"):
        return None
    at = 3
    while at < len(symbol):
        if symbol[at] == "E":
            return symbol[:at + 1] if at > 3 else None
        if symbol[at] in "KVrL":  # qualifiers; L: internal linkage
            at += 1
        elif symbol[at] in "CD" and symbol[at + 1:at + 2].isdigit():  # constructors, destructors
            at += 2
        elif symbol[at].isdigit():
            digits = re.match(r"\d+", symbol[at:]).group()
            at += len(digits) + int(digits)
        else:
            return None  # templates, operators, substitutions: the whole name
    return None


def pattern(name, origin):
    """A linker-script pattern for one input section: by its name alone
    when it names one function or object (.text.NAME, .rodata.NAME), else
    with the file it is from."""
    rest = name[1:].partition(".")[2]
    if rest and rest not in ("unlikely", "hot", "startup", "exit") and \
            not re.match(r"(str|cst)\d", rest):
        # The compiler's copies of a function (NAME.isra.0, NAME.constprop.0,
        # NAME.part.0) and a function's strings (NAME.str1.1) go with it,
        # whatever numbers another build's flags give them.
        base = CLONE.sub("", name)
        kind, _, symbol = base[1:].partition(".")
        named = function_name(symbol)
        if named:
            # Every function of that name, whatever its parameters become.
            return "*(.%s.%s*)" % (kind, named)
        return "*(%s %s.*)" % (base, base)
    match = re.match(r"^(.*)\((.*)\)$", origin)
    if match:
        archive, member = match.groups()
        where = "*%s:%s" % (os.path.basename(archive), member)
    else:
        where = "*/%s" % os.path.basename(origin)
    return "%s(%s)" % (where, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build directory holding doxview and doxview.map")
    parser.add_argument("--output", default=os.path.join(HERE, "..", "app", "hot_sections.ld"))
    arguments = parser.parse_args()

    sections = input_sections(os.path.join(arguments.build, "doxview.map"))
    offsets = touched_offsets(arguments.build)
    # The smallest first: a large table of which a run reads only a part
    # (the code page tables, of which the first is the one in use) ends
    # the gathered sections, so that what the run leaves of it trails off
    # into blocks of its own.
    hot = {".text": [], ".rodata": []}
    for output, name, address, size, origin in sorted(sections, key=lambda s: s[3]):
        if any(offset in offsets for offset in range(address >> 4 << 4, address + size, 16)):
            entry = pattern(name, origin)
            if entry not in hot[output]:
                hot[output].append(entry)

    with open(arguments.output, "w") as script:
        script.write(LAYOUT % {
            "text": "\n".join("    " + entry for entry in hot[".text"]),
            "rodata": "\n".join("    " + entry for entry in hot[".rodata"]),
        })
    print("%s: %d and %d input sections" % (arguments.output, len(hot[".text"]),
                                             len(hot[".rodata"])))


if __name__ == "__main__":
    main()
