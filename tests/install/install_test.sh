#!/bin/bash
# `cmake --install` into a DESTDIR: exactly the programs (stripped), their
# manual pages and completions, the README, the benchmark figures and the
# licence, under the prefix asked for, none naming the build's folders; and
# the installed reader answers --version.
source "$(dirname "$0")/lib.sh"
need cmake readelf

# Not the default prefix (/usr/local), so that --prefix is seen to count.
prefix=/usr
if ! DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1; then
    cat "$work/log" >&2
    fail "cmake --install failed"
fi
expected="$({ installed_files "./$prefix"; echo "./$prefix/share/doc/doxview/LICENSE"; } |
    sed 's|//*|/|g' | sort)"
actual="$(cd "$work/root" && find . ! -type d | sort)"
[ "$actual" = "$expected" ] ||
    fail "installed files differ (< installed, > expected):
$(diff <(echo "$actual") <(echo "$expected"))"

check_stripped "$work/root$prefix"
# An installed program must not look in, or name, the folders it was built
# from (doxpack once looked for its page in the build folder).
for folder in "$build" "$source_dir"; do
    named="$(grep -rlF "$(cd "$folder" && pwd -P)" "$work/root" || true)"
    [ -z "$named" ] || fail "installed files name $folder: $named"
done
cmp -s "$work/root$prefix/share/doc/doxview/LICENSE" "$source_dir/LICENSE" ||
    fail "the installed LICENSE is not the licence"
answer="$("$work/root$prefix/bin/doxview" --version)"
[ "$answer" = "$("$build/doxview" --version)" ] && [[ "$answer" == "doxview $version"* ]] ||
    fail "installed doxview --version says: $answer"
finish
