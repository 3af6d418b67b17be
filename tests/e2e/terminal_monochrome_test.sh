#!/bin/bash
# Without colours (NO_COLOR set, or TERM=vt100 whose entry has none) no
# colour sequence reaches the terminal, and what colour alone showed stands
# out in reverse video: the menu's choice, the status bar and the search
# marks. Every byte the program writes is recorded through pipe-pane.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

# The SGR sequences in the recorded bytes that name a colour: 30-49, 90-107
# (38 and 48 among them).
colour_sequences() {
    perl -ne 'while (/\e\[([0-9;]*)m/g) { for (split /;/, $1) { print "$_\n" if ($_ >= 30 && $_ <= 49) || ($_ >= 90 && $_ <= 107) } }' "$1"
}
expect_reverse() {
    e2e_wait_until -t 3 reverse_is "$@"
}
reverse_is() {
    local first="$1" last="$2" wanted="$3" what="$4"
    [ "$(e2e_reverse_runs "$first" "$last" | sed -E 's/^ +//; s/ +$//')" = "$wanted" ] ||
        e2e_fail "$what: reverse video on rows $first-$last is [$(e2e_reverse_runs "$first" "$last")], not [$wanted]"
}

search_marks_shown() { [ -n "$(e2e_reverse_runs 4 25)" ]; }

for setting in "NO_COLOR=1 TERM=xterm-256color COLORTERM=truecolor" "TERM=vt100"; do
    recorded="$E2E_WORK/recorded"
    rm -f "$recorded"
    e2e_start "$build" "env $setting $build/doxview; echo \$? >$E2E_WORK/status"
    tmux -L "$E2E_SOCKET" pipe-pane -O "cat >$recorded"
    e2e_wait_menu 10
    expect_reverse 1 25 "Use our own viewer" "$setting: the menu"
    e2e_keys Down
    expect_reverse 1 25 "Create ASCII DoX" "$setting: the menu after Down"
    e2e_keys Up Enter
    e2e_wait_for "% Read"
    # The status bar and its frame are in reverse video, the page is not.
    [ -n "$(e2e_reverse_runs 2 2 | grep -F "Quit")" ] || e2e_fail "$setting: the status bar is not in reverse video"
    [ -z "$(e2e_reverse_runs 4 25)" ] || e2e_fail "$setting: the page has reverse video: $(e2e_reverse_runs 4 25)"
    e2e_keys F1 toffee Enter Enter
    e2e_wait_for "[ SEARCH MODE ]"
    e2e_wait_until -t 3 -m "$setting: no search marks in reverse video" search_marks_shown
    marks="$(e2e_reverse_runs 4 25 | sort -u)"
    [ "$(tr '[:upper:]' '[:lower:]' <<<"$marks" | sort -u)" = toffee ] ||
        e2e_fail "$setting: the search marks are not toffee in reverse video: [$marks]"
    e2e_keys Escape Escape
    e2e_wait_for "C R E W"
    e2e_keys x
    e2e_wait_exit >/dev/null
    status="$(cat "$E2E_WORK/status")"
    [ "$status" = 0 ] || e2e_fail "$setting: the program ended with status [$status]"
    # The farewell line is the program's last output: once it is recorded,
    # so is everything before it.
    e2e_wait_until -m "$setting: the recording did not reach the farewell line" \
        grep -qF "Thanks for choosing" "$recorded"
    [ -s "$recorded" ] || e2e_fail "$setting: nothing was recorded"
    [ -z "$(colour_sequences "$recorded")" ] ||
        e2e_fail "$setting: colour sequences were sent: $(colour_sequences "$recorded" | sort -u | tr '\n' ' ')"
    grep -qF $'\e[7m' "$recorded" || grep -qE $'\e\\[[0-9;]*;7m' "$recorded" ||
        e2e_fail "$setting: no reverse video was sent"
    e2e_next_server
done
echo "terminal monochrome: ok"
