# Helpers for the tests of readers of many lines, sourced after lib.sh.
#
#   numbered_text LINES FILE       write LINES numbered lines; only the last holds "zebrafinch"
#   check_reader BUILD READER LINES  the viewer of READER: first page, End, the percentage
#                                  on the last page, a search that finds the last line

numbered_text() {
    awk -v n="$1" 'BEGIN {
        for (i = 1; i < n; i++) printf "Line %d of %d\n", i, n
        if (n > 0) printf "Line %d of %d, the last: zebrafinch\n", n, n
    }' >"$2"
}

# The first row of the text window, without its trailing blanks.
text_row() { e2e_screen | sed -n "${1}p" | sed 's/[[:space:]]*$//'; }

wait_for_row() {
    e2e_wait_until -m "$3: row $1 is not '$2'" row_is "$1" "$2"
}
row_is() { [ "$(text_row "$1")" = "$2" ]; }

check_reader() {
    local build="$1" reader="$2" lines="$3"
    local last="Line $lines of $lines, the last: zebrafinch" last_row=25
    [ "$lines" -lt 22 ] && last_row=$((3 + lines))
    e2e_next_server
    e2e_start "$build" "$reader; echo STATUS=\$?"
    e2e_wait_menu 10
    e2e_keys Enter
    e2e_wait_for "Search F1" 10
    if [ "$lines" -gt 1 ]; then
        wait_for_row 4 "Line 1 of $lines" "$lines lines, first page"
    fi
    e2e_keys End
    wait_for_row "$last_row" "$last" "$lines lines, End"
    e2e_screen | sed -n 2p | grep -q "% Read 100" || e2e_fail "$lines lines: the last page does not read 100%"
    e2e_keys Home
    wait_for_row 4 "$([ "$lines" -gt 1 ] && echo "Line 1 of $lines" || echo "$last")" \
        "$lines lines, Home"
    e2e_keys F1
    e2e_wait_for "Enter text string to search for:"
    e2e_keys zebrafinch
    e2e_wait_for "zebrafinch░"
    e2e_keys Enter
    e2e_keys Enter
    e2e_wait_for "[ SEARCH MODE ]" 20
    e2e_wait_for "$last" 20
    e2e_keys Escape
    e2e_wait_for "Search F1"
    e2e_keys Escape
    e2e_wait_for "C R E W" 5
    e2e_keys x
    e2e_wait_for "STATUS=" 10
    e2e_screen | grep -q "STATUS=0" || e2e_fail "$lines lines: the reader did not end with status 0"
}
