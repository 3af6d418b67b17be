#!/bin/bash
# The program as XTerm's users first meet it, at 80x24, and in a larger
# window: doxview runs in XTerm under Xvfb with the Terminus 8x16 font and
# the VGA palette as XTerm's 16 colours, keys are typed with xdotool, and
# the window's pixels must be doxshot's picture after the same keys, less
# the 16 pixel rows of the screen row left out at 80x24 (row 1, or row 25
# on the closing screen), and at 120x40 the whole picture in the middle of
# the window with the rest in XTerm's own background colour.
build="$1"
for tool in Xvfb xterm xdotool xwd xwdtopnm pngtopnm pamcut ppmmake pamcomp; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed"
        exit 77
    fi
done
[ -x "$build/doxshot" ] || { echo "doxshot is not built"; exit 77; }

source "$(dirname "$0")/lib.sh" --wait-only
. "$(dirname "$0")/xvfb.sh"
xvfb_start 960x640
# With no window manager keys go to the window under the pointer: it is put
# in the top-left corner, inside every window, before any of them opens.
xdotool mousemove 4 4

# XTerm's colours 0-15 are ANSI's order: red and blue trade places with the
# PC's. Its own background is none of them, so that the margins show.
palette=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA
         555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF)
resources=()
for i in "${!palette[@]}"; do resources+=(-xrm "*color$i: #${palette[$i]}"); done
background="#123456"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits until the window's pixels ($1 x $2 at the top-left of the display)
# are the picture `$3`; fails after ten seconds.
wait_for_picture() { (e2e_wait_until -t 10 picture_is "$@") >/dev/null 2>&1; }
picture_is() {
    xwd -root -silent | xwdtopnm 2>/dev/null | pamcut -left 0 -top 0 -width "$1" -height "$2" \
        >"$work/xterm.ppm"
    cmp -s "$work/xterm.ppm" "$3"
}

# doxshot's picture after keys $1 as the window of $2 columns and $3 rows
# shows it, into `$4`: at 80x24 without pixel rows of the row left out ($5:
# first or last), else padded in the middle.
expected_picture() {
    "$build/doxshot" --keys "$1" -o "$work/shot.png" || fail "doxshot failed"
    pngtopnm "$work/shot.png" >"$work/shot.ppm"
    if [ "$3" = 24 ]; then
        local top=16
        [ "$5" = last ] && top=0
        pamcut -top "$top" -height 384 "$work/shot.ppm" >"$4"
    else
        local left=$((($2 - 80) / 2 * 8)) top=$((($3 - 25) / 2 * 16))
        ppmmake "$background" $(($2 * 8)) $(($3 * 16)) >"$work/window.ppm"
        pamcomp -xoff "$left" -yoff "$top" "$work/shot.ppm" "$work/window.ppm" >"$4"
    fi
}

# Each case: columns, rows, the keys for xdotool, the keys for doxshot, and
# which row an 80x24 window leaves out.
cases=(
    "80|24|||first"
    "80|24|Down|Down|first"
    "80|24|Return|Enter|first"
    "80|24|Return Next Down Down|Enter PgDn Down Down|first"
    "80|24|Return F1 m o o n Return Return|Enter F1 text:moon Enter Enter|first"
    "80|24|Return Escape|Enter Esc|last"
    "120|40|Return Next Down|Enter PgDn Down|"
    "120|40|Return Escape|Enter Esc|"
)
for case in "${cases[@]}"; do
    IFS='|' read -r columns rows xterm_keys shot_keys left_out <<<"$case"
    width=$((columns * 8)) height=$((rows * 16))
    expected_picture "" "$columns" "$rows" "$work/menu.ppm" first
    expected_picture "$shot_keys" "$columns" "$rows" "$work/expected.ppm" "$left_out"
    xterm -geometry "${columns}x${rows}+0+0" -b 0 -bw 0 +sb -bg "$background" \
        -fn '-xos4-terminus-medium-r-normal--16-160-72-72-c-80-iso10646-1' \
        -xrm '*boldColors: false' -xrm '*colorBDMode: false' "${resources[@]}" \
        -e env TERM=xterm COLORTERM= "$build/doxview" &
    terminal=$!
    wait_for_picture "$width" "$height" "$work/menu.ppm" ||
        fail "${columns}x${rows}: XTerm's menu differs from doxshot's"
    for key in $xterm_keys; do
        xdotool key "$key"
        e2e_wait_until e2e_idle "$(pgrep -P "$terminal")"
    done
    wait_for_picture "$width" "$height" "$work/expected.ppm"
    same=$?
    kill "$terminal" 2>/dev/null
    wait "$terminal" 2>/dev/null
    [ "$same" = 0 ] || { [ -n "${PIXELS_KEEP:-}" ] && cp "$work"/*.ppm "$PIXELS_KEEP"; fail "${columns}x${rows}: XTerm's pixels differ from doxshot's after '$shot_keys'"; }
done
echo "XTerm at 80x24 and 120x40 and doxshot agree on ${#cases[@]} screens"
