#!/bin/bash
# A terminal larger than the screen shows it in its middle, the cells around
# it in the terminal's default colours: at 120x40 and at 200x60, the menu,
# the viewer as it scrolls by key, wheel and pointer (whose positions count
# from the screen's corner), and after a resize from one to the other. The
# farewell line is left at column 1 of the normal screen.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
[ -x "$build/doxshot" ] || { echo "doxshot is not built: skipped"; exit 77; }
export LC_ALL=C.UTF-8

# The screen at column offset $1 and row offset $2 equals doxshot's after
# keys $3, and nothing is coloured outside it.
expect_centred() {
    local left="$1" top="$2" keys="$3" expected i
    expected="$(e2e_shot_rows "$build" "$keys" 1 25)"
    e2e_wait_until -t 3 -m "the screen after '$keys' is not at $left,$top" \
        screen_at "$left" "$top" "$expected"
    [ -z "$(e2e_screen | sed -n "1,${top}p;$((top + 26)),\$p" | tr -d ' \n')" ] ||
        e2e_fail "rows above or below the screen are not blank after '$keys'"
    [ -z "$(e2e_screen | sed -n "$((top + 1)),$((top + 25))p" | sed -E "s/^(.{$left}).{80}/\\1/" |
        tr -d ' \n')" ] || e2e_fail "columns beside the screen are not blank after '$keys'"
    [ "$(e2e_coloured_box)" = "$((top + 1)) $((top + 25)) $((left + 1)) $((left + 80))" ] ||
        e2e_fail "cells outside the screen are coloured after '$keys': $(e2e_coloured_box)"
}
screen_at() {
    [ "$(e2e_screen | sed -n "$(($2 + 1)),$(($2 + 25))p" | sed -E "s/^.{$1}//; s/ +\$//")" = "$3" ]
}
wheel_down() { e2e_keys -l $'\e[<65;'"$1"';'"$2"'M'; }
motion_to() { e2e_keys -l $'\e[<35;'"$1"';'"$2"'M'; }

e2e_start "$build" 120 40 "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$build/doxview; echo STATUS=\$?" Enter
e2e_wait_menu 10
expect_centred 20 7 ""
e2e_keys Enter
expect_centred 20 7 "Enter"
e2e_keys Down
expect_centred 20 7 "Enter Down"
# The wheel over the screen and over the margin alike; the pointer moving
# down in the margin below the screen goes no further than its last row.
wheel_down 60 20
wheel_down 5 39
expect_centred 20 7 "Enter Down*3"
motion_to 60 30
motion_to 60 31
motion_to 60 36
motion_to 60 39
expect_centred 20 7 "Enter Down*4"
e2e_keys PgDn
expect_centred 20 7 "Enter Down*4 PgDn"

tmux -L "$E2E_SOCKET" resize-window -x 200 -y 60
expect_centred 60 17 "Enter Down*4 PgDn"
e2e_keys Up
expect_centred 60 17 "Enter Down*4 PgDn Up"
e2e_keys F1 moon Enter Enter
e2e_wait_for "[ SEARCH MODE ]"
expect_centred 60 17 "Enter Down*4 PgDn Up F1 text:moon Enter Enter"
e2e_keys Escape Escape
expect_centred 60 17 "Enter Esc"
e2e_keys x
e2e_wait_for "STATUS=0"
grep -q "^Thanks for choosing VEK/Moonbrake!" <<<"$(e2e_screen)" ||
    e2e_fail "the farewell line is not at column 1"
echo "terminal large: ok"
