#!/bin/bash
# On a terminal smaller than 80x24 the notice says what is needed and how to
# leave: q or Esc end the program at once with status 0, the terminal given
# back and nothing of the program's screens left; Ctrl-C ends it as anywhere
# (status 130).
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

pane() { tmux -L "$E2E_SOCKET" display-message -p "$1"; }

for key in q Escape C-c; do
    e2e_start "$build" 80 23 "PS1='prompt> ' bash --norc --noprofile"
    e2e_wait_for "prompt>"
    e2e_keys "clear; $build/doxview; echo STATUS=\$?" Enter
    e2e_wait_for "80 x 23"
    notice="$(e2e_screen | tr '\n' ' ' | tr -s ' ')"
    grep -qF "doxview needs at least 80 x 24" <<<"$notice" || e2e_fail "the notice does not name 80 x 24"
    grep -qF "press q or Esc to leave" <<<"$notice" || e2e_fail "the notice does not say how to leave"
    e2e_keys "$key"
    expected=0
    if [ "$key" = C-c ]; then
        # bash drops the rest of a command line whose program died of SIGINT.
        expected=130
        e2e_wait_for "prompt>"
        e2e_keys "s=\$?; clear; echo STATUS=\$s" Enter
    fi
    e2e_wait_for "STATUS=$expected"
    [ "$(pane '#{alternate_on}')" = 0 ] || e2e_fail "$key: still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || e2e_fail "$key: cursor hidden"
    # Nothing but the status and the prompt is on the cleared screen.
    [ "$(e2e_screen | grep -v '^ *$' | tr '\n' '|')" = "STATUS=$expected|prompt> |" ] ||
        e2e_fail "$key: more was left on the screen"
    e2e_keys "stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo)\$' | tr '\\n' ' '; echo" Enter
    e2e_wait_for "icanon echo"
    e2e_next_server
done
echo "terminal notice: ok"
