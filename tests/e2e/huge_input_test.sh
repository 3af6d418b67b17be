#!/bin/bash
# Inputs too large to be a text or a reader are refused by their size, or a
# device of zeros by its first block, within a small address space: a
# regular file's size is compared with the limit before it is read, an
# endless device is read no further than the limit into room taken once,
# and nothing ends on an uncaught exception.
build="$1"
doxpack="$build/doxpack"
doxshot="$build/doxshot"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# The sanitizers reserve terabytes of address space for their shadow
# memory: under an address-space limit nothing starts.
if grep -q '^DOXVIEW_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "a sanitizer build cannot run under an address-space limit: skipped"
    exit 77
fi

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run KIB STATUS MESSAGE COMMAND...: under an address-space limit of KIB,
# the command ends with STATUS and says MESSAGE, the whole of its standard
# error.
run() {
    local limit="$1" status="$2" message="$3"
    shift 3
    local got=0
    bash -c 'ulimit -v "$1"; shift; exec "$@"' - "$limit" "$@" >/dev/null 2>"$work/stderr" </dev/null ||
        got=$?
    [ "$got" = "$status" ] || fail "$* ended with $got, not $status: $(cat "$work/stderr")"
    [ "$(cat "$work/stderr")" = "$message" ] || fail "$*: '$(cat "$work/stderr")', not '$message'"
}

truncate -s 600M "$work/huge"
truncate -s 300M "$work/large"

# Sizes over the limits, far more than the address space allows.
run 262144 1 "doxpack: $work/huge: over 576 MiB; this file is not a doxview reader" \
    "$doxpack" --extract "$work/huge"
run 262144 1 "doxpack: $work/huge: the text is over 512 MiB; no document holds that much" \
    "$doxpack" "$work/huge" -o "$work/out"
# doxview reads a text as it goes, of any size: a large file of zeros is
# binary by its first block, never read further.
run 262144 1 "doxview: $work/large: a binary file (it holds NUL bytes), not a text" \
    "$build/doxview" "$work/large"
# Zeros without end: the reader's limit is read into one room, a text is
# binary at its first block.
run 262144 1 "doxview: /dev/zero: a binary file (it holds NUL bytes), not a text" \
    "$build/doxview" /dev/zero
run 1048576 1 "doxpack: /dev/zero: over 576 MiB; this file is not a doxview reader" \
    "$doxpack" --extract /dev/zero
if [ -x "$doxshot" ]; then
    run 262144 1 "doxshot: $work/huge: over 576 MiB; this file is not a doxview reader" \
        "$doxshot" --reader "$work/huge" -o "$work/out"
    run 1048576 1 "doxshot: /dev/zero: over 576 MiB; this file is not a doxview reader" \
        "$doxshot" --reader /dev/zero -o "$work/out"
fi
[ ! -e "$work/out" ] || fail "a refused input left an output"

[ "$failures" = 0 ] || exit 1
echo "huge inputs: ok"
