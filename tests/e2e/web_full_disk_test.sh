#!/bin/bash
# doxpack --web on a disk that fills up: a new folder does not appear at all,
# and an old page keeps every byte of its files, with no temporary file or
# folder left behind. A small tmpfs is the full disk, so the test needs root;
# it needs the browser build too (make web). Without either it is a skip.
set -u
build="$1"
source_dir="$2"
bundle="${DOXVIEW_WEB_BUILD:-$source_dir/build-web}/site"
[ "$(id -u)" = 0 ] || { echo "not root: no tmpfs to fill"; exit 77; }
[ -f "$bundle/index.html" ] || { echo "no browser build in $bundle"; exit 77; }
work="$(mktemp -d)"
disk="$work/disk"
mkdir "$disk"
# The disk holds one page and 24 KiB more, however large the page has grown.
page_kib="$(du -sk "$bundle" | cut -f1)"
mount -t tmpfs -o "size=$((page_kib + 24))k" tmpfs "$disk" || { rmdir "$disk" "$work"; echo "cannot mount a tmpfs"; exit 77; }
trap 'umount "$disk"; rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
printf 'One line of text\n' >"$work/text.txt"

# One page fits on the disk, two do not. A first page for the old folder,
# then a filler so that not even one more fits.
"$build/doxpack" --web --bundle "$bundle" "$work/text.txt" -o "$disk/old" ||
    fail "the first page did not fit"
before="$(cd "$disk/old" && sha256sum -- *)"
head -c 40000 /dev/zero >"$disk/filler" 2>/dev/null
listing="$(ls -A "$disk")"

for output in "$disk/new" "$disk/old"; do
    "$build/doxpack" --web --bundle "$bundle" "$work/text.txt" -o "$output" 2>"$work/stderr"
    status=$?
    [ "$status" = 1 ] || fail "$output on a full disk: status $status, not 1"
    [ "$(wc -l <"$work/stderr")" = 1 ] || fail "$output: not one line: $(cat "$work/stderr")"
    grep -q "No space left on device" "$work/stderr" || fail "$output: $(cat "$work/stderr")"
    [ "$(ls -A "$disk")" = "$listing" ] || fail "$output: the disk now holds $(ls -A "$disk")"
    [ "$(cd "$disk/old" && sha256sum -- *)" = "$before" ] || fail "$output: the old page changed"
done
[ "$failures" = 0 ]
