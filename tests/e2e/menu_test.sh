#!/bin/bash
# The opening menu as a user sees it: the question, the two choices with the
# first one lit white on blue, Up and Down moving the bar; Enter runs the
# choice, after which the closing screen waits for a key and the program ends
# with the farewell line and exit status 0.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

# The colours of columns FROM-TO of ROW of the pane, one "FOREGROUND
# BACKGROUND" line (SGR numbers) per cell; a black background shows as 40
# whether the terminal was sent 40 or its default 49. capture-pane -e writes
# only the changes, so the state is carried from the top of the pane.
cell_colours() {
    e2e_screen_colours | python3 -c '
import re, sys
row, first, last = (int(a) for a in sys.argv[1:4])
fg, bg = 39, 49
for number, line in enumerate(sys.stdin.read().split("\n"), 1):
    cells = 0
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            for code in [int(c) if c else 0 for c in part[2:-1].split(";")]:
                if code == 0: fg, bg = 39, 49
                elif 30 <= code <= 39 or 90 <= code <= 97: fg = code
                elif 40 <= code <= 49 or 100 <= code <= 107: bg = code
            continue
        for _ in part:
            cells += 1
            if number == row and first <= cells <= last:
                print(fg, 40 if bg == 49 else bg)
' "$1" "$2" "$3"
}

# Every cell of columns FROM-TO of ROW has the colours WANTED.
expect_colours() {
    local row="$1" from="$2" to="$3" wanted="$4" what="$5" got
    got="$(cell_colours "$row" "$from" "$to" | sort | uniq -c | sed 's/^ *//')"
    [ "$got" = "$((to - from + 1)) $wanted" ] ||
        e2e_fail "$what: row $row columns $from-$to are (count colours) $got, not all $wanted"
}

screen_row() { e2e_screen | sed -n "${1}p"; }

e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$build/doxview; echo STATUS=\$?" Enter
e2e_wait_for "Use our own viewer" 10

[ "$(screen_row 15 | cut -c13-70)" = "Do you want to read the documentation with our own viewer," ] ||
    e2e_fail "first question line is not at columns 13-70 of row 15"
[ "$(screen_row 16 | cut -c13-67)" = "or create an ASCII file of the DoX in your current dir?" ] ||
    e2e_fail "second question line is not at columns 13-67 of row 16"
[ "$(screen_row 18 | cut -c30-47)" = "Use our own viewer" ] || e2e_fail "first choice misplaced"
[ "$(screen_row 19 | cut -c31-46)" = "Create ASCII DoX" ] || e2e_fail "second choice misplaced"
grep -q "N E T H E R   G L I M M I N G" <<<"$(screen_row 13)" || e2e_fail "no title on row 13"

# White on blue is the selection; the second choice is light red on black.
expect_colours 18 28 49 "97 44" "first choice selected"
expect_colours 19 31 46 "91 40" "second choice not selected"

e2e_keys Down
e2e_wait_until e2e_idle
expect_colours 19 28 49 "97 44" "Down selects the second choice"
expect_colours 18 28 49 "91 40" "the first bar after Down"

e2e_keys Down
e2e_wait_until e2e_idle
expect_colours 18 28 49 "97 44" "Down on the second choice wraps to the first"
expect_colours 19 28 49 "91 40" "the second bar after wrapping"

e2e_keys Up
e2e_wait_until e2e_idle
expect_colours 19 28 49 "97 44" "Up on the first choice wraps to the second"
e2e_keys Up
e2e_wait_until e2e_idle
expect_colours 18 28 49 "97 44" "Up returns to the first choice"

# Letters and Esc leave the menu as it is.
e2e_keys a Escape
e2e_wait_until e2e_idle
expect_colours 18 28 49 "97 44" "other keys moved the bar"
grep -q "Use our own viewer" <<<"$(e2e_screen)" || e2e_fail "a key other than Enter left the menu"

# Enter runs the viewer; Esc leaves it once it reads the document.
e2e_keys Enter
for _ in 1 2 3 4 5 6 7 8 9 10; do
    e2e_wait_until e2e_idle
    if e2e_screen | grep -q "C R E W"; then break; fi
    e2e_keys Escape
done
e2e_wait_for "C R E W" 5
grep -q "Wendeline Crask" <<<"$(e2e_screen)" || e2e_fail "closing screen without its credits"

e2e_keys x
e2e_wait_for "STATUS=" 10
screen="$(e2e_screen)"
grep -q "^Thanks for choosing VEK/Moonbrake!" <<<"$screen" || e2e_fail "farewell line missing"
grep -q "STATUS=0" <<<"$screen" || e2e_fail "exit status is not 0"
echo "menu: ok"
