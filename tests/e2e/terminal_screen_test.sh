#!/bin/bash
# Colours and glyphs on the terminal: the viewer's status bar and the
# farewell line in exact VGA colours (COLORTERM=truecolor) and in the 16 ANSI
# colours, code page 437 as Unicode in a UTF-8 locale and as ASCII look-alikes
# in the C locale.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

# Runs the program from a shell with the given environment and waits for its
# first screen; "menu" or "end" (straight to the farewell line) tells which it was.
start_run() {
    e2e_start "$build" "PS1='prompt> ' bash --norc --noprofile"
    e2e_wait_for "prompt>"
    e2e_keys "$* $build/doxview; echo STATUS=\$?" Enter
    e2e_first_screen
}

# Moves on through the screens (menu, viewer, closing screen) to the end.
finish_run() {
    local i screen
    for ((i = 0; i < 100; i++)); do
        screen="$(e2e_screen)"
        if grep -qE "STATUS=[0-9]" <<<"$screen"; then return; fi
        if grep -qF "Use our own viewer" <<<"$screen"; then
            e2e_keys Enter
        elif grep -qF "% Read" <<<"$screen"; then
            e2e_keys Escape
        else
            e2e_keys x
        fi
        e2e_wait_until e2e_idle
    done
    e2e_fail "the program did not end"
}

check_flavour() {
    local environment="$1" black="$2" red="$3" grey="$4" yellow="$5" blue="$6" glyphs="$7"
    local first colours
    first="$(start_run "$environment")"
    [ "$first" = menu ] || e2e_fail "$environment: no menu"
    e2e_keys Enter
    e2e_wait_for "% Read"
    colours="$(e2e_screen_colours)"
    grep -qF "$glyphs" <<<"$(e2e_screen)" || e2e_fail "$environment: status bar glyphs"
    # Quit in black on light grey, ESC in red; the text in yellow on blue.
    for sgr in "$black" "$grey" "${red}ESC" "$yellow" "$blue"; do
        grep -qF "$sgr" <<<"$colours" || e2e_fail "$environment: no $(cat -v <<<"$sgr")"
    done
    finish_run
    grep -q "STATUS=0" <<<"$(e2e_screen)" || e2e_fail "$environment: exit status"
    # Foregrounds are checked with the background changes taken out.
    colours="$(e2e_screen_colours | sed -E 's/\x1b\[(48;2;[0-9;]+|4[0-7])m//g')"
    grep -qF "${yellow}Thanks for choosing" <<<"$colours" ||
        e2e_fail "$environment: farewell line not yellow"
    grep -qF "${red/31m/91m}V" <<<"$colours" || grep -qF $'\e[38;2;255;85;85mV' <<<"$colours" ||
        e2e_fail "$environment: V not light red"
    e2e_next_server
}

check_flavour "TERM=xterm-256color COLORTERM=truecolor LC_ALL=C.UTF-8" \
    $'\e[38;2;0;0;0m' $'\e[38;2;170;0;0m' $'\e[48;2;170;170;170m' \
    $'\e[38;2;255;255;85m' $'\e[48;2;0;0;170m' "│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn"
check_flavour "TERM=xterm COLORTERM= LC_ALL=C.UTF-8" \
    $'\e[30m' $'\e[31m' $'\e[47m' $'\e[93m' $'\e[44m' "│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn"
check_flavour "TERM=linux COLORTERM= LC_ALL=C" \
    $'\e[30m' $'\e[31m' $'\e[47m' $'\e[93m' $'\e[44m' "|Search F1|Print F2| Scroll [Mouse ^ v PgUp-PgDn"
echo "terminal screen: ok"
