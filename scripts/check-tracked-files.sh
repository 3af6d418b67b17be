#!/bin/bash
# Fails when a tracked file is a build output: an executable, shared library
# or object file (ELF, Mach-O, WebAssembly, LLVM bitcode) or a static library
# (ar archive, also GNU's thin one). The file's first bytes decide, not its
# name or mode bit, so a program committed under any name is caught. The fuzz
# seeds and the tests' fixtures may hold such bytes on purpose. Every such
# file is named before the script fails.
#   scripts/check-tracked-files.sh
set -euo pipefail
cd "$(dirname "$0")/.."
found=0
# NUL-separated names survive spaces and newlines; "./" keeps head from
# reading a file named "-" as standard input.
while IFS= read -r -d '' path; do
    case "$path" in
    fuzz/corpus/* | tests/*/fixtures/* | tests/pixels/fonts/* | tests/pixels/golden/*) continue ;;
    esac
    # A file deleted from the work tree but still in the index has nothing
    # to read.
    [ -f "$path" ] || continue
    magic="$(head -c 8 "./$path" | od -An -v -tx1 | tr -d ' \n')"
    kind=""
    case "$magic" in
    7f454c46*) kind="an ELF file" ;;
    213c617263683e0a) kind="an ar archive" ;;
    213c7468696e3e0a) kind="a thin ar archive" ;;
    0061736d*) kind="a WebAssembly module" ;;
    4243c0de*) kind="LLVM bitcode" ;;
    feedface* | feedfacf* | cefaedfe* | cffaedfe*) kind="a Mach-O file" ;;
    esac
    if [ -n "$kind" ]; then
        echo "check-tracked-files.sh: $path is $kind, a build output that must not be committed" >&2
        found=1
    fi
done < <(git ls-files -z)
exit "$found"
