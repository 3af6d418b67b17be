#!/bin/bash
# The Debian package made by CPack from this build: its control fields, its
# files, lintian's verdict (no error, no warning), and the programs and the
# manual page working from the unpacked package.
source "$(dirname "$0")/lib.sh"
need cpack dpkg dpkg-deb dpkg-shlibdeps lintian man readelf

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    fail "cpack failed"
    finish
fi
deb="$work/doxview_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { fail "no $(basename "$deb"): $(ls "$work")"; finish; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = doxview ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = text ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = libcups2 ] || fail "Recommends: $(field Recommends)"
# Depends is computed from the programs: the C library, never libcups.
depends="$(field Depends)"
[[ "$depends" == *"libc6 (>= "* && "$depends" != *cups* ]] || fail "Depends: $depends"
[ "$(field Description | wc -l)" -gt 3 ] || fail "the description has no long part"

expected="$({ installed_files ./usr; echo ./usr/share/doc/doxview/copyright
    echo ./usr/share/doc/doxview/changelog.gz; } | sort)"
actual="$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)"
[ "$actual" = "$expected" ] ||
    fail "packaged files differ (< packaged, > expected):
$(diff <(echo "$actual") <(echo "$expected"))"

lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
    fail "lintian: $(grep -E '^[EW]:' "$work/lintian")"

dpkg-deb -x "$deb" "$work/root"
check_stripped "$work/root/usr"
gzip -dc "$work/root/usr/share/doc/doxview/changelog.gz" | head -1 |
    grep -qF "doxview ($version)" || fail "the changelog does not begin with version $version"
grep -qx "License: Expat" "$work/root/usr/share/doc/doxview/copyright" ||
    fail "the copyright file names no Expat licence"
answer="$("$work/root/usr/bin/doxview" --version 2>&1)"
[[ "$answer" == "doxview $version"* ]] || fail "packaged doxview --version says: $answer"
# The tools link the shared C++ library: they run with what Depends names.
for program in doxpack doxcrunch; do
    "$work/root/usr/bin/$program" --help >/dev/null 2>&1 || fail "packaged $program --help failed"
    answer="$("$work/root/usr/bin/$program" --version 2>&1)"
    [[ "$answer" == "$program $version"* ]] || fail "packaged $program --version says: $answer"
done
page="$(MANWIDTH=80 man -l "$work/root/usr/share/man/man1/doxview.1.gz" 2>&1)"
grep -q "^ *doxview - full-screen reader" <<<"$page" || fail "man -l shows: $page"
# `man doxview` as it finds the page on a system with the package installed.
page="$(MANWIDTH=80 man -M "$work/root/usr/share/man" doxview 2>&1)"
grep -q "^ *doxview - full-screen reader" <<<"$page" || fail "man doxview shows: $page"
finish
