#!/bin/bash
# A terminal whose terminfo entry cannot place the cursor (dumb, a printing
# or a generic type) or places it otherwise than ANSI terminals do (vt52):
# the program refuses to start with one line on standard error and status
# 1, and sends the terminal nothing at all. A name terminfo does not know is
# looked up once more tidied (DUMB, " dumb"); an unset, empty or unknown
# TERM is taken for an ANSI terminal and the program runs.
source "$(dirname "$0")/lib.sh"
build="$1"

# The pane runs a shell script that notes the terminal's settings before and
# after; every byte written to the pane is recorded through pipe-pane.
end_mark="doxview-e2e-end"
check_refused() {
    local term="$1" reason="$2" recorded="$E2E_WORK/recorded.$3"
    cat >"$E2E_WORK/run.sh" <<SCRIPT
stty -g >"$E2E_WORK/stty.before"
TERM='$term' "$build/doxview" 2>"$E2E_WORK/stderr"
echo \$? >"$E2E_WORK/status"
stty -g >"$E2E_WORK/stty.after"
printf '%s' '$end_mark'
SCRIPT
    e2e_start "$build" "sh $E2E_WORK/run.sh"
    tmux -L "$E2E_SOCKET" pipe-pane -O "cat >$recorded"
    e2e_release
    e2e_wait_until -m "TERM=$term: the program did not end" test -s "$E2E_WORK/stty.after"
    # The script's last bytes, written after the program's: once they are
    # recorded, so is everything before them.
    e2e_wait_until -m "TERM=$term: the recording did not reach the script's end" \
        grep -qF "$end_mark" "$recorded"
    [ "$(cat "$E2E_WORK/status")" = 1 ] || e2e_fail "TERM=$term: status $(cat "$E2E_WORK/status")"
    [ "$(cat "$E2E_WORK/stderr")" = \
        "doxview: the terminal \"$term\" (TERM) $reason; a full-screen terminal is needed" ] ||
        e2e_fail "TERM=$term: standard error reads: $(cat "$E2E_WORK/stderr")"
    cmp -s "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" || e2e_fail "TERM=$term: terminal modes changed"
    [ -e "$recorded" ] || e2e_fail "TERM=$term: nothing was recorded"
    [ "$(cat "$recorded")" = "$end_mark" ] ||
        e2e_fail "TERM=$term: bytes reached the terminal: $(od -c "$recorded" | head -3)"
    rm -f "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" "$E2E_WORK/status"
    e2e_next_server
}

cannot="cannot move the cursor"
check_refused dumb "$cannot" dumb
check_refused DUMB "$cannot" upper
check_refused " dumb" "$cannot" blank
check_refused vt52 "moves the cursor in a form other than ANSI's" vt52
# These two come with ncurses-term: a generic type and a printing one.
if infocmp unknown >/dev/null 2>&1; then
    check_refused unknown "$cannot" unknown
fi
if infocmp dumb-emacs-ansi >/dev/null 2>&1; then
    check_refused dumb-emacs-ansi "$cannot" emacs
fi

# Unset, empty and unknown TERM: the program takes the screen as an ANSI
# terminal of 16 colours.
for setting in "env -u TERM" "env TERM=" "env TERM=brand-new-terminal-2031"; do
    e2e_start "$build" "$setting $build/doxview"
    e2e_wait_for "Use our own viewer" 10
    e2e_screen_colours | grep -qE $'\e\\[([0-9;]*;)?4[0-7](;[0-9;]*)?m' ||
        e2e_fail "$setting: the menu is not in colour"
    e2e_next_server
done
echo "terminal dumb: ok"
