#!/bin/bash
# doxpack and doxcrunch in the code pages: a reader records its code page in
# its screens area and gives its text back as UTF-8, auto chooses the code
# page of the text's script and says so, the reader's own screens move into
# the new code page, and what a code page lacks is refused where it stands.
build="$1"
source_dir="$2"
doxpack="$build/doxpack"
doxcrunch="$build/tools/doxcrunch/doxcrunch"
viewer="$build/doxview"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -x "$doxcrunch" ] || doxcrunch="$(find "$build" -name doxcrunch -type f -perm -u+x | head -1)"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The code page recorded at offset 20 of the reader's screens area.
recorded() {
    python3 - "$1" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
at = data.find(b"\x1adoxview screens")
print(int.from_bytes(data[at + 20:at + 22], "little"))
PYTHON
}

# The stock reader packs back to itself byte for byte, code page 437 as 0.
"$doxpack" --into "$viewer" "$source_dir/data/walkthrough.txt" -o "$work/same" ||
    fail "packing the walkthrough failed"
cmp "$viewer" "$work/same" || fail "the walkthrough packed again is not the program"
[ "$(recorded "$viewer")" = 0 ] || fail "the stock reader records a code page"

# Russian into 866: the reader records 866 and gives the text back as UTF-8.
printf 'Привет, мир\nЁлка «ёж»\n' >"$work/ru.txt"
"$doxpack" --into "$viewer" --codepage IBM866 --fold "$work/ru.txt" -o "$work/ru" ||
    fail "packing Russian into 866 failed"
[ "$(recorded "$work/ru")" = 866 ] || fail "the reader does not record 866"
[ "$("$doxpack" --extract "$work/ru")" = "$(printf 'Привет, мир\nЁлка "ёж"')" ] ||
    fail "--extract does not give the Russian back as UTF-8"
"$doxpack" --extract "$work/ru" --cp437 | head -1 | cmp - <(printf '\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0\n') ||
    fail "--extract --cp437 does not give the code page's bytes"
# Its screens come back out as the same sources.
"$doxpack" --extract-screens "$work/ru" -o "$work/ru-screens" || fail "--extract-screens failed"
"$doxpack" --extract-screens "$viewer" -o "$work/stock-screens" || fail "--extract-screens failed"
diff -r "$work/ru-screens" "$work/stock-screens" >/dev/null ||
    fail "the stock screens moved into 866 do not read back the same"

# auto: a Polish text goes to 852 and says so; the default stays 437 and
# says which code pages have what it lacks.
printf 'Zażółć gęślą jaźń „cytat”\n' >"$work/pl.txt"
"$doxpack" --into "$viewer" --codepage auto --ascii-punctuation "$work/pl.txt" -o "$work/pl" \
    2>"$work/err" || fail "auto did not pack the Polish text: $(cat "$work/err")"
[ "$(cat "$work/err")" = "code page 852" ] || fail "auto said: $(cat "$work/err")"
[ "$(recorded "$work/pl")" = 852 ] || fail "the Polish reader does not record 852"
printf 'ж\n' >"$work/zh.txt"
"$doxpack" --into "$viewer" "$work/zh.txt" -o "$work/out" 2>"$work/err" && fail "ж packed into 437"
[ "$(cat "$work/err")" = "$work/zh.txt:1:1: character U+0436 (ж) is not in code page 437; code pages 855 and 866 have it (--codepage auto)" ] ||
    fail "the refusal of ж says: $(cat "$work/err")"
[ -e "$work/out" ] && fail "a refused text left an output"

# --replace writes what the code page cannot show as ? and counts it.
printf 'мир 中文\n' >"$work/mixed.txt"
"$doxpack" --into "$viewer" --codepage auto --replace "$work/mixed.txt" -o "$work/mixed" \
    2>"$work/err" || fail "--replace did not pack: $(cat "$work/err")"
grep -q "2 characters code page 866 cannot show written as ?" "$work/err" ||
    fail "--replace said: $(cat "$work/err")"
[ "$("$doxpack" --extract "$work/mixed")" = "мир ??" ] || fail "--replace wrote $("$doxpack" --extract "$work/mixed")"

# A glyph the code page lacks is refused where it stands: a screen source's
# FILE:LINE:COLUMN, the farewell's column.
sed '0,/^|       ██▄/s//|       ▌█▄/' "$source_dir/data/menu.screen" >"$work/menu.screen"
line="$(grep -n '^|       ▌█▄' "$work/menu.screen" | cut -d: -f1)"
"$doxpack" --into "$viewer" --codepage 852 --menu "$work/menu.screen" "$work/pl.txt" --fold \
    -o "$work/out" 2>"$work/err" && fail "▌ packed into 852"
grep -qx "$work/menu.screen:$line:9: '▌' (U+258C) is not a code page 852 character" "$work/err" ||
    fail "the refusal of ▌ says: $(cat "$work/err")"
"$doxpack" --into "$viewer" --codepage 852 --farewell '|14Żegnaj ▐' "$work/pl.txt" --fold \
    -o "$work/out" 2>"$work/err" && fail "▐ packed into the 852 farewell"
grep -q "^--farewell:1:11: character U+2590 (▐) is not in code page 852" "$work/err" ||
    fail "the farewell's refusal says: $(cat "$work/err")"
# A reader of 437 whose screens hold ▌ cannot move to 852.
"$doxpack" --into "$viewer" --menu "$work/menu.screen" "$source_dir/data/walkthrough.txt" \
    -o "$work/half" || fail "a menu with ▌ did not pack into 437"
"$doxpack" --into "$work/half" --codepage 852 "$work/pl.txt" --fold -o "$work/out" \
    2>"$work/err" && fail "the reader's own ▌ moved into 852"
grep -q "^the reader's menu: row 7, column 8: '▌' (U+258C) is not in code page 852" "$work/err" ||
    fail "the refusal of the reader's ▌ says: $(cat "$work/err")"

# Bad names are usage errors.
for name in 864 cp0 windows-1251; do
    "$doxpack" --into "$viewer" --codepage "$name" "$work/pl.txt" -o "$work/out" 2>/dev/null
    [ $? = 2 ] || fail "--codepage $name is not a usage error"
done

# doxcrunch reads and writes a screen source in a code page.
sed '0,/^|       ██▄/s//|       Ж█▄/' "$source_dir/data/menu.screen" >"$work/cyrillic.screen"
"$doxcrunch" "$work/cyrillic.screen" --codepage 866 -o "$work/cyrillic.bin" ||
    fail "doxcrunch --codepage 866 refused Ж"
"$doxcrunch" "$work/cyrillic.screen" -o "$work/out" 2>/dev/null && fail "doxcrunch took Ж in 437"
"$doxcrunch" --decode "$work/cyrillic.bin" --codepage cp866 | grep -q '^|       Ж█▄' ||
    fail "doxcrunch --decode --codepage 866 does not give Ж back"
echo "code page packing checks passed"
