#!/bin/bash
# End on a file of some tens of MiB shows its last page, read back from the
# file's end: its last line (with no line feed) on the bottom row, the
# wrapped line before it on two rows; PgUp and Up read further back, Home
# and End go to either end, and = names the lines once the count has met
# the end. A search typed ahead counts the file first, whatever is typed;
# Ctrl-C while a search scans the counted file stops the search
# and the reader stays; Ctrl-C at any other time ends it with status 130.
# F follows the end as it grows.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

# 4,000,000 lines "line N" (about 48 MiB), a line that wraps onto two rows
# and a last line without a line feed.
{
    seq 1 4000000 | sed 's/^/line /'
    printf 'wrapped'
    for _ in $(seq 1 25); do printf ' words'; done
    printf '\nthe last line'
} >"$E2E_WORK/long.txt"

# The pane's own command, so that Ctrl-C reaches doxview alone and the
# pane keeps its status.
e2e_start "$build" "$build/doxview long.txt"
e2e_wait_for "% Read"
e2e_expect_row 4 "line 1" "the first page"
e2e_keys End
e2e_expect_row 25 "the last line" "End"
e2e_expect_row 24 "words words words words words words words words words words words words words" \
    "End: the wrapped line's second row"
e2e_expect_row 22 "line 4000000" "End: the line before the wrapped one"
e2e_expect_row 4 "line 3999982" "End: the last page's first row"
e2e_expect_row 2 " Quit ESC│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn Home-End] │% Read 100" \
    "End: the percentage"
e2e_keys PageUp
e2e_expect_row 4 "line 3999960" "PgUp from the last page"
e2e_expect_row 25 "line 3999981" "PgUp from the last page, its bottom row"
e2e_keys Up
e2e_expect_row 4 "line 3999959" "Up after PgUp"
e2e_keys Home
e2e_expect_row 4 "line 1" "Home"
e2e_keys End
e2e_expect_row 25 "the last line" "End again"

# The count goes on while the reader waits (the program sleeps for its keys
# once the count has met the end): = then names the lines.
e2e_wait_until -t 60 -m "the count never ended" e2e_idle
e2e_keys =
e2e_wait_for "long.txt  lines 3999982-4000002 of 4000002  byte 50889067 of 50889067"
e2e_keys x

# A search for a word that is nowhere scans the whole counted file (about
# a second); Ctrl-C stops it and the page it began on stays.
e2e_keys g
e2e_expect_row 4 "line 1" "g"
e2e_keys /
e2e_wait_for "Enter text string to search for:"
e2e_keys "nowhere" Enter
e2e_wait_until e2e_idle
# The screen shows nothing new while the search scans, so the scan is told
# by the time it has taken: a tenth of a second of processor time after the
# last Enter, the program is well into it.
tty="$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_tty}')"
pid="$(pgrep -t "${tty#/dev/}" -f -- "doxview long.txt" | tail -n 1)"
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
before="$(ticks)"
scanning() { [ $(($(ticks) - before)) -ge $(($(getconf CLK_TCK) / 10)) ]; }
e2e_keys Enter
e2e_wait_until -m "the search never began" scanning
e2e_keys C-c
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
e2e_hides "End of Search" || e2e_fail "Ctrl-C did not stop the search"
e2e_pane_dead && e2e_fail "Ctrl-C during the search ended the reader"
e2e_expect_row 4 "line 1" "the page after the stopped search"
e2e_keys Space
e2e_expect_row 4 "line 23" "Space after the stopped search"

# Ctrl-C while the reader waits for a key ends it, as ever.
# The terminal is restored and SIGINT raised again, so a shell's $? is 130.
e2e_keys C-c
e2e_wait_exit 10 >/dev/null
ending="$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_dead_status}#{pane_dead_signal}')"
[ "$ending" = 2 ] || [ "$ending" = 130 ] ||
    e2e_fail "Ctrl-C while waiting for a key did not end the reader as SIGINT does ($ending)"
# A search typed ahead in one go, on a file counted only at its start: the
# keys typed into the dialog do not stop the count that the search needs,
# and the line near the end is found.
e2e_next_server
e2e_start "$build" "$build/doxview long.txt"
e2e_wait_for "% Read"
e2e_keys / "line 3999990" Enter Enter
e2e_wait_for "[ SEARCH MODE ]" 30
# Pages from the top, 22 rows each: the match's page starts at line 3999975.
e2e_expect_row 4 "line 3999975" "the page of the match"
e2e_expect_row 19 "line 3999990" "the match"
e2e_keys Escape
e2e_wait_for "% Read"

# F follows the file's end, read back from it: words added to the last line
# (as many rows as before) show as they come.
e2e_next_server
e2e_start "$build" "$build/doxview long.txt"
e2e_wait_for "% Read"
e2e_keys F
e2e_wait_for "[ FOLLOWING ]"
e2e_expect_row 25 "the last line" "F"
printf ' and more' >>"$E2E_WORK/long.txt"
e2e_expect_row 25 "the last line and more" "F on a last line that grew"
e2e_keys x
e2e_wait_for "% Read"
echo "pager end: ok"
