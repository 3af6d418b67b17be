#!/bin/bash
# doxview FILE in a UTF-8 terminal: a Latin-1 file shows its accents, a
# KOI8-R file its Cyrillic, a code page 437 .nfo keeps its box drawing, and
# the summary on standard error names the encoding read and the code page
# shown. --encoding and --codepage say otherwise.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

latin1="$E2E_ROOT/latin1.txt"
koi8="$E2E_ROOT/koi8.txt"
nfo="$E2E_ROOT/release.nfo"
printf 'Caf\xe9 cr\xe8me, na\xefve \xfcber die Stra\xdfe, S\xe3o Jo\xe3o\n' >"$latin1"
printf '\xf0\xd2\xc9\xd7\xc5\xd4, \xcd\xc9\xd2! \xfa\xc4\xc5\xd3\xd8 \xcc\xc5\xd6\xc9\xd4 \xcb\xcc\xc0\xde.\n' >"$koi8"
printf '\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb\n\xba RELEASE \xba\n\xc8\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbc\n' >"$nfo"

# Shows FILE in the viewer and checks its first row; the summary goes to
# the file named by the last argument.
check_shown() {
    local expected="$1" summary="$2"
    shift 2
    e2e_next_server
    e2e_start "$build" "$build/doxview --view $* 2>$summary"
    e2e_wait_for "$expected"
    e2e_keys Escape
    e2e_wait_exit >/dev/null
}

check_shown "Café crème, naïve über die Straße, São João" "$E2E_ROOT/s1" "$latin1"
grep -qx "doxview: $latin1: read as ISO-8859-1, shown in code page 850" "$E2E_ROOT/s1" ||
    e2e_fail "the Latin-1 summary says: $(cat "$E2E_ROOT/s1")"
check_shown "Привет, мир! Здесь лежит ключ." "$E2E_ROOT/s2" "$koi8"
grep -qx "doxview: $koi8: read as KOI8-R, shown in code page 866" "$E2E_ROOT/s2" ||
    e2e_fail "the KOI8-R summary says: $(cat "$E2E_ROOT/s2")"
check_shown "╔═════════╗" "$E2E_ROOT/s3" "$nfo"
grep -qx "doxview: $nfo: not UTF-8, read as code page 437" "$E2E_ROOT/s3" ||
    e2e_fail "the .nfo summary says: $(cat "$E2E_ROOT/s3")"
# Told otherwise: the Latin-1 bytes as code page 437, the KOI8-R text in 855.
check_shown "CafΘ crΦme" "$E2E_ROOT/s4" --encoding IBM437 "$latin1"
check_shown "Привет, мир!" "$E2E_ROOT/s5" --codepage cp855 "$koi8"
grep -qx "doxview: $koi8: read as KOI8-R, shown in code page 855" "$E2E_ROOT/s5" ||
    e2e_fail "the summary with --codepage says: $(cat "$E2E_ROOT/s5")"
status=0
"$build/doxview" --encoding NO-SUCH "$latin1" 2>/dev/null || status=$?
[ "$status" = 2 ] || e2e_fail "an unknown --encoding gave status $status, not 2"
echo "files in other encodings show as written"
