#!/bin/bash
# doxpack and doxcrunch against files that are not what they should be: directories,
# FIFOs, unreadable and empty files, device nodes, endless devices, cut and
# crafted readers, a file size limit. Every run ends within seconds with
# status 0 or 1, never on a signal or an uncaught exception; a refusal is one
# line and writes nothing; an output that is not a regular file, or is one
# of the inputs, is left as it was.
#
# The device node and the unreadable file need root (mknod, and dropping to
# another user to meet a permission check); without root the test reports a
# skip after the other rows.
set -u
build="$1"
source_dir="$2"
doxpack="$build/doxpack"
doxcrunch="$build/doxcrunch"
viewer="$build/doxview"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run STATUS PATTERN COMMAND...: COMMAND ends with STATUS within 10 seconds,
# says nothing (status 0) or one line that matches PATTERN on stderr, and
# leaves no file in the output folder but those it was there to make.
# shellcheck disable=SC2053 # the pattern may hold a *
run() {
    local expected="$1" pattern="$2"
    shift 2
    local before status message
    before="$(ls -A "$work/out")"
    timeout 10 "$@" >"$work/stdout" 2>"$work/stderr"
    status=$?
    message="$(cat "$work/stderr")"
    if [ "$status" != "$expected" ]; then
        fail "$*: status $status, not $expected ($message)"
    elif [ "$(wc -l <"$work/stderr")" -gt 1 ]; then
        fail "$*: more than one line: $message"
    elif [[ "$message" != $pattern ]]; then
        fail "$*: said '$message', not '$pattern'"
    elif [ "$expected" != 0 ] && [ "$(ls -A "$work/out")" != "$before" ]; then
        fail "$*: left $(ls -A "$work/out" | tr '\n' ' ') in the output folder"
    fi
}

mkdir "$work/out" "$work/dir"
mkfifo "$work/fifo" "$work/out/fifo"
: >"$work/empty"
printf 'secret\n' >"$work/unreadable"
chmod 000 "$work/unreadable"
printf 'a text\n' >"$work/text"
printf 'keep me\n' >"$work/out/kept"

# Inputs that are not files to read: one line, status 1. An empty file or
# a FIFO without a writer reads as empty, which is a valid, empty text.
for role in text into extract; do
    for input in dir fifo empty; do
        path="$work/$input"
        case "$role:$input" in
        *:dir) pattern="doxpack: cannot read $path: Is a directory" ;;
        text:*) pattern="" ;;
        *) pattern="doxpack: $path: this file is not a doxview reader (no document area found)" ;;
        esac
        status=1
        [ -z "$pattern" ] && status=0
        case "$role" in
        text) run "$status" "$pattern" "$doxpack" "$path" -o "$work/out/block" ;;
        into) run 1 "$pattern" "$doxpack" --into "$path" "$work/text" -o "$work/out/reader" ;;
        extract) run 1 "$pattern" "$doxpack" --extract "$path" -o "$work/out/text" ;;
        esac
        rm -f "$work/out/block"
    done
done
run 1 "doxpack: cannot read $work/dir: Is a directory" \
    "$doxpack" --into "$viewer" "$work/dir" -o "$work/out/reader"

# Endless or huge inputs are read only as far as they can matter.
run 1 "doxpack: /dev/zero: the text is over 512 MiB; no document holds that much" \
    "$doxpack" --into "$viewer" /dev/zero -o "$work/out/reader"
run 1 "doxpack: /dev/zero: over 576 MiB; this file is not a doxview reader" \
    "$doxpack" --extract /dev/zero

# Outputs that must not be replaced: a directory, a FIFO, an input, and
# (as root) a device node, also through a link.
run 1 "doxpack: $work/dir is a directory; the output must be a regular file" \
    "$doxpack" "$work/text" -o "$work/dir"
run 1 "doxpack: $work/out/fifo is a FIFO; the output must be a regular file" \
    "$doxpack" "$work/text" -o "$work/out/fifo"
[ -p "$work/out/fifo" ] || fail "the FIFO was replaced"
cp "$work/text" "$work/self"
run 1 "doxpack: $work/self is the input; write the result to another file" \
    "$doxpack" "$work/self" -o "$work/self"
cp "$viewer" "$work/out/viewer"
ln "$work/out/viewer" "$work/out/same"
run 1 "doxpack: $work/out/same is $work/out/viewer, an input; write the result to another file" \
    "$doxpack" --into "$work/out/viewer" "$work/text" -o "$work/out/same"
cmp -s "$work/out/viewer" "$viewer" || fail "the viewer was rewritten in place"
run 1 "doxpack: $work/self is the input; write the result to another file" \
    "$doxpack" --into "$viewer" "$work/self" -o "$work/self"
cmp -s "$work/self" "$work/text" || fail "the text was overwritten"
rm "$work/out/viewer" "$work/out/same"

# "-" is standard output, in every mode.
"$doxpack" "$work/text" -o "$work/block" || fail "packing a block failed"
cmp -s <("$doxpack" "$work/text" -o -) "$work/block" || fail "-o - does not write the block"
"$doxpack" --into "$viewer" "$work/text" -o "$work/reader" || fail "--into failed"
cmp -s <("$doxpack" --into "$viewer" "$work/text" -o -) "$work/reader" ||
    fail "-o - does not write the reader"
cmp -s <("$doxpack" --extract "$work/reader" -o -) "$work/text" ||
    fail "--extract -o - does not write the text"

# A file size limit: the write fails, is reported, and leaves nothing. (The
# limit must leave room for the message, which goes to a file here.)
run 1 "doxpack: cannot write $work/out/reader: File too large" \
    bash -c 'ulimit -f 64; exec "$@"' - "$doxpack" --into "$viewer" "$work/text" -o "$work/out/reader"
run 1 "doxpack: cannot write $work/out/kept: File too large" \
    bash -c 'ulimit -f 64; exec "$@"' - "$doxpack" --into "$viewer" "$work/text" -o "$work/out/kept"
[ "$(cat "$work/out/kept")" = "keep me" ] || fail "a failed write replaced the old file"

# Readers that only look like one: cut short, not ELF, or with a block no
# packer made (a header claiming 32,767 lines over text of 0x01 bytes).
size="$(stat -L -c %s "$viewer")"
head -c $((size - 1)) "$viewer" >"$work/cut"
run 1 "doxpack: $work/cut: this file is not a doxview reader (it is cut short: its section headers end past its last byte)" \
    "$doxpack" --into "$work/cut" "$work/text" -o "$work/out/reader"
cp "$viewer" "$work/not-elf"
printf 'MZ' | dd of="$work/not-elf" conv=notrunc status=none
run 1 "doxpack: $work/not-elf: this file is not a doxview reader (it is not an ELF executable)" \
    "$doxpack" --into "$work/not-elf" "$work/text" -o "$work/out/reader"
python3 - "$viewer" "$work/crafted" <<'EOF'
import sys
image = bytearray(open(sys.argv[1], "rb").read())
marks = b"2" + bytes(29999) + b"3"
area = image.find(marks) - 30000
block = bytearray(b"\x01" * 30000)
block[0:6] = (16).to_bytes(4, "little") + (32767).to_bytes(2, "little")
image[area:area + 30000] = block
open(sys.argv[2], "wb").write(image)
EOF
run 1 "doxpack: $work/crafted: the document inside is damaged: its header claims 32,767 lines with their index at byte 16, which does not fit in the 30,000 bytes of the block" \
    "$doxpack" --extract "$work/crafted" -o "$work/out/text"

# The screen encoder, with a screen source and with a crunched image.
run 1 "doxcrunch: cannot read $work/dir: Is a directory" "$doxcrunch" "$work/dir" -o "$work/out/image"
run 1 "doxcrunch: cannot read $work/dir: Is a directory" "$doxcrunch" --decode "$work/dir" -o "$work/out/source"
for input in fifo empty; do
    run 1 "$work/$input:1:1: the source has no characters: section" \
        "$doxcrunch" "$work/$input" -o "$work/out/image"
    run 0 "" "$doxcrunch" --decode "$work/$input" -o "$work/out/source"
    rm "$work/out/source"
done
run 1 "doxcrunch: /dev/zero: over 1 MiB; a screen source is a few tens of kilobytes" \
    "$doxcrunch" /dev/zero -o "$work/out/image"
run 1 "doxcrunch: /dev/zero: over 65,535 bytes; a crunched screen holds at most 65,535" \
    "$doxcrunch" --decode /dev/zero -o "$work/out/source"
run 1 "doxcrunch: $work/dir is a directory; the output must be a regular file" \
    "$doxcrunch" "$source_dir/data/menu.screen" -o "$work/dir"
cp "$source_dir/data/menu.screen" "$work/menu.screen"
run 1 "doxcrunch: $work/menu.screen is the input; write the result to another file" \
    "$doxcrunch" "$work/menu.screen" -o "$work/menu.screen"
cmp -s "$work/menu.screen" "$source_dir/data/menu.screen" || fail "doxcrunch overwrote its source"
run 1 "doxcrunch: cannot write $work/out/kept: File too large" \
    bash -c 'ulimit -f 1; exec "$@"' - "$doxcrunch" "$work/menu.screen" --cpp kMenu -o "$work/out/kept"
[ "$(cat "$work/out/kept")" = "keep me" ] || fail "a failed doxcrunch write replaced the old file"

if [ "$(id -u)" = 0 ]; then
    mknod "$work/out/null" c 1 3
    ln -s "$work/out/null" "$work/out/link"
    for output in null link; do
        run 1 "doxpack: $work/out/$output is a device; the output must be a regular file" \
            "$doxpack" "$work/text" -o "$work/out/$output"
        run 1 "doxpack: $work/out/$output is a device; the output must be a regular file" \
            "$doxpack" --into "$viewer" "$work/text" -o "$work/out/$output"
    done
    run 1 "doxcrunch: $work/out/null is a device; the output must be a regular file" \
        "$doxcrunch" "$work/menu.screen" -o "$work/out/null"
    [ "$(stat -c '%F %t,%T' "$work/out/null")" = "character special file 1,3" ] ||
        fail "the device node was replaced"
    # Root reads anything; another user meets the permission check.
    cp "$doxpack" "$doxcrunch" "$work"
    chmod 755 "$work" "$work/doxpack" "$work/doxcrunch"
    chmod 777 "$work/out"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    run 1 "doxpack: cannot read $work/unreadable: Permission denied" \
        "${as_user[@]}" "$work/doxpack" "$work/unreadable" -o "$work/out/block"
    run 1 "doxpack: cannot read $work/unreadable: Permission denied" \
        "${as_user[@]}" "$work/doxpack" --into "$viewer" "$work/unreadable" -o "$work/out/block"
    run 1 "doxpack: cannot read $work/unreadable: Permission denied" \
        "${as_user[@]}" "$work/doxpack" --extract "$work/unreadable"
    run 1 "doxcrunch: cannot read $work/unreadable: Permission denied" \
        "${as_user[@]}" "$work/doxcrunch" "$work/unreadable" -o "$work/out/image"
    run 1 "doxcrunch: cannot read $work/unreadable: Permission denied" \
        "${as_user[@]}" "$work/doxcrunch" --decode "$work/unreadable" -o "$work/out/source"
fi

[ "$failures" = 0 ] || exit 1
if [ "$(id -u)" != 0 ]; then
    echo "skipped: the device node and unreadable-file rows need root"
    exit 77
fi
echo "bad files: ok"
