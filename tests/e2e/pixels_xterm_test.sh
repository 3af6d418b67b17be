#!/bin/bash
# The pictures are what a real terminal shows: doxview runs in XTerm under
# Xvfb with the same Terminus 8x16 font and the VGA palette as XTerm's 16
# colours, keys are typed with xdotool, and the window's pixels (xwd) must be
# those of doxshot's picture after the same keys, every one of the 640x400.
build="$1"
for tool in Xvfb xterm xdotool xwd xwdtopnm pngtopnm; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is not installed"
        exit 77
    fi
done
[ -x "$build/doxshot" ] || { echo "doxshot is not built"; exit 77; }

source "$(dirname "$0")/lib.sh" --wait-only
. "$(dirname "$0")/xvfb.sh"
xvfb_start 640x400

# XTerm's colours 0-15 are ANSI's order: red and blue trade places with the
# PC's.
palette=(000000 AA0000 00AA00 AA5500 0000AA AA00AA 00AAAA AAAAAA
         555555 FF5555 55FF55 FFFF55 5555FF FF55FF 55FFFF FFFFFF)
resources=()
for i in "${!palette[@]}"; do resources+=(-xrm "*color$i: #${palette[$i]}"); done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A Cyrillic reader (code page 866) and a Greek one (737), which XTerm draws
# through Unicode and doxshot through their code pages' glyph tables.
printf 'Съешь же ещё этих мягких французских булок, да выпей чаю.\nЁЁЁ ЖЖЖ жжж\n' >"$work/ru.txt"
printf 'Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.\nΑΒΓΔ αβγδ ϊϋ\n' >"$work/el.txt"
"$build/doxpack" --into "$build/doxview" --codepage 866 "$work/ru.txt" -o "$work/ru" ||
    fail "packing the Cyrillic reader failed"
"$build/doxpack" --into "$build/doxview" --codepage 737 "$work/el.txt" -o "$work/el" ||
    fail "packing the Greek reader failed"

# Each screen: the reader (the stock one when empty), the keys for
# xdotool, the keys for doxshot.
screens=(
    "||"
    "|Return|Enter"
    "|Return Next Next Down|Enter PgDn PgDn Down"
    "|Return F1 m o o n Return Return|Enter F1 text:moon Enter Enter"
    "|Return Escape|Enter Esc"
    "$work/ru|Return|Enter"
    "$work/el|Return|Enter"
)
# Waits until the whole window is the picture `$1` (a PPM); fails after ten
# seconds.
wait_for_picture() { (e2e_wait_until -t 10 picture_is "$1") >/dev/null 2>&1; }
picture_is() {
    xwd -root -silent | xwdtopnm 2>/dev/null >"$work/xterm.ppm"
    cmp -s "$work/xterm.ppm" "$1"
}

"$build/doxshot" -o "$work/menu.png" || fail "doxshot failed"
pngtopnm "$work/menu.png" >"$work/menu.ppm"
for screen in "${screens[@]}"; do
    IFS='|' read -r reader xterm_keys shot_keys <<<"$screen"
    reader_options=()
    [ -n "$reader" ] && reader_options=(--reader "$reader")
    "$build/doxshot" "${reader_options[@]}" --keys "$shot_keys" -o "$work/shot.png" ||
        fail "doxshot failed"
    pngtopnm "$work/shot.png" >"$work/shot.ppm"
    xterm -geometry 80x25+0+0 -b 0 -bw 0 +sb \
        -fn '-xos4-terminus-medium-r-normal--16-160-72-72-c-80-iso10646-1' \
        -xrm '*boldColors: false' -xrm '*colorBDMode: false' "${resources[@]}" \
        -e env TERM=xterm COLORTERM= "${reader:-$build/doxview}" &
    terminal=$!
    # The keys go in once the menu is up, one at a time.
    wait_for_picture "$work/menu.ppm" || fail "XTerm's menu differs from doxshot's"
    for key in $xterm_keys; do
        xdotool key "$key"
        e2e_wait_until e2e_idle "$(pgrep -P "$terminal")"
    done
    wait_for_picture "$work/shot.ppm"
    same=$?
    kill "$terminal" 2>/dev/null
    wait "$terminal" 2>/dev/null
    [ "$same" = 0 ] ||
        fail "XTerm's pixels differ from doxshot's after keys '$shot_keys' in ${reader:-doxview}"
done
echo "XTerm and doxshot agree, pixel for pixel, on ${#screens[@]} screens"
