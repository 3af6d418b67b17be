#!/bin/bash
# The program ends on the normal screen with the farewell line in its
# colours, exit status 0, and a terminal in cooked mode with the cursor shown.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$build/doxview; echo STATUS=\$?; stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo)\$' | tr '\\n' ' '; echo" Enter
# Whatever screens come between start and end, Enter and Esc move past them.
for _ in 1 2 3 4 5 6; do
    e2e_wait_until e2e_idle
    if e2e_screen | grep -q "STATUS="; then break; fi
    e2e_keys Escape
    e2e_wait_until e2e_idle
    e2e_keys Enter
done
e2e_wait_for "STATUS=" 10
screen="$(e2e_screen)"
grep -q "^Thanks for choosing VEK/Moonbrake!" <<<"$screen" || e2e_fail "farewell line missing"
grep -q "STATUS=0" <<<"$screen" || e2e_fail "exit status is not 0"
grep -q "icanon echo" <<<"$screen" || e2e_fail "terminal not back in cooked mode"
colours="$(e2e_screen_colours)"
# Yellow text, then light red V, white E, light blue K, grey /, light cyan.
grep -qF $'\e[93m' <<<"$colours" || e2e_fail "no yellow in the farewell line"
grep -qF $'\e[91mV' <<<"$colours" || e2e_fail "V is not light red"
grep -qF $'\e[96mMoonbrake!' <<<"$colours" || e2e_fail "Moonbrake! is not light cyan"
cursor="$(tmux -L "$E2E_SOCKET" display-message -p '#{cursor_flag}')"
[ "$cursor" = 1 ] || e2e_fail "cursor is hidden after the end"
echo "farewell: ok"
