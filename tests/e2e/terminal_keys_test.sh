#!/bin/bash
# Keys as different terminals send them reach the viewer as the PC keys:
# xterm in normal and application cursor mode, VT220/rxvt and the Linux
# console's editing keys, modified keys, the mouse wheel and motion; unknown
# sequences, Alt keys and pasted text change nothing, and a lone Esc leaves
# the viewer.
# Run under two TERM values.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
document="$source_dir/data/walkthrough.txt"

hex() { printf '%s' "$1" | od -An -tx1; }

# The first text row of the viewer (screen row 4) shows document line $1.
expect_top() {
    e2e_wait_until -t 2 top_is "$(sed -n "$(($1 + 1))p" "$document" | sed 's/ *$//')" "$@"
}
top_is() {
    local got
    got="$(e2e_screen | sed -n 4p | sed 's/ *$//')"
    [ "$got" = "$1" ] || e2e_fail "$3: row 4 shows '$got', not line $2 '$1'"
}

send() { e2e_bytes $(hex "$1"); }

for term in xterm-256color linux; do
    e2e_start "$build" "TERM=$term LC_ALL=C.UTF-8 $build/doxview"
    e2e_wait_menu
    e2e_keys Enter
    e2e_wait_for "% Read"
    expect_top 0 "start"
    send $'\e[B'; expect_top 1 "xterm Down"
    send $'\eOB'; expect_top 2 "application mode Down"
    send $'\e[1;2B'; expect_top 3 "Shift+Down"
    send $'\e\e[B'; expect_top 4 "rxvt Alt+Down"
    send $'\e[A'; expect_top 3 "xterm Up"
    send $'\eOA'; expect_top 2 "application mode Up"
    send $'\e[6~'; expect_top 24 "PgDn"
    send $'\e[5;3~'; expect_top 2 "Alt+PgUp"
    send $'\e[F'; expect_top 568 "xterm End"
    send $'\e[H'; expect_top 0 "xterm Home"
    send $'\e[8~'; expect_top 568 "rxvt End"
    send $'\e[7~'; expect_top 0 "rxvt Home"
    send $'\e[4~'; expect_top 568 "VT220 End"
    send $'\e[1~'; expect_top 0 "VT220 Home"
    send $'\eOF'; expect_top 568 "application mode End"
    send $'\eOH'; expect_top 0 "application mode Home"
    # The wheel and vertical pointer motion scroll one line per report,
    # however many reports arrive together.
    send $'\e[<65;10;10M'; expect_top 1 "wheel down"
    send $'\e[<65;10;10M\e[<65;10;10M'; expect_top 3 "two wheel notches at once"
    send $'\e[<64;10;10M'; expect_top 2 "wheel up"
    send $'\e[<35;10;10M\e[<35;10;15M'; expect_top 3 "pointer moved down"
    send $'\e[<35;40;15M'; expect_top 3 "pointer moved sideways"
    # None of these is a key of the viewer: nothing may move, nor leak out
    # as an Esc that would leave it.
    # Trailing blanks are left out: tmux keeps those a row had written but
    # not those a scroll erased, and Down then Up redraws the top row.
    before="$(e2e_screen | sed 's/ *$//')"
    # Ctrl with a cursor key and a modified F1 or F2 are keys of their own
    # that the viewer does not take; a malformed modifier is no key.
    send $'\e[1;5B\e[5;5~\e[1;5P\e[1;2Q\e[12;3~\e\eOP\e[1;99P\e[1;99B'
    send $'\e[99~\e[13;5u\ex\e[[Z\e[?1;2c\e[1;5'
    # Pasted text is text: the Down sequence inside a paste moves nothing.
    tmux -L "$E2E_SOCKET" set-buffer $'pasted\e[Btext'
    tmux -L "$E2E_SOCKET" paste-buffer -p
    send $'\e[B'; expect_top 4 "Down after unknown sequences"
    send $'\e[A'; expect_top 3 "Up after unknown sequences"
    [ "$(e2e_screen | sed 's/ *$//')" = "$before" ] || e2e_fail "$term: unknown sequences changed the screen"
    # A lone Esc, after its short wait, leaves the viewer.
    e2e_keys Escape
    e2e_wait_until -t 2 -m "$term: Esc did not leave the viewer" e2e_hides "% Read"
    e2e_next_server
done
echo "terminal keys: ok"
