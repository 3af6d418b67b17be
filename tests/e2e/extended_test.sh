#!/bin/bash
# Readers of any length: a text that fits block 1 is packed there exactly as
# ever, a longer one goes into the extended document segment. Every reader
# gives its text back with --extract, still does after strip, and its viewer
# shows the first and the last page, reads 100% there and finds the last
# line. The viewer of readers of 32,767 lines and more is checked in
# extended_long_viewer_test.sh, which runs beside this one.
source "$(dirname "$0")/lib.sh" || exit 1
source "$(dirname "$0")/reader_check.sh" || exit 1
build="$1"
source_dir="$2"
viewer="$build/doxview"
doxpack="$build/doxpack"
export LC_ALL=C.UTF-8
work="$E2E_WORK"

# The walkthrough packed into the stock program gives the program back.
"$doxpack" --into "$viewer" "$source_dir/data/walkthrough.txt" -o "$work/stock" ||
    e2e_fail "--into of the walkthrough failed"
cmp "$work/stock" "$viewer" || e2e_fail "the walkthrough no longer packs byte for byte"

for lines in 0 1 590 20000 32767 32768 65536 1000000; do
    numbered_text "$lines" "$work/$lines.txt"
    "$doxpack" --into "$viewer" "$work/$lines.txt" -o "$work/reader-$lines" ||
        e2e_fail "--into of $lines lines failed"
    size="$(stat -c %s "$work/reader-$lines")"
    if [ "$lines" -le 590 ]; then
        [ "$size" = "$(stat -c %s "$viewer")" ] || e2e_fail "$lines lines did not go into block 1"
    else
        [ "$size" -gt "$(stat -c %s "$work/$lines.txt")" ] ||
            e2e_fail "$lines lines: the reader does not carry the text"
    fi
    cmp <("$doxpack" --extract "$work/reader-$lines") "$work/$lines.txt" ||
        e2e_fail "--extract of $lines lines does not give the text back"
done

# Packed again with a short text, a long reader carries it in block 1 and
# drops its extended document.
"$doxpack" --into "$work/reader-65536" "$work/590.txt" -o "$work/back" ||
    e2e_fail "--into of a long reader failed"
cmp "$work/back" "$work/reader-590" || e2e_fail "repacking a long reader short is not the short reader"
"$doxpack" --into "$work/reader-590" "$work/65536.txt" -o "$work/again" ||
    e2e_fail "--into of a short reader with a long text failed"
cmp "$work/again" "$work/reader-65536" || e2e_fail "packing is not the same from any reader"

# strip rewrites the file around the segment; the loader still maps it.
strip -o "$work/stripped" "$work/reader-1000000" || e2e_fail "strip failed"
cmp <("$doxpack" --extract "$work/stripped") "$work/1000000.txt" ||
    e2e_fail "--extract after strip does not give the text back"
"$doxpack" --into "$work/stripped" "$work/32768.txt" -o "$work/stripped-repacked" ||
    e2e_fail "--into of a stripped reader failed"
cmp <("$doxpack" --extract "$work/stripped-repacked") "$work/32768.txt" ||
    e2e_fail "a stripped reader packed again does not carry the new text"
[ "$(stat -c %s "$work/stripped-repacked")" -lt "$(stat -c %s "$work/stripped")" ] ||
    e2e_fail "the old extended document was kept beside the new one"
e2e_start "$build" "$work/stripped"
e2e_wait_menu 10
e2e_keys Enter
wait_for_row 4 "Line 1 of 1000000" "the stripped reader"

for lines in 1 590 20000; do
    check_reader "$build" "$work/reader-$lines" "$lines"
done
echo "extended: ok"
