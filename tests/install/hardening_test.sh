#!/bin/bash
# The hardening of a default build, as the Debian package has it: every
# compile of the build's own sources has the stack protector, stack clash
# protection and position-independent code, and FORTIFY when optimised; each
# program is a position-independent executable with full RELRO (read-only
# relocations, BIND_NOW) that calls the checked functions. An instrumented
# build (sanitizers, fuzzing) has none of it on purpose: a skip.
source "$(dirname "$0")/lib.sh"
need readelf python3

cache="$build/CMakeCache.txt"
if ! grep -qx 'DOXVIEW_HARDENING:BOOL=ON' "$cache"; then
    echo "SKIP: this build is configured without the hardening (DOXVIEW_HARDENING)"
    exit 77
fi
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")"
fortify=yes
[ "$build_type" = Debug ] && fortify=no

# Each compile command that lacks a flag, by source file.
report="$(python3 - "$build/compile_commands.json" "$fortify" <<'PYTHON'
import json, shlex, sys
commands = json.load(open(sys.argv[1]))
wanted = ["-fstack-protector-strong", "-fstack-clash-protection"]
if sys.argv[2] == "yes":
    wanted.append("-D_FORTIFY_SOURCE=2")
if not commands:
    print("no compile commands")
for entry in commands:
    words = shlex.split(entry.get("command") or " ".join(entry["arguments"]))
    missing = [flag for flag in wanted if flag not in words]
    # Static libraries are compiled -fPIC, the programs -fPIE: both link into
    # a position-independent executable.
    if "-fPIE" not in words and "-fPIC" not in words:
        missing.append("-fPIE")
    if missing:
        print(entry["file"], "lacks", " ".join(missing))
PYTHON
)"
[ -z "$report" ] || fail "compile flags: $report"

for program in $programs; do
    file="$build/$program"
    readelf -h "$file" | grep -qE 'Type: +DYN' || fail "$program is not position-independent"
    readelf -lW "$file" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
    readelf -dW "$file" | grep -qE 'BIND_NOW|FLAGS.*\bNOW\b' || fail "$program is not bound at start"
    symbols="$(readelf -sW --dyn-syms "$file")"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
    if [ "$fortify" = yes ] && ! grep -E '__[a-z0-9_]+_chk' <<<"$symbols" | grep -qv __stack_chk_fail; then
        fail "$program calls no checked (FORTIFY) function"
    fi
done
finish
