#!/bin/bash
# A menu drawn in an ANSI editor's format: an .ANS with cursor moves, a
# bright foreground on a coloured background, code page 437 box bytes and
# a SAUCE record packs into a reader whose menu shows it cell for cell
# (character, foreground, background), in the terminal and in doxshot.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
command -v python3 >/dev/null || { echo "python3 not found: skipped"; exit 77; }
art="$E2E_ROOT/menu.ans"
reader="$E2E_ROOT/reader"
python3 - "$art" <<'PYTHON'
import sys
esc = "\x1b["
art = esc + "0m" + esc + "2J"
# Row 2: a box top in bright yellow on blue from column 3.
art += esc + "2;3H" + esc + "1;33;44m" + "\xc9\xcd\xcd\xbb"
# Row 3 by moves: down one, back four, a side, right two, the other side.
art += esc + "B" + esc + "4D" + "\xba" + esc + "2C" + "\xba"
# Saved there; row 4 by position; back to the saved cursor for a red x.
art += esc + "s" + esc + "4;3H" + "\xc8\xcd\xcd\xbc" + esc + "u" + esc + "1C" + esc + "0;31mx"
art += esc + "18;30H" + esc + "0;1;37mRead the text"
art += esc + "19;30H" + esc + "0;37mWrite ASCII.DOX" + esc + "0m"
data = art.encode("latin-1")
record = b"SAUCE00" + b"menu".ljust(35) + b" " * 20 + b" " * 20 + b"20270104"
record += len(data).to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little")
record += (25).to_bytes(2, "little") + bytes(4) + bytes([0, 0x02]) + b"IBM VGA".ljust(22, b"\0")
assert len(record) == 128
open(sys.argv[1], "wb").write(data + b"\x1a" + record)
PYTHON
printf 'A line of text.\n' >"$E2E_ROOT/text.txt"
"$build/doxpack" --into "$build/doxview" "$E2E_ROOT/text.txt" --menu "$art" -o "$reader" ||
    e2e_fail "doxpack did not take the .ANS menu"

# Rows 1-5, every cell: the drawing, and blanks on black around it.
blank_row="$(python3 -c 'print("  ".join(["  -/0"] * 80))')"
tail_cells="$(python3 -c 'print("  ".join(["  -/0"] * 72))')"
expected="$(printf '%s\n' "$blank_row" \
    "  -/0    -/0  ╔ 14/1  ═ 14/1  ═ 14/1  ╗ 14/1    -/0    -/0  $tail_cells" \
    "  -/0    -/0  ║ 14/1    -/0    -/0  ║ 14/1    -/0  x 4/0  $tail_cells" \
    "  -/0    -/0  ╚ 14/1  ═ 14/1  ═ 14/1  ╝ 14/1    -/0    -/0  $tail_cells" \
    "$blank_row")"

# Rows 18 and 19: the choices, the first under the program's white-on-blue
# bar over columns 28-49, the second in the art's own grey.
choices="$(python3 - <<'PYTHON'
def row(text, column, colours, bar):
    cells = []
    for at in range(1, 81):
        character = text[at - column] if column <= at < column + len(text) else " "
        background = 1 if bar and 28 <= at <= 49 else 0
        foreground = "-" if character == " " else (15 if bar else colours)
        cells.append("%s %s/%d" % (character, foreground, background))
    return "  ".join(cells)
print(row("Read the text", 30, 15, True))
print(row("Write ASCII.DOX", 30, 7, False))
PYTHON
)"

"$build/doxshot" --reader "$reader" --ansi -o "$E2E_ROOT/shot.txt" || e2e_fail "doxshot failed"
shot="$(python3 "$source_dir/tests/e2e/cells.py" 1 5 <"$E2E_ROOT/shot.txt")"
[ "$shot" = "$expected" ] || { diff <(echo "$expected") <(echo "$shot"); e2e_fail "doxshot's menu is not the art"; }
shot="$(python3 "$source_dir/tests/e2e/cells.py" 18 19 <"$E2E_ROOT/shot.txt")"
[ "$shot" = "$choices" ] || { diff <(echo "$choices") <(echo "$shot"); e2e_fail "doxshot's choices are not the art's"; }

e2e_start "$build" "$reader"
e2e_wait_for "Write ASCII.DOX"
pane="$(e2e_screen_colours | python3 "$source_dir/tests/e2e/cells.py" 1 5)"
[ "$pane" = "$expected" ] || { diff <(echo "$expected") <(echo "$pane"); e2e_fail "the terminal's menu is not the art"; }
pane="$(e2e_screen_colours | python3 "$source_dir/tests/e2e/cells.py" 18 19)"
[ "$pane" = "$choices" ] || { diff <(echo "$choices") <(echo "$pane"); e2e_fail "the terminal's choices are not the art's"; }
echo "ansi art: ok"
