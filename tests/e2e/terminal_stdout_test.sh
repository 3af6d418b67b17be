#!/bin/bash
# With standard output redirected the screen still goes to the terminal, the
# farewell line stays on it, and the file gets exactly what the program wrote
# to standard output: nothing after a normal run; the error text, with no
# line end added, after a fatal error (the export meeting a directory named
# ASCII.DOX).
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

e2e_start "$build" "PS1='prompt> ' bash --norc --noprofile"
e2e_wait_for "prompt>"

status_shown() { e2e_screen | grep -qE "STATUS=[0-9]"; }

e2e_keys "$build/doxview > out.txt; echo STATUS=\$?" Enter
if [ "$(e2e_first_screen)" = menu ]; then
    e2e_keys Enter
    e2e_wait_for "% Read"
    e2e_keys Escape
    e2e_wait_until e2e_idle
    e2e_keys x
else
    e2e_fail "no menu"
fi
e2e_wait_for "STATUS=0"
e2e_screen | grep -q "^Thanks for choosing VEK/Moonbrake!" || e2e_fail "farewell line not on the terminal"
[ -f "$E2E_WORK/out.txt" ] && [ ! -s "$E2E_WORK/out.txt" ] || e2e_fail "out.txt is not empty"

mkdir "$E2E_WORK/ASCII.DOX"
e2e_keys "clear; $build/doxview | cat > piped.txt; echo STATUS=\${PIPESTATUS[0]}" Enter
[ "$(e2e_first_screen)" = menu ] || e2e_fail "no menu the second time"
e2e_keys Down Enter
e2e_wait_until -t 3 -m "the export did not end the program" status_shown
e2e_wait_for "STATUS=255"
grep -q "^ERROR: " "$E2E_WORK/piped.txt" || e2e_fail "the error text did not reach the pipe"
[ "$(tail -c1 "$E2E_WORK/piped.txt" | od -An -c | tr -d ' ')" != '\n' ] ||
    e2e_fail "a line end was added to the error text"
e2e_screen | grep -q "ERROR" && e2e_fail "the error text went to the terminal too"
# On the terminal itself the error text gets a line end, so the prompt
# starts a line of its own.
e2e_keys "clear; $build/doxview; echo STATUS=\$?" Enter
[ "$(e2e_first_screen)" = menu ] || e2e_fail "no menu the third time"
e2e_keys Down Enter
e2e_wait_for "STATUS=255"
e2e_screen | grep -q "^ERROR: " || e2e_fail "error line not on the terminal"
e2e_screen | grep -q "^STATUS=255" || e2e_fail "no line end after the error text"
echo "terminal stdout: ok"
