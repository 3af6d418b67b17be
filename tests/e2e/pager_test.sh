#!/bin/bash
# doxview FILE as a pager beside less: Space, G, g, NUMBER g and q act as
# in less and q ends with status 0, = and h show their boxes, and nothing of
# the built-in game shows from the start to the end; +N counts the file's
# lines and a phrase split by the wrapping is found; a pipe that stays open
# shows its first line at once and what comes later while keys are read
# (none of them echoes); F follows a file that grows.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

# Every screen the pane showed, to look for the game's texts in.
seen=""
look() { seen+="$(e2e_screen)"$'\n'; }

for i in $(seq 1 100); do printf 'line %d\n' "$i"; done >"$E2E_WORK/lines.txt"

e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "clear; $build/doxview lines.txt; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
look
e2e_expect_row 4 "line 1" "the first page"
e2e_keys Space
e2e_expect_row 4 "line 23" "Space"
look
e2e_keys G
e2e_expect_row 25 "line 100" "G"
look
e2e_keys g
e2e_expect_row 4 "line 1" "g"
e2e_keys 5 0
e2e_expect_row 2 " Quit ESC│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn Home-End] │        50" \
    "the typed number"
e2e_keys g
e2e_expect_row 4 "line 50" "50g"
e2e_keys =
e2e_wait_for "lines.txt  lines 50-71 of 100  byte 559 of 792"
e2e_keys x
# 50% of the 792 bytes is byte 396, in "line 51".
e2e_keys 5 0 %
e2e_expect_row 4 "line 51" "50%"
e2e_keys 5 0 g
e2e_expect_row 4 "line 50" "50g again"
look
e2e_keys x h
e2e_wait_for "Any key closes this window"
look
e2e_keys x
e2e_expect_row 4 "line 50" "the page after the keys' window"
e2e_keys q
e2e_wait_for "STATUS=" 10
look
[ "$(e2e_row 1)" = "STATUS=0" ] || e2e_fail "q: not status 0 on a clean terminal"
if grep -qF -e "MOONBRAKE" -e "M O O N" -e "Thanks for choosing" -e "VEK" \
    -e "Use our own viewer" -e "C R E W" <<<"$seen"; then
    e2e_fail "a text of the built-in game showed"
fi

# +41 on a file whose first 40 lines wrap opens at the file's line 41, as
# less +41 does; a phrase that the wrapping split is found and marked.
{
    for i in $(seq 1 40); do
        printf 'wrapped line %d' "$i"
        for _ in $(seq 1 15); do printf ' words'; done
        printf '\n'
    done
    printf '%070d LETTER A WITH GRAVE and on\n' 0
    for i in $(seq 42 100); do printf 'line %d\n' "$i"; done
} >"$E2E_WORK/wrapped.txt"
e2e_keys "clear; $build/doxview +41 wrapped.txt 2>/dev/null; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
e2e_expect_row 4 "$(printf '%070d' 0) LETTER A" "+41"
e2e_expect_row 5 "WITH GRAVE and on" "+41's second row"
e2e_keys g /
e2e_wait_for "Enter text string to search for:"
e2e_keys "A WITH GRAVE" Enter Enter
e2e_wait_for "[ SEARCH MODE ]"
# The page from row 66 (the fourth page), the phrase's two rows (80 and 81)
# on screen rows 18 and 19, marked on both: red (41) before "A" and
# "WITH GRAVE".
e2e_expect_row 18 "$(printf '%070d' 0) LETTER A" "the page with the split phrase"
colours="$(e2e_screen_colours)"
grep -qF $'\e[41mA' <<<"$colours" && grep -qF $'\e[41mWITH GRAVE' <<<"$colours" ||
    e2e_fail "the split phrase is not marked on both its rows"
e2e_keys q
e2e_wait_for "% Read"
e2e_keys q
e2e_wait_for "STATUS=0" 10

e2e_keys "clear; { printf 'first line\\n'; sleep 2; printf 'later line\\n'; sleep 1; } | $build/doxview -; echo STATUS=\$?" Enter
e2e_wait_for "first line" 1
e2e_expect_row 4 "first line" "the pipe's first line"
e2e_keys x y z
e2e_wait_until e2e_idle
e2e_screen | grep -qF "xyz" && e2e_fail "a key typed while the pipe was open echoed"
e2e_wait_for "later line" 5
e2e_expect_row 5 "later line" "the pipe's later line"
e2e_keys q
e2e_wait_for "STATUS=0" 10

seq 1 5 >"$E2E_WORK/growing.txt"
e2e_keys "clear; $build/doxview growing.txt; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
e2e_keys F
e2e_wait_for "[ FOLLOWING ]"
seq 6 40 >>"$E2E_WORK/growing.txt"
e2e_expect_row 25 "40" "F on a file that grew"
e2e_keys x
e2e_wait_for "% Read"
e2e_keys q
e2e_wait_for "STATUS=0" 10
# A line a writer sends in parts shows as far as it came and then as the
# one line it is, from a pipe and from a file that F follows.
e2e_keys "clear; { printf 'first line\\npart'; sleep 2; printf 'ial line\\n'; sleep 1; } | $build/doxview -; echo STATUS=\$?" Enter
e2e_wait_for "part" 1
e2e_expect_row 5 "part" "a pipe's line before its end came"
e2e_wait_for "partial line" 5
e2e_expect_row 5 "partial line" "a pipe's line with its end"
e2e_expect_row 6 "" "the row after a pipe's line that came in parts"
e2e_keys q
e2e_wait_for "STATUS=0" 10

printf 'first\nlast wo' >"$E2E_WORK/open.txt"
e2e_keys "clear; $build/doxview open.txt; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
e2e_keys End
e2e_keys F
e2e_wait_for "[ FOLLOWING ]"
printf 'rds' >>"$E2E_WORK/open.txt"
e2e_wait_for "last words" 5
e2e_expect_row 6 "" "the row after a followed line that came in parts"
e2e_keys x
e2e_wait_for "% Read"
e2e_keys q
e2e_wait_for "STATUS=0" 10
echo "pager: ok"
