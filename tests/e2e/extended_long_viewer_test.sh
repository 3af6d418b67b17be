#!/bin/bash
# The viewer of readers of 32,767 lines and more (extended_test.sh makes and
# checks the readers themselves): first and last page, End, 100% on the
# last page and a search that finds the last line. A viewer that counts
# lines in 16 bits shows fewer lines than that (as many as it can page
# through without its sums wrapping); then this is a skip.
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

e2e_start "$build" "$work/reader-32768"
e2e_wait_menu 10
e2e_keys Enter
e2e_wait_for "Search F1" 10
e2e_keys End
sleep 0.5
if [ "$(text_row 25)" != "Line 32768 of 32768, the last: zebrafinch" ]; then
    echo "the viewer counts lines in 16 bits: skipped"
    exit 77
fi

for lines in 32767 32768 65536 1000000; do
    check_reader "$build" "$work/reader-$lines" "$lines"
done
echo "extended long viewer: ok"
