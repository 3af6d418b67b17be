#!/bin/bash
# A reader packed with a document of four lines: the viewer shows those four
# lines and, below them, rows blank in the page's blue, never what the
# opening menu left there; the same after every jump and on the page search
# mode shows.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

printf '%s\n' "A short note of four lines" "" "The kettle is on the second shelf." "The end." \
    >"$E2E_WORK/note.txt"
"$build/doxpack" --into "$build/doxview" "$E2E_WORK/note.txt" -o "$E2E_WORK/reader" ||
    e2e_fail "doxpack --into failed"

# The background of every cell tmux holds on rows 8-25, as PC colours (1 is
# blue), one row per line; SGR state carries over from row to row.
backgrounds_below() {
    e2e_screen_colours | python3 -c '
import re, sys
to_pc = [0, 4, 2, 6, 1, 5, 3, 7]
vga = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
       (170, 85, 0), (170, 170, 170)]
bg = "?"
for number, line in enumerate(sys.stdin.read().split("\n")[:25], start=1):
    cells = ""
    for sgr, char in re.findall(r"\x1b\[([0-9;:]*)m|(.)", line):
        if not char:
            codes = [int(c or 0) for c in re.split("[;:]", sgr)]
            while codes:
                code = codes.pop(0)
                if code in (0, 49): bg = "?"
                elif 40 <= code <= 47: bg = "%x" % to_pc[code - 40]
                elif code in (38, 48):
                    mode = codes.pop(0) if codes else 0
                    value = "?"
                    if mode == 5 and codes:
                        n = codes.pop(0)
                        value = "%x" % to_pc[n] if n < 8 else "?"
                    elif mode == 2:
                        rgb = tuple(codes[:3]); del codes[:3]
                        value = "%x" % vga.index(rgb) if rgb in vga else "?"
                    if code == 48: bg = value
            continue
        cells += bg
    if number >= 8:
        print(cells)
'
}

# Rows 4-7 hold the note, rows 8-25 nothing but blue blanks.
expect_note_alone() {
    local what="$1" shown
    shown="$(e2e_screen | sed -n 4,7p | sed 's/ *$//')"
    [ "$shown" = "$(cat "$E2E_WORK/note.txt")" ] || e2e_fail "$what: rows 4-7 are not the note"
    [ -z "$(e2e_screen | sed -n 8,25p | tr -d ' \n')" ] || e2e_fail "$what: text below the note"
    if backgrounds_below | grep -q '[^1]'; then
        e2e_fail "$what: rows below the note not blue: $(backgrounds_below | grep '[^1]' | head -1)"
    fi
}

e2e_start "$build" "$E2E_WORK/reader; echo STATUS=\$?"
e2e_wait_menu
e2e_keys Enter
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
expect_note_alone "first page"
for key in PageDown End PageUp Home Down Up; do
    e2e_keys "$key"
    e2e_wait_until e2e_idle
    expect_note_alone "after $key"
done

e2e_keys F1
e2e_wait_for "Enter text string to search for:"
e2e_keys kettle
e2e_wait_for "kettle░"
e2e_keys Enter
e2e_keys Enter
e2e_wait_for "[ SEARCH MODE ]"
e2e_wait_until e2e_idle
expect_note_alone "search mode page"
e2e_keys Escape
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
expect_note_alone "back from search mode"

e2e_keys Escape
e2e_wait_for "C R E W" 5
e2e_keys x
e2e_wait_for "STATUS=" 10
grep -q "STATUS=0" <<<"$(e2e_screen)" || e2e_fail "exit status is not 0"
echo "short document: ok"
