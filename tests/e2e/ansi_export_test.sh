#!/bin/bash
# The screens of a reader written as ANSI files for an ANSI-art editor:
# packed back they are the same stored images byte for byte (the stock
# reader's and the example almanac's), and ansilove, a second opinion on
# ANSI art, draws them with doxshot's colours: the commonest colour of at
# least 97% of the cells the same (the two fonts differ, and the menu's
# highlight bar is the program's, not the image's).
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
example="$source_dir/docs/example"
for tool in ansilove pngtopnm python3; do
    command -v "$tool" >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
cd "$E2E_WORK" || exit 1
printf 'A line of text.\n' >text.txt

"$build/doxpack" --into "$build/doxview" "$example/almanac.txt" \
    --menu "$example/menu.screen" --closing "$example/closing.screen" \
    --farewell "$(cat "$example/farewell.txt")" -o almanac || e2e_fail "cannot pack the almanac"
for reader in "$build/doxview" almanac; do
    name="$(basename "$reader")"
    "$build/doxpack" --extract-screens "$reader" --ansi -o "$name-ansi" ||
        e2e_fail "--extract-screens --ansi failed for $name"
    [ -f "$name-ansi/menu.ans" ] && [ -f "$name-ansi/closing.ans" ] &&
        [ -f "$name-ansi/farewell.txt" ] || e2e_fail "$name: the ANSI files are not all there"
    "$build/doxpack" --into "$build/doxview" text.txt --menu "$name-ansi/menu.ans" \
        --closing "$name-ansi/closing.ans" --farewell "$(cat "$name-ansi/farewell.txt")" \
        -o "$name-again" || e2e_fail "$name: the ANSI files do not pack back"
    "$build/doxpack" --extract-screens "$reader" -o "$name-source" &&
        "$build/doxpack" --extract-screens "$name-again" -o "$name-again-source" ||
        e2e_fail "$name: cannot extract the screens"
    for file in menu.screen closing.screen farewell.txt; do
        cmp "$name-source/$file" "$name-again-source/$file" ||
            e2e_fail "$name: $file is not the same after a round through ANSI files"
    done
    # The stored images themselves, byte for byte.
    for file in menu closing; do
        "$build/doxcrunch" "$name-source/$file.screen" --stored -o "$name-$file.stored" &&
            "$build/doxcrunch" "$name-ansi/$file.ans" --stored -o "$name-$file.from-ansi" ||
            e2e_fail "$name: doxcrunch cannot crunch $file"
        cmp "$name-$file.stored" "$name-$file.from-ansi" ||
            e2e_fail "$name: the $file image from the ANSI file differs"
    done

    "$build/doxshot" --reader "$reader" -o "$name-menu.png" &&
        "$build/doxshot" --reader "$reader" --keys "Down Enter Enter" -o "$name-closing.png" ||
        e2e_fail "$name: doxshot failed"
    for file in menu closing; do
        ansilove -q -f 80x25 -b 8 "$name-ansi/$file.ans" -o "$name-$file-ansilove.png" >/dev/null ||
            e2e_fail "$name: ansilove cannot draw $file.ans"
        pngtopnm "$name-$file.png" >"$name-$file.ppm" &&
            pngtopnm "$name-$file-ansilove.png" >"$name-$file-ansilove.ppm" ||
            e2e_fail "$name: pngtopnm failed"
        share="$(python3 "$source_dir/tests/e2e/dominant_colours.py" "$name-$file.ppm" \
            "$name-$file-ansilove.ppm")" || e2e_fail "$name: cannot compare the $file pictures"
        awk -v share="$share" 'BEGIN { exit !(share >= 97) }' ||
            e2e_fail "$name: ansilove draws $file.ans with doxshot's colours in $share% of the cells"
    done
done
# A reader of another code page writes its ANSI files in that code page's
# font, and they pack back into it, but not into a reader of code page 437.
printf 'A line of text.\n' >plain.txt
"$build/doxpack" --into "$build/doxview" --codepage 866 plain.txt -o reader866 &&
    "$build/doxpack" --extract-screens reader866 --ansi -o ansi866 ||
    e2e_fail "cannot extract the ANSI files of a code page 866 reader"
tail -c 22 ansi866/menu.ans | tr -d '\0' | grep -qx 'IBM VGA 866' ||
    e2e_fail "the SAUCE font of the 866 reader's menu is not IBM VGA 866"
"$build/doxpack" --into "$build/doxview" --codepage 866 plain.txt --menu ansi866/menu.ans \
    --closing ansi866/closing.ans -o again866 || e2e_fail "the 866 ANSI files do not pack back"
"$build/doxpack" --extract-screens reader866 -o source866 &&
    "$build/doxpack" --extract-screens again866 -o again-source866 &&
    cmp source866/menu.screen again-source866/menu.screen ||
    e2e_fail "the 866 menu is not the same after a round through ANSI files"
"$build/doxpack" --into "$build/doxview" plain.txt --menu ansi866/menu.ans -o wrong 2>err &&
    e2e_fail "an IBM VGA 866 menu packed into a code page 437 reader"
grep -q "names the font 'IBM VGA 866', code page 866; this reader shows code page 437" err ||
    e2e_fail "the refusal of the 866 font says: $(cat err)"

# The example's screens as ANSI files are its screens.
for file in menu closing; do
    "$build/doxcrunch" "$example/$file.screen" --stored -o "example-$file.stored" &&
        "$build/doxcrunch" "$example/$file.ans" --stored -o "example-$file.from-ansi" ||
        e2e_fail "doxcrunch cannot crunch the example's $file"
    cmp "example-$file.stored" "example-$file.from-ansi" ||
        e2e_fail "docs/example/$file.ans is not docs/example/$file.screen"
done
echo "ansi export: ok"
