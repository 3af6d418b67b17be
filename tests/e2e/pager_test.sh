#!/bin/bash
# doxview FILE as a pager beside less: Space, G, g, NUMBER g and q act as
# in less and q ends with status 0, = and h show their boxes, and nothing of
# the built-in game shows from the start to the end.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

row() { e2e_screen | sed -n "$1p" | sed 's/ *$//'; }

expect_row() {
    local number="$1" expected="$2" what="$3" i
    for ((i = 0; i < 40; i++)); do
        [ "$(row "$number")" = "$expected" ] && return 0
        sleep 0.05
    done
    e2e_fail "$what: row $number is '$(row "$number")', not '$expected'"
}

# Every screen the pane showed, to look for the game's texts in.
seen=""
look() { seen+="$(e2e_screen)"$'\n'; }

for i in $(seq 1 100); do printf 'line %d\n' "$i"; done >"$E2E_WORK/lines.txt"

e2e_start "$build" "bash --norc --noprofile"
sleep 0.3
e2e_keys "clear; $build/doxview lines.txt; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
look
expect_row 4 "line 1" "the first page"
e2e_keys Space
expect_row 4 "line 23" "Space"
look
e2e_keys G
expect_row 25 "line 100" "G"
look
e2e_keys g
expect_row 4 "line 1" "g"
e2e_keys 5 0
expect_row 2 " Quit ESC│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn Home-End] │        50" \
    "the typed number"
e2e_keys g
expect_row 4 "line 50" "50g"
e2e_keys =
e2e_wait_for "lines.txt  lines 50-71 of 100"
look
e2e_keys x h
e2e_wait_for "Any key closes this window"
look
e2e_keys x
expect_row 4 "line 50" "the page after the keys' window"
e2e_keys q
e2e_wait_for "STATUS=" 10
look
[ "$(row 1)" = "STATUS=0" ] || e2e_fail "q: not status 0 on a clean terminal"
if grep -qF -e "MOONBRAKE" -e "M O O N" -e "Thanks for choosing" -e "VEK" \
    -e "Use our own viewer" -e "C R E W" <<<"$seen"; then
    e2e_fail "a text of the built-in game showed"
fi
echo "pager: ok"
