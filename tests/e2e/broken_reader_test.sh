#!/bin/bash
# Readers that lost part of their document, or whose extended document
# segment cannot be told apart, are refused with the reason, status 1, by
# every tool that reads one (doxpack --extract and --into, doxshot
# --reader) and by the reader itself, which says so in one line instead of
# dying of a bus error; nothing is written. A damaged extended document
# (its line starts out of order) is refused as damaged.
build="$1"
doxpack="$build/doxpack"
doxshot="$build/doxshot"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run STATUS PATTERN COMMAND...: the command ends with STATUS, its standard
# error is one line that holds PATTERN, and it writes no output file.
run() {
    local status="$1" pattern="$2"
    shift 2
    local got=0
    "$@" >"$work/stdout" 2>"$work/stderr" </dev/null || got=$?
    [ "$got" = "$status" ] || fail "$* ended with $got, not $status: $(cat "$work/stderr")"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "$*: not one line: $(cat "$work/stderr")"
    grep -qF -- "$pattern" "$work/stderr" || fail "$*: '$(cat "$work/stderr")' does not say '$pattern'"
    [ ! -e "$work/out" ] || fail "$*: left an output"
    rm -f "$work/out"
}

# A text too long for block 1, and a short one.
awk 'BEGIN { for (i = 1; i <= 3000; i++) printf "Line %d of 3000\n", i }' >"$work/long.txt"
printf 'short\n' >"$work/short.txt"
"$doxpack" --into "$build/doxview" "$work/long.txt" -o "$work/long" || fail "packing the long reader failed"

# The broken readers, made from the long one with the segment's place read
# from its program headers: cut short inside the extended document; the
# segment's program header no longer loading; a second loadable segment
# starting with the extended mark; and the document's line starts out of
# order.
python3 - "$work" <<'EOF' || fail "making the broken readers failed"
import struct, sys
work = sys.argv[1]
image = bytearray(open(work + "/long", "rb").read())
mark = b"doxview:extended"
phoff, = struct.unpack_from("<Q", image, 32)
phentsize, phnum = struct.unpack_from("<HH", image, 54)
loads = []
for i in range(phnum):
    at = phoff + i * phentsize
    kind, _, offset, _, _, filesz = struct.unpack_from("<IIQQQQ", image, at)
    if kind == 1:
        loads.append((at, offset, filesz))
extended = [load for load in loads if image[load[1]:load[1] + 16] == mark]
assert len(extended) == 1
header, offset, size = extended[0]

def write(name, data):
    with open(work + "/" + name, "wb") as f:
        f.write(data)

write("cut", image[:offset + size // 2])
unloaded = bytearray(image)
struct.pack_into("<I", unloaded, header, 0)  # PT_NULL
write("unloaded", unloaded)
twice = bytearray(image)
other = max((load for load in loads if load[1] != offset and load[1] > 0 and load[2] >= 32),
            key=lambda load: load[1])
twice[other[1]:other[1] + 16] = mark
write("twice", twice)
# Lines 1 and 2 swap their index entries: each is alone a good line.
index, = struct.unpack_from("<I", image, offset + 16)
swapped = bytearray(image)
first, second = struct.unpack_from("<II", image, offset + index)
struct.pack_into("<II", swapped, offset + index, second, first)
write("swapped", swapped)
EOF
chmod +x "$work"/cut "$work"/unloaded "$work"/twice "$work"/swapped

for reader in cut unloaded twice; do
    case "$reader" in
    cut) reason="it is cut short" ;;
    unloaded) reason="it has no segment for an extended document" ;;
    twice) reason="it has more than one segment for an extended document" ;;
    esac
    path="$work/$reader"
    run 1 "doxpack: $path: this file is not a doxview reader ($reason" \
        "$doxpack" --extract "$path" -o "$work/out"
    run 1 "doxpack: $path: this file is not a doxview reader ($reason" \
        "$doxpack" --into "$path" "$work/short.txt" -o "$work/out"
    if [ -x "$doxshot" ]; then
        run 1 "doxshot: $path: this file is not a doxview reader ($reason" \
            "$doxshot" --reader "$path" -o "$work/out"
    fi
done

# The reader itself, before it touches the terminal.
run 1 "doxview: the program file is cut short" "$work/cut"
run 1 "doxview: the program file is damaged: it has no segment for its extended document" \
    "$work/unloaded"

run 1 "doxpack: $work/swapped: the document inside is damaged: line 1 starts at byte 15, not at byte 0, the text's first" \
    "$doxpack" --extract "$work/swapped" -o "$work/out"
if [ -x "$doxshot" ]; then
    run 1 "doxshot: $work/swapped: the document inside is damaged: line 1 starts at byte 15" \
        "$doxshot" --reader "$work/swapped" -o "$work/out"
fi

[ "$failures" = 0 ] || exit 1
echo "broken readers: ok"
