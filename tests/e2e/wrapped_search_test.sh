#!/bin/bash
# A reader packed with doxpack --wrap from a text too long for block 1
# finds a phrase that the wrapping split, as doxview FILE does: its
# extended document records which rows go on with a wrapped line. Its keys
# are the viewer's own: q does not end it.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

{
    printf '%070d LETTER A WITH GRAVE and more\n' 0
    for i in $(seq 2 5000); do printf 'filler line %d of a text too long for block 1\n' "$i"; done
} >"$E2E_WORK/long.txt"
"$build/doxpack" --wrap --into "$build/doxview" "$E2E_WORK/long.txt" -o "$E2E_WORK/reader" ||
    e2e_fail "doxpack --wrap of a long text failed"

e2e_start "$build" "$E2E_WORK/reader; echo STATUS=\$?"
e2e_wait_menu
e2e_keys Enter
e2e_wait_for "% Read"
# q is no key of a packed reader's viewer.
e2e_keys q
e2e_wait_until e2e_idle
e2e_screen | grep -qF "% Read" || e2e_fail "q ended a packed reader's viewer"
e2e_keys F1
e2e_wait_for "Enter text string to search for:"
e2e_keys "A WITH GRAVE" Enter Enter
e2e_wait_for "[ SEARCH MODE ]"
colours="$(e2e_screen_colours | sed -n '4,5p')"
grep -qF $'\e[41mA' <<<"$colours" && grep -qF $'\e[41mWITH GRAVE' <<<"$colours" ||
    e2e_fail "the split phrase is not found and marked on both its rows"
e2e_keys Escape
echo "wrapped search: ok"
