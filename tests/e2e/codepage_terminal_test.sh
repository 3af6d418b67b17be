#!/bin/bash
# A Russian reader in a UTF-8 terminal: the viewer shows its Cyrillic cell
# for cell, a word typed in capitals in the search field finds it in lower
# case, and ASCII.DOX is written in the reader's code page.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
reader="$E2E_ROOT/russian"
text="$E2E_ROOT/russian.txt"

{
    echo "Глава первая"
    echo "Съешь же ещё этих мягких французских булок, да выпей чаю."
    for ((i = 1; i <= 40; i++)); do echo "Строка $i"; done
    echo "Здесь лежит ключ от двери."
} >"$text"
"$build/doxpack" --into "$build/doxview" --codepage 866 "$text" -o "$reader" ||
    e2e_fail "packing the Russian text failed"

e2e_start "$build" "$reader"
e2e_wait_menu 10
e2e_keys Enter
e2e_wait_for "Search F1"
# The page's rows 4 and 5 are the first two lines, cell for cell.
for row in 4 5; do
    expected="$(sed -n "$((row - 3))p" "$text")"
    shown="$(e2e_screen | sed -n "${row}p" | sed 's/[[:space:]]*$//')"
    [ "$shown" = "$expected" ] || e2e_fail "row $row shows '$shown', not '$expected'"
done

# КЛЮЧ in capitals finds "ключ" on line 43, past the first page.
e2e_keys F1
e2e_wait_for "Enter text string to search for:"
e2e_keys "КЛЮЧ"
e2e_wait_for "КЛЮЧ░"
e2e_keys Enter
e2e_keys Enter
e2e_wait_for "[ SEARCH MODE ]"
e2e_wait_for "Здесь лежит ключ от двери."
e2e_keys Escape
e2e_wait_for "Search F1"
e2e_keys Escape

# The export, from the menu's second choice, is in code page 866.
e2e_next_server
e2e_start "$build" "$reader"
e2e_wait_menu 10
e2e_keys Down Enter
e2e_wait_until -m "no ASCII.DOX was written" test -s "$E2E_WORK/ASCII.DOX"
iconv -f CP866 -t UTF-8 "$E2E_WORK/ASCII.DOX" | tr -d '\r' | cmp - "$text" ||
    e2e_fail "ASCII.DOX is not the text in code page 866"
echo "the Russian reader shows, finds and exports its Cyrillic"
