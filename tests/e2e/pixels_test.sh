#!/bin/bash
# The terminal face and the pixel renderer show the same screens: doxview
# runs in tmux with 24-bit colours, each screen is captured with its colours
# (capture-pane -e) and compared cell by cell, glyph and colours, with the
# picture doxshot draws after the same keys.
source "$(dirname "$0")/lib.sh"
build="$1"
check="$build/tests/capture_check"
if [ ! -x "$build/doxshot" ] || [ ! -x "$check" ]; then
    echo "doxshot is not built (DOXVIEW_PIXELS is off)"
    exit 77
fi

# Each screen: the text to wait for, the keys for tmux, the keys for doxshot.
screens=(
    "Use our own viewer|||"
    "% Read|Enter|Enter"
    "% Read|Enter NPage NPage Down|Enter PgDn PgDn Down"
    "SEARCH MODE|Enter F1 m o o n Enter Enter|Enter F1 text:moon Enter Enter"
    "Wendeline Crask|Enter Escape|Enter Esc"
)
for screen in "${screens[@]}"; do
    IFS='|' read -r wait_text tmux_keys shot_keys <<<"$screen"
    e2e_start "$build" 80 25 "COLORTERM=truecolor $build/doxview"
    e2e_wait_for "Use our own viewer"
    for key in $tmux_keys; do
        e2e_keys "$key"
        e2e_wait_until e2e_idle
    done
    e2e_wait_for "$wait_text"
    e2e_wait_until e2e_idle
    e2e_screen_colours >"$E2E_WORK/capture.txt"
    "$build/doxshot" --keys "$shot_keys" -o "$E2E_WORK/shot.png" ||
        e2e_fail "doxshot failed for keys '$shot_keys'"
    "$check" "$E2E_WORK/capture.txt" "$E2E_WORK/shot.png" ||
        e2e_fail "the terminal and the picture disagree after keys '$shot_keys'"
    e2e_next_server
done
echo "terminal and pictures agree on ${#screens[@]} screens"
