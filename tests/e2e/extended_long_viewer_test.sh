#!/bin/bash
# The viewer of readers of 32,767 lines and more (extended_test.sh makes and
# checks the readers themselves): first and last page, End, 100% on the
# last page and a search that finds the last line, past every number a
# 16-bit line count would reach; the last of them also after strip.
source "$(dirname "$0")/lib.sh" || exit 1
source "$(dirname "$0")/reader_check.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8
work="$E2E_WORK"

for lines in 32767 32768 65536 1000000; do
    numbered_text "$lines" "$work/$lines.txt"
    "$build/doxpack" --into "$build/doxview" "$work/$lines.txt" -o "$work/reader-$lines" ||
        e2e_fail "--into of $lines lines failed"
done

for lines in 32767 32768 65536 1000000; do
    check_reader "$build" "$work/reader-$lines" "$lines"
done
# strip lays the file out anew; the loader still maps the whole document.
strip -o "$work/stripped" "$work/reader-1000000" || e2e_fail "strip failed"
check_reader "$build" "$work/stripped" 1000000
echo "extended long viewer: ok"
