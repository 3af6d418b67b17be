#!/bin/bash
# A reader made wholly its publisher's: the example almanac packed with its
# own menu, closing screen and farewell line shows them and none of the
# built-in book's names, from the menu through the viewer to the last line;
# the program it was made from is left as it was.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
example="$source_dir/docs/example"
reader="$E2E_ROOT/almanac"

# The names the built-in book carries on its screens: its title, the makers
# and the credits.
built_in='Moonbrake|MOONBRAKE|VEK|N E T H E R|Nether|Glimming|Wendeline|Oddfellow|Quarrel|Marrowby|Use our own viewer|Create ASCII DoX'

cp -p "$build/doxview" "$E2E_ROOT/stock"
"$build/doxpack" --into "$build/doxview" "$example/almanac.txt" \
    --menu "$example/menu.screen" --closing "$example/closing.screen" \
    --farewell "$(cat "$example/farewell.txt")" -o "$reader" || e2e_fail "doxpack --into failed"
cmp -s "$build/doxview" "$E2E_ROOT/stock" || e2e_fail "packing changed the program it started from"

no_built_in_names() {
    local screen
    screen="$(e2e_screen)"
    if grep -E "$built_in" <<<"$screen"; then
        e2e_fail "the $1 shows a name of the built-in book"
    fi
}

e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$reader; echo STATUS=\$?" Enter
e2e_wait_for "T I D E W E L L"
e2e_wait_for "Save as ASCII.DOX"
no_built_in_names "menu"
# The bar is the program's, over the publisher's choices: the first one
# white on blue from column 28 to 49.
row="$(e2e_screen_colours | sed -n 18p)"
grep -qE $'\e\\[[0-9;]*44[;m][^\e]*Read the almanac' <<<"$row" ||
    e2e_fail "the first choice is not lit blue: $row"

e2e_keys Enter
e2e_wait_for "Tidewell Harbour Almanac"
e2e_wait_for "The lamp room"
e2e_keys Escape
e2e_wait_for "F A I R   W I N D S"
e2e_wait_for "Orla Penhallow"
no_built_in_names "closing screen"

e2e_keys Enter
e2e_wait_for "STATUS=" 10
screen="$(e2e_screen)"
grep -q "^Fair winds from the Tidewell keepers!" <<<"$screen" || e2e_fail "farewell line missing"
grep -q "STATUS=0" <<<"$screen" || e2e_fail "exit status is not 0"
no_built_in_names "farewell line"
colours="$(e2e_screen_colours)"
grep -qF $'\e[93mTidewell' <<<"$colours" || e2e_fail "Tidewell is not yellow in the farewell line"

# It names itself by the name it was run as, and its export's failure line
# names no game: its own when given with --export-error.
[ "$("$reader" --help | head -n 1)" = "Usage: almanac [--view] [--framed] [+LINE] [FILE]" ] ||
    e2e_fail "the help does not name the almanac: $("$reader" --help | head -n 1)"
"$reader" --version | grep -qE '^almanac [0-9.]+ \(made with doxview [0-9.]+' ||
    e2e_fail "the version does not name the almanac: $("$reader" --version)"
[ "$("$build/doxview" --version | cut -d' ' -f1)" = doxview ] || e2e_fail "the stock reader is not doxview"
"$build/doxpack" --into "$build/doxview" "$example/almanac.txt" --menu "$example/menu.screen" \
    --export-error "ERROR: the almanac stayed at sea!" -o "$E2E_ROOT/own-error" ||
    e2e_fail "doxpack --export-error failed"
mkdir -p "$E2E_WORK/blocked/ASCII.DOX"
for run in "$reader:ERROR: ASCII.DOX could not be written!" \
    "$E2E_ROOT/own-error:ERROR: the almanac stayed at sea!" \
    "$E2E_ROOT/stock:ERROR: VEK-DOX.DAT not found!"; do
    program="${run%%:*}"
    line="${run#*:}"
    e2e_next_server
    e2e_start "$build" "bash --norc --noprofile"
    e2e_wait_until e2e_shell_ready
    e2e_keys "cd $E2E_WORK/blocked && $program 2>/dev/null; echo STATUS=\$?" Enter
    e2e_wait_for "ASCII"
    e2e_wait_until e2e_idle
    e2e_keys Down Enter
    e2e_wait_for "STATUS=" 10
    screen="$(e2e_screen)"
    grep -qxF "$line" <<<"$screen" && grep -q "STATUS=255" <<<"$screen" ||
        e2e_fail "$program does not end with '$line' and status 255"
    if [ "$program" != "$E2E_ROOT/stock" ] && grep -E "$built_in" <<<"$screen"; then
        e2e_fail "the failed export of $program names the built-in book"
    fi
done

# The stock program still shows its own screens.
e2e_next_server
e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$E2E_ROOT/stock; echo STATUS=\$?" Enter
e2e_wait_for "Use our own viewer"
e2e_keys Down Enter
e2e_wait_for "Press any key"
e2e_keys Enter
e2e_wait_for "T H E   M O O N B R A K E   C R E W"
e2e_keys Enter
e2e_wait_for "STATUS=" 10
grep -q "^Thanks for choosing VEK/Moonbrake!" <<<"$(e2e_screen)" || e2e_fail "stock farewell line missing"
echo "branded: ok"
