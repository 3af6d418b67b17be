#!/bin/bash
# The manual pages: each renders without one warning from groff, man and
# mandoc, carries the sections a page of its kind has, names every long
# option its program's --help lists, and is installed as written.
source "$(dirname "$0")/lib.sh"
need groff man gzip

sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
for program in $programs; do
    page="$source_dir/man/$program.1"
    report="$(groff -man -ww -z -t "$page" 2>&1)"
    [ -z "$report" ] || fail "$program.1: groff says: $report"
    report="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$report" ] || fail "$program.1: man says: $report"
    if command -v mandoc >/dev/null 2>&1; then
        report="$(mandoc -T lint "$page" 2>&1)"
        [ -z "$report" ] || fail "$program.1: mandoc says: $report"
    fi

    wanted=("${sections[@]}")
    [ "$program" = doxview ] && wanted+=(KEYS ENVIRONMENT)
    for section in "${wanted[@]}"; do
        grep -qxE "\.SH \"?$section\"?" "$page" || fail "$program.1: no $section section"
    done

    # Every long option of the help, written as roff writes \-\-name.
    help="$("$build/$program" --help)" || fail "$program --help failed"
    for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
        grep -qF -- "${option//-/\\-}" "$page" || fail "$program.1 does not document $option"
    done

    gzip -dc "$build/man/$program.1.gz" | cmp -s - "$page" ||
        fail "the compressed $program.1 in the build is not the page in man/"
done
finish
