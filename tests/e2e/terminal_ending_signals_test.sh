#!/bin/bash
# Every signal whose default action ends the process gives the terminal back
# before the program dies of it: after each, the terminal's modes are exactly
# those it had before the program started (stty -g), the normal screen is
# back with the cursor and no mouse reporting, and the shell sees the status
# of a death by that signal (128 + its number).
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

pane() { tmux -L "$E2E_SOCKET" display-message -p "$1"; }

# No core files from the signals that dump one by default. dash, unlike
# bash, leaves the terminal's modes as a program that died left them.
e2e_start "$build" "ulimit -c 0; PS1='prompt> ' dash -i"
e2e_wait_for "prompt>"
e2e_keys "stty -g > modes-before" Enter

for name in USR1 USR2 ALRM VTALRM PROF XCPU XFSZ SYS TRAP; do
    e2e_keys "clear; LC_ALL=C.UTF-8 $build/doxview; echo STATUS=\$?" Enter
    e2e_wait_for "Use our own viewer"
    e2e_keys Enter
    e2e_wait_for "% Read"
    [ "$(pane '#{mouse_any_flag}')" = 1 ] || e2e_fail "SIG$name: the viewer did not turn on mouse reporting"
    kill -s "$name" "$(pgrep -P "$(pane '#{pane_pid}')" -x doxview)"
    e2e_wait_for "STATUS=$((128 + $(kill -l "$name")))"
    # Quoted apart, so that the command line itself does not show the answer.
    e2e_keys "clear; stty -g | cmp -s - modes-before; echo MODES\"\"-\$?" Enter
    e2e_wait_for "MODES-"
    e2e_screen | grep -q "MODES-0" || e2e_fail "SIG$name: the terminal's modes were not given back"
    [ "$(pane '#{alternate_on}')" = 0 ] || e2e_fail "SIG$name: still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || e2e_fail "SIG$name: cursor hidden"
    [ "$(pane '#{mouse_any_flag}#{mouse_sgr_flag}#{mouse_button_flag}#{mouse_standard_flag}')" = 0000 ] ||
        e2e_fail "SIG$name: mouse reporting left on"
done
echo "terminal ending signals: ok"
