#!/bin/bash
# doxpack from the outside: the stock program gives its walkthrough back,
# another document packed into the built program shows up in a run with no
# rebuild, and bad input is refused with FILE:LINE:COLUMN and no output.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
doxpack="$build/doxpack"
viewer="$build/doxview"
work="$(mktemp -d)"
trap 'tmux -L "$E2E_SOCKET" kill-server 2>/dev/null; rm -rf "$E2E_ROOT" "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The area lives in initialised data, where doxpack can find and rewrite it.
nm -C "$viewer" | grep -q ' D format::g_document_area$' ||
    fail "the document area is not in the executable's initialised data"

# The stock build carries data/walkthrough.txt, byte for byte.
"$doxpack" --extract "$viewer" -o "$work/stock.txt" || fail "--extract of the stock build failed"
cmp "$work/stock.txt" "$source_dir/data/walkthrough.txt" ||
    fail "--extract does not give data/walkthrough.txt back"
cmp <("$doxpack" --extract "$viewer") "$work/stock.txt" || fail "--extract to stdout differs"

# A different document: UTF-8 box drawing and accents, a tab, CRLF line
# ends, an 80-column line, empty lines, more than a page.
{
    printf '\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 Caf\xc3\xa9 \xc2\xbd\r\n'
    printf 'col\tumn\r\n\r\n'
    for i in $(seq 1 30); do printf 'Line %02d of the other document\n' "$i"; done
    printf '%080d\n' 0
} >"$work/other.txt"
{
    printf '\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 Caf\xc3\xa9 \xc2\xbd\n'
    printf 'col     umn\n\n'
    for i in $(seq 1 30); do printf 'Line %02d of the other document\n' "$i"; done
    printf '%080d\n' 0
} >"$work/other.expected"

cp -p "$viewer" "$work/doxview"
chmod 751 "$work/doxview"
"$doxpack" --into "$work/doxview" "$work/other.txt" -o "$work/reader" || fail "--into failed"
[ "$(stat -c %a "$work/reader")" = 751 ] || fail "--into did not keep the file mode"
[ "$(stat -c %s "$work/reader")" = "$(stat -c %s "$viewer")" ] || fail "--into changed the size"
cmp "$work/other.expected" <("$doxpack" --extract "$work/reader") ||
    fail "--extract of the new viewer does not give the packed text"
# Only block 1 of the area changed...
read -r first last < <(cmp -l "$viewer" "$work/reader" | awk 'NR == 1 { f = $1 } { l = $1 } END { print f, l }')
if [ -z "$first" ] || [ $((last - first)) -ge 30000 ]; then
    fail "bytes outside one 30000-byte block changed ($first to $last)"
fi
# ...and packing the walkthrough back gives the stock program exactly.
"$doxpack" --into "$work/reader" "$source_dir/data/walkthrough.txt" -o "$work/back" ||
    fail "--into of the walkthrough failed"
cmp "$work/back" "$viewer" || fail "repacking the walkthrough does not restore the stock build"

# Refusals: FILE:LINE:COLUMN or a plain reason, status 1, nothing written.
mkdir "$work/out"
printf 'fine\nfine\nbell\a here\n' >"$work/bell.txt"
for i in $(seq 1 400); do printf '%075d\n' "$i"; done >"$work/big.txt"
for i in $(seq 1 820); do printf '%075d\n' "$i"; done >"$work/huge.txt"
cat "$viewer" "$viewer" >"$work/twice"
printf 'keep me\n' >"$work/out/kept"

refuse() {
    local expected="$1" output="$2"
    shift 2
    local message status
    message="$("$doxpack" "$@" 2>&1 >/dev/null)"
    status=$?
    [ "$status" = 1 ] || fail "doxpack $*: status $status, not 1"
    # shellcheck disable=SC2053 # the expected message may hold a * pattern
    [[ "$message" == $expected ]] || fail "doxpack $*: said '$message', not '$expected'"
    if [ "$output" = "$work/out/kept" ]; then
        [ "$(cat "$output")" = "keep me" ] || fail "doxpack $*: overwrote $output"
    else
        [ ! -e "$output" ] || fail "doxpack $*: left $output behind"
    fi
    [ "$(ls -A "$work/out")" = kept ] || fail "doxpack $*: left files in the output folder"
}
refuse "$work/bell.txt:3:5: control character U+0007 BELL; a line cannot hold one" \
    "$work/out/bell.blk" "$work/bell.txt" -o "$work/out/bell.blk"
refuse "$work/bell.txt:3:5: control character U+0007 BELL; a line cannot hold one" \
    "$work/out/kept" --into "$viewer" "$work/bell.txt" -o "$work/out/kept"
refuse "$work/huge.txt:820:1: the text is 65,606 bytes packed; a document block holds at most 65,536; this is the first line that does not fit" \
    "$work/out/huge.blk" "$work/huge.txt" -o "$work/out/huge.blk"
refuse "doxpack: $doxpack: this file is not a doxview reader (no document area found)" \
    "$work/out/none" --into "$doxpack" "$work/other.txt" -o "$work/out/none"
refuse "doxpack: $work/twice: this file holds 2 document areas (at bytes [0-9,]*, [0-9,]*); cannot tell which one the reader shows" \
    "$work/out/two" --into "$work/twice" "$work/other.txt" -o "$work/out/two"

# Every bad line is reported, up to 50, then how many more.
printf 'bell\a\nfine\n\tnul\0\n%081d\n' 0 >"$work/three.txt"
refuse "$work/three.txt:1:5: control character U+0007 BELL; a line cannot hold one
$work/three.txt:3:12: NUL byte; a line cannot hold one
$work/three.txt:4:81: line is 81 columns; a line holds at most 80 (--wrap wraps it)" \
    "$work/out/three" --into "$viewer" "$work/three.txt" -o "$work/out/three"
for i in $(seq 1 57); do printf 'caf\xe9 %d\n' "$i"; done >"$work/latin1.txt"
expected="$(for i in $(seq 1 50); do
    echo "$work/latin1.txt:$i:4: invalid UTF-8 (byte 0xE9)"
done)
$work/latin1.txt: 7 more faults"
refuse "$expected" "$work/out/latin1" --into "$viewer" "$work/latin1.txt" -o "$work/out/latin1"

# Typographic punctuation is refused with a hint, each character of it, or
# made plain ASCII.
printf '\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x80\x94 and so on\xe2\x80\xa6\n\xe2\x80\xa2 point\n' \
    >"$work/typed.txt"
# shellcheck disable=SC1111 # the curly quote is the character refused
refuse "$work/typed.txt:1:1: character U+201C (“) is not in code page 437; code page 775 has it (--codepage auto); --ascii-punctuation writes it as \"
$work/typed.txt:1:8: character U+201D (”) is not in code page 437; code page 775 has it (--codepage auto); --ascii-punctuation writes it as \"
$work/typed.txt:1:10: character U+2014 (—) is not in code page 437; --ascii-punctuation writes it as -
$work/typed.txt:1:21: character U+2026 (…) is not in code page 437; --ascii-punctuation writes it as ...
$work/typed.txt:2:1: character U+2022 (•) cannot be shown (code page 437 holds it only as a control code); --ascii-punctuation writes it as [*]" \
    "$work/out/typed" --into "$viewer" "$work/typed.txt" -o "$work/out/typed"
"$doxpack" --into "$viewer" --ascii-punctuation "$work/typed.txt" -o "$work/plain" ||
    fail "--ascii-punctuation was refused"
cmp <("$doxpack" --extract "$work/plain") <(printf '"Quoted" - and so on...\n* point\n') ||
    fail "--ascii-punctuation did not give the plain ASCII text"

# A text as a word processor writes it (curly quotes, dashes, accents
# composed and decomposed, letters code page 437 lacks, tab-indented list
# items, paragraphs as single long lines, CR LF ends) packs on the first run
# with --fold --wrap, and reads back as written.
printf '%s\r\n' \
    '“Notes from the café” — a draft' \
    '' \
    'Zoë met '$'Rene\xcc\x81e'' in Łódź; they wrote to each other for a year… then they met again in São Paulo, where it was summer.' \
    '	• one' \
    '	• two' >"$work/word.txt"
"$doxpack" --into "$viewer" --fold --wrap "$work/word.txt" -o "$work/word" 2>"$work/word.err" ||
    fail "--fold --wrap refused the word processor's text: $(cat "$work/word.err")"
[ ! -s "$work/word.err" ] || fail "--fold --wrap said: $(cat "$work/word.err")"
cmp <("$doxpack" --extract "$work/word") <(printf '%s\n' \
    '"Notes from the café" - a draft' \
    '' \
    'Zoë met Renée in Lódz; they wrote to each other for a year... then they met' \
    'again in Sao Paulo, where it was summer.' \
    '        * one' \
    '        * two') || fail "--extract of the --fold --wrap reader is not the text as written"
# Without the options the faults say which option takes them.
refuse "$work/word.txt:1:1: character U+201C (“) is not in code page 437; code page 775 has it (--codepage auto); --ascii-punctuation writes it as \"
$work/word.txt:1:21: character U+201D (”) is not in code page 437; code page 775 has it (--codepage auto); --ascii-punctuation writes it as \"
$work/word.txt:1:23: character U+2014 (—) is not in code page 437; --ascii-punctuation writes it as -
$work/word.txt:3:18: character U+0141 (Ł) is not in code page 437; code pages 775 and 852 have it (--codepage auto); --fold writes it as L
$work/word.txt:3:21: character U+017A (ź) is not in code page 437; code pages 775 and 852 have it (--codepage auto); --fold writes it as z
$work/word.txt:3:59: character U+2026 (…) is not in code page 437; --ascii-punctuation writes it as ...
$work/word.txt:3:81: line is 114 columns; a line holds at most 80 (--wrap wraps it)
$work/word.txt:3:85: character U+00E3 (ã) is not in code page 437; code pages 850, 857 and 860 have it (--codepage auto); --fold writes it as a
$work/word.txt:4:9: character U+2022 (•) cannot be shown (code page 437 holds it only as a control code); --ascii-punctuation writes it as [*]
$work/word.txt:5:9: character U+2022 (•) cannot be shown (code page 437 holds it only as a control code); --ascii-punctuation writes it as [*]" \
    "$work/out/word" --into "$viewer" "$work/word.txt" -o "$work/out/word"

# A document too big for block 1 still packs into a stand-alone block.
"$doxpack" "$work/big.txt" -o "$work/big.blk" || fail "a 32006-byte block was refused"
[ "$(stat -c %s "$work/big.blk")" = 32006 ] || fail "the block is not 32006 bytes long"

# The new program, run in a terminal, exports the new document: Down and
# Enter choose the export on the opening menu.
# A shell runs it, so its exit status can be read off the screen after it.
e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$work/reader; echo STATUS=\$?" Enter
e2e_wait_for "Create ASCII DoX" 10
e2e_wait_until e2e_idle
e2e_keys Down
e2e_wait_until e2e_idle
e2e_keys Enter
e2e_wait_for "[ Press any key to continue ]" 10
# The export writes code page 437 bytes with CR LF after every line.
cmp "$E2E_WORK/ASCII.DOX" <(iconv -f UTF-8 -t CP437 "$work/other.expected" | LC_ALL=C sed 's/$/\r/') ||
    e2e_fail "ASCII.DOX does not hold the packed document"
# A key leaves the export, another the closing screen.
e2e_keys Enter
e2e_wait_until e2e_idle
e2e_keys Enter
e2e_wait_for "STATUS=" 10
e2e_screen | grep -q "STATUS=0" || e2e_fail "the new program did not end with status 0"

# Its viewer pages through the new document: Enter takes the first choice,
# End shows the last page with the 80-column line of zeros.
e2e_keys "clear; $work/reader; echo VIEWED=\$?" Enter
e2e_wait_for "Create ASCII DoX" 10
e2e_wait_until e2e_idle
e2e_keys Enter
e2e_wait_for "Line 01 of the other document" 10
e2e_keys End
e2e_wait_for "$(printf '%080d' 0)" 10
e2e_keys Escape
e2e_wait_until e2e_idle
e2e_keys Enter
e2e_wait_for "VIEWED=" 10
e2e_screen | grep -q "VIEWED=0" || e2e_fail "the viewer run did not end with status 0"
echo "pack: ok"
