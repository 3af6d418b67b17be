#!/bin/bash
# A terminal smaller than 80x25 gets a notice naming both sizes; a larger one
# shows the screen in its top-left corner with blank around it; back at
# 80x25 the screen is whole again. Needs a screen that waits (the menu); a
# build without one is skipped.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

export LC_ALL=C.UTF-8
# The first 80 characters of each line, trailing blanks dropped; what is
# right of them.
left_part() { sed -E 's/^(.{80}).*/\1/; s/ +$//'; }
right_part() { sed -E 's/^.{0,80}//'; }

window() { tmux -L "$E2E_SOCKET" resize-window -x "$1" -y "$2"; }

e2e_start "$build" "LC_ALL=C.UTF-8 $build/doxview"
e2e_wait_menu
e2e_keys Enter
e2e_wait_for "% Read"
whole="$(e2e_screen | left_part)"

window 60 20
e2e_wait_for "60 x 20"
e2e_screen | grep -qF "80 x 25" || e2e_fail "the notice does not name the size needed"
e2e_screen | grep -qF "% Read" && e2e_fail "the screen is still drawn on a small terminal"
window 79 25
e2e_wait_for "79 x 25"
# Keys pressed under the notice are dropped: End would show the last page.
e2e_keys End
sleep 0.3

window 100 30
e2e_wait_for "% Read"
sleep 0.3
big="$(e2e_screen)"
status_row="$(sed -n 2p <<<"$big")"
[ "${status_row:76:3}" = "  4" ] || e2e_fail "a key pressed under the notice acted"
[ "$(head -25 <<<"$big" | left_part)" = "$whole" ] ||
    e2e_fail "the screen is not in the top-left corner of a larger terminal"
# Right of column 80 and below row 25 nothing is drawn, in no colour.
[ -z "$(sed -n '26,30p' <<<"$big" | tr -d ' \n')" ] || e2e_fail "rows below the screen are not blank"
[ -z "$(head -25 <<<"$big" | right_part | tr -d ' \n')" ] || e2e_fail "columns right of it are not blank"
# Scrolling in the larger terminal keeps the margin blank too.
e2e_keys Down
sleep 0.2
e2e_keys Up
sleep 0.2
margin="$(e2e_screen_colours | sed -n '26,30p')"
grep -q $'\e\\[4[0-7]m\\|48;' <<<"$margin" && e2e_fail "a background colour below the screen"

window 80 25
for ((i = 0; i < 40; i++)); do
    [ "$(e2e_screen | left_part)" = "$whole" ] && break
    sleep 0.05
done
[ "$(e2e_screen | left_part)" = "$whole" ] || e2e_fail "the screen did not come back whole at 80x25"
echo "terminal resize: ok"
