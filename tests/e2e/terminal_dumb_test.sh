#!/bin/bash
# A terminal that cannot place the cursor (TERM=dumb and its like): the
# program refuses to start with one line on standard error and status 1, and
# sends the terminal nothing at all. An unset or empty TERM is taken for an
# ANSI terminal and the program runs.
source "$(dirname "$0")/lib.sh"
build="$1"

# The pane runs a shell script that notes the terminal's settings before and
# after; every byte written to the pane is recorded through pipe-pane.
check_refused() {
    local term="$1" recorded="$E2E_WORK/recorded.$1"
    cat >"$E2E_WORK/run.sh" <<SCRIPT
sleep 0.5
stty -g >"$E2E_WORK/stty.before"
TERM=$term "$build/doxview" 2>"$E2E_WORK/stderr"
echo \$? >"$E2E_WORK/status"
stty -g >"$E2E_WORK/stty.after"
SCRIPT
    e2e_start "$build" "sh $E2E_WORK/run.sh"
    tmux -L "$E2E_SOCKET" pipe-pane -O "cat >$recorded"
    for ((i = 0; i < 100; i++)); do
        [ -s "$E2E_WORK/stty.after" ] && break
        sleep 0.05
    done
    [ -s "$E2E_WORK/stty.after" ] || e2e_fail "TERM=$term: the program did not end"
    sleep 0.2
    [ "$(cat "$E2E_WORK/status")" = 1 ] || e2e_fail "TERM=$term: status $(cat "$E2E_WORK/status")"
    [ "$(cat "$E2E_WORK/stderr")" = \
        "doxview: the terminal \"$term\" (TERM) cannot move the cursor; a full-screen terminal is needed" ] ||
        e2e_fail "TERM=$term: standard error reads: $(cat "$E2E_WORK/stderr")"
    cmp -s "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" || e2e_fail "TERM=$term: terminal modes changed"
    [ -e "$recorded" ] || e2e_fail "TERM=$term: nothing was recorded"
    [ ! -s "$recorded" ] || e2e_fail "TERM=$term: bytes reached the terminal: $(od -c "$recorded" | head -3)"
    rm -f "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" "$E2E_WORK/status"
    e2e_next_server
}

check_refused dumb
check_refused unknown

# Unset and empty TERM: the program takes the screen as an ANSI terminal.
for setting in "env -u TERM" "env TERM="; do
    e2e_start "$build" "$setting $build/doxview"
    e2e_wait_for "Use our own viewer" 10
    e2e_next_server
done
echo "terminal dumb: ok"
