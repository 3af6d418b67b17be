#!/bin/bash
# The viewer as a reader sees it: Enter at the menu opens the built-in
# walkthrough under the status bar, keys and the mouse wheel move it, Esc
# leaves for the closing screen.
source "$(dirname "$0")/lib.sh" || exit 1
export LC_ALL=C.UTF-8
build="$1"
source_dir="$2"
document="$source_dir/data/walkthrough.txt"

# Rows 4-25 of the pane, trailing blanks dropped, against document lines
# top .. top + 21.
expect_page() {
    local top="$1" what="$2" shown wanted
    shown="$(e2e_screen | sed -n 4,25p | sed 's/ *$//')"
    wanted="$(sed -n "$((top + 1)),$((top + 22))p" "$document")"
    [ "$shown" = "$wanted" ] || e2e_fail "$what: the page does not start at line $top"
}

# Waits until the page from `top` is on screen (the program draws at its own
# pace), then checks it.
wait_for_page() {
    e2e_wait_until expect_page "$1" "$2"
}

percentage_is() {
    local wanted="$1" what="$2"
    local row
    row="$(e2e_screen | sed -n 2p)"
    [ "${row:76:3}" = "$wanted" ] || e2e_fail "$what: percentage '${row:76:3}', wanted '$wanted'"
}

# Per cell of rows 1-25, the PC colour (hex digit) of the foreground, "."
# for a blank, and of the background, read back from the SGR that tmux
# gives (16 colours, 256-colour indexes or the true colours of the PC
# palette); attributes carry over from one row to the next.
cell_colours() {
    e2e_screen_colours | python3 -c '
import re, sys
to_pc = [0, 4, 2, 6, 1, 5, 3, 7]
vga = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
       (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
def extended(codes):
    mode = codes.pop(0) if codes else 0
    if mode == 5:
        n = codes.pop(0) if codes else -1
        return "%x" % ((8 if n >= 8 else 0) + to_pc[n % 8]) if 0 <= n < 16 else "?"
    if mode == 2:
        rgb = tuple(codes[:3]); del codes[:3]
        return "%x" % vga.index(rgb) if rgb in vga else "?"
    return "?"
fg = bg = "?"
for line in sys.stdin.read().split("\n")[:25]:
    fgs = bgs = ""
    for sgr, char in re.findall(r"\x1b\[([0-9;:]*)m|(.)", line):
        if not char:
            codes = [int(c or 0) for c in re.split("[;:]", sgr)]
            while codes:
                code = codes.pop(0)
                if code == 0: fg = bg = "?"
                elif 30 <= code <= 37: fg = "%x" % to_pc[code - 30]
                elif 90 <= code <= 97: fg = "%x" % (8 + to_pc[code - 90])
                elif code == 38: fg = extended(codes)
                elif code == 39: fg = "?"
                elif 40 <= code <= 47: bg = "%x" % to_pc[code - 40]
                elif 100 <= code <= 107: bg = "%x" % (8 + to_pc[code - 100])
                elif code == 48: bg = extended(codes)
                elif code == 49: bg = "?"
            continue
        fgs += "." if char == " " else fg
        bgs += bg
    print(fgs + " " + bgs)
'
}

repeat() { printf "%${2}s" "" | tr ' ' "$1"; }

# The status comes from the shell: tmux does not always have the pane's exit
# status by the time it reports the pane dead.
e2e_start "$build" "$build/doxview; echo EXIT_STATUS=\$?"
e2e_wait_menu
e2e_keys Enter
e2e_wait_for "% Read"

status="$(e2e_screen | sed -n 2p)"
wanted=" Quit ESC│Search F1│Print F2│ Scroll [Mouse ↑ ↓ PgUp-PgDn Home-End] │% Read   4 "
[ "$status" = "$wanted" ] || e2e_fail "status bar reads '$status'"
[ "$(e2e_screen | sed -n 1p)" = "$(printf "▀%.0s" {1..80})" ] || e2e_fail "upper bevel row"
[ "$(e2e_screen | sed -n 3p)" = "$(printf "▄%.0s" {1..80})" ] || e2e_fail "lower bevel row"
expect_page 0 "start"

colours="$(cell_colours)"
# The words black, the keys and the hint red, the bevel white above and dark
# grey below, all on light grey; the page yellow on blue.
status_fg=""
for ((column = 1; column <= 80; column++)); do
    character="${wanted:column-1:1}"
    if [ "$character" = " " ]; then
        status_fg+="."
    elif ((column >= 7 && column <= 9 || column >= 18 && column <= 19 ||
        column >= 27 && column <= 28 || column >= 38 && column <= 67)); then
        status_fg+="4"
    else
        status_fg+="0"
    fi
done
[ "$(sed -n 1p <<<"$colours")" = "$(repeat f 80) $(repeat 7 80)" ] || e2e_fail "upper bevel colours"
[ "$(sed -n 2p <<<"$colours")" = "$status_fg $(repeat 7 80)" ] ||
    e2e_fail "status bar colours: $(sed -n 2p <<<"$colours")"
[ "$(sed -n 3p <<<"$colours")" = "$(repeat 8 80) $(repeat 7 80)" ] || e2e_fail "lower bevel colours"
# tmux leaves out the blanks that the terminal erased rather than wrote, so a
# row may come back short (an empty line not at all); what is there must be
# yellow on blue, and the box top (79 characters, a blank) is there whole.
for row in $(seq 4 25); do
    line="$(sed -n "${row}p" <<<"$colours")"
    [[ "$line" =~ ^[.e]*\ 1*$ ]] || e2e_fail "row $row is not yellow on blue: $line"
done
[[ "$(sed -n 4p <<<"$colours")" =~ ^e{79}\.\ 1{80}$ ]] || e2e_fail "row 4 is not yellow on blue"

e2e_keys Down
wait_for_page 1 "Down"
percentage_is "  4" "Down"
e2e_keys PageDown
wait_for_page 23 "PgDn"
percentage_is "  7" "PgDn"
e2e_keys End
wait_for_page 568 "End"
percentage_is "100" "End"
e2e_keys Home
wait_for_page 0 "Home"
percentage_is "  4" "Home"

# One wheel notch down (SGR report, button 65), then one up (64): a line
# each, and nothing more a moment later.
wheel_down() { e2e_bytes 1b 5b 3c 36 35 3b 31 30 3b 31 30 4d; }
wheel_up() { e2e_bytes 1b 5b 3c 36 34 3b 31 30 3b 31 30 4d; }
wheel_down
wait_for_page 1 "wheel down"
e2e_wait_until e2e_idle
expect_page 1 "wheel down, a moment later"
wheel_up
wait_for_page 0 "wheel up"
wheel_down
wait_for_page 1 "second wheel down"
wheel_down
wait_for_page 2 "third wheel down"
e2e_wait_until e2e_idle
expect_page 2 "third wheel down, a moment later"
percentage_is "  4" "wheel"
# Five notches in one write (a fast spin, or reports batched by ssh) are five
# lines, not one; so are three notches up. A tmux buffer pasted without
# bracketing reaches the program in one write.
in_one_write() {
    tmux -L "$E2E_SOCKET" set-buffer -b burst "$(printf "$1%.0s" $(seq "$2"))"
    tmux -L "$E2E_SOCKET" paste-buffer -b burst -d
}
in_one_write '\e[<65;10;10M' 5
wait_for_page 7 "five wheel notches in one write"
e2e_wait_until e2e_idle
expect_page 7 "five wheel notches in one write, a moment later"
in_one_write '\e[<64;10;10M' 3
wait_for_page 4 "three wheel notches up in one write"
# Notches spun while the search dialog has the keyboard are not replayed one
# by one afterwards: like a driver's counter, they come back as one line.
e2e_keys F1
e2e_wait_for "Enter text string to search for:"
in_one_write '\e[<65;10;10M' 5
e2e_wait_until e2e_idle
e2e_keys Escape
wait_for_page 5 "five wheel notches under the search dialog"
e2e_wait_until e2e_idle
expect_page 5 "five wheel notches under the search dialog, a moment later"

e2e_keys Escape
e2e_wait_until -m "Esc did not leave the viewer" e2e_hides "% Read"
# The closing screen takes any key and the program ends with status 0.
e2e_keys Enter
e2e_wait_for "EXIT_STATUS=" 5
e2e_screen | grep -q "^EXIT_STATUS=0$" || e2e_fail "exit status is not 0"
echo "viewer: ok"
