#!/bin/bash
# A terminal smaller than 80x24 gets a notice naming both sizes and how to
# leave; a larger one shows the screen in its middle with blank around it;
# back at 80x25 the screen is whole again.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

export LC_ALL=C.UTF-8
# The first 80 characters of each line, trailing blanks dropped; what is
# right of them.
left_part() { sed -E 's/^(.{80}).*/\1/; s/ +$//'; }
right_part() { sed -E 's/^.{0,80}//'; }
# Columns 11-90 of rows 3-27, where a 100x30 terminal shows the screen.
middle_part() { sed -n '3,27p' | sed -E 's/^.{10}//' | left_part; }

whole_again() { [ "$(e2e_screen | left_part)" = "$whole" ]; }
window() { tmux -L "$E2E_SOCKET" resize-window -x "$1" -y "$2"; }

e2e_start "$build" "LC_ALL=C.UTF-8 $build/doxview"
e2e_wait_menu
e2e_keys Enter
e2e_wait_for "% Read"
whole="$(e2e_screen | left_part)"

window 60 20
e2e_wait_for "60 x 20"
e2e_screen | grep -qF "80 x 24" || e2e_fail "the notice does not name the size needed"
e2e_screen | tr '\n' ' ' | grep -qF "press q or Esc to leave" || e2e_fail "the notice does not say how to leave"
e2e_screen | grep -qF "% Read" && e2e_fail "the screen is still drawn on a small terminal"
window 79 25
e2e_wait_for "79 x 25"
# Keys pressed under the notice are dropped: End would show the last page.
e2e_keys End
e2e_wait_until e2e_idle

window 100 30
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
big="$(e2e_screen)"
status_row="$(sed -n 4p <<<"$big")"
[ "${status_row:86:3}" = "  4" ] || e2e_fail "a key pressed under the notice acted"
[ "$(middle_part <<<"$big")" = "$whole" ] ||
    e2e_fail "the screen is not in the middle of a larger terminal"
# Around the screen nothing is drawn, in no colour.
[ -z "$(sed -n '1,2p;28,30p' <<<"$big" | tr -d ' \n')" ] || e2e_fail "rows above or below the screen are not blank"
[ -z "$(sed -n '3,27p' <<<"$big" | sed -E 's/^(.{10}).{0,80}/\1/' | tr -d ' \n')" ] || e2e_fail "columns beside it are not blank"
# Scrolling in the larger terminal keeps the margins blank too.
e2e_keys Down
e2e_wait_until e2e_idle
e2e_keys Up
e2e_wait_until e2e_idle
margin="$(e2e_screen_colours | sed -n '28,30p')"
grep -q $'\e\\[4[0-7]m\\|48;' <<<"$margin" && e2e_fail "a background colour below the screen"

window 80 25
e2e_wait_until -t 2 -m "the screen did not come back whole at 80x25" whole_again

echo "terminal resize: ok"
