#!/bin/sh
# Builds the Debian packages twice, from copies of this tree in two folders
# of different depths, one after the other, with a different time zone,
# locale and umask, and fails unless every .deb is byte for byte the same.
# When they differ, diffoscope shows where. The packages' time is the
# changelog's (SOURCE_DATE_EPOCH, set by dpkg-buildpackage), so the time of
# the build does not count.
#   scripts/check-reproducible.sh [WORK_FOLDER] [JOBS]
set -eu
top="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$top/build/reproducible}"
jobs="${2:-2}"
rm -rf "$work"
# The builds run in other folders, so the work folder is named from the root.
mkdir -p "$work"
work="$(cd "$work" && pwd)"

build() {
    folder="$1"
    mkdir -p "$folder/doxview"
    (cd "$top" && git ls-files -z -c -o --exclude-standard |
        xargs -0 cp -P --parents -t "$folder/doxview")
    (cd "$folder/doxview" && umask "$2" && TZ="$3" LC_ALL="$4" \
        dpkg-buildpackage -us -uc -b "-J$jobs" >"$folder/build.log" 2>&1) || {
        tail -n 40 "$folder/build.log" >&2
        echo "check-reproducible: the build in $folder failed" >&2
        exit 1
    }
}

build "$work/first" 022 UTC C.UTF-8
build "$work/second/a/longer/path" 002 Pacific/Kiritimati C

status=0
for deb in "$work"/first/*.deb; do
    name="$(basename "$deb")"
    other="$work/second/a/longer/path/$name"
    if [ ! -f "$other" ]; then
        echo "check-reproducible: only the first build made $name" >&2
        status=1
    elif ! cmp -s "$deb" "$other"; then
        echo "check-reproducible: $name differs between the builds:" >&2
        diffoscope --text - "$deb" "$other" >&2 || true
        status=1
    else
        echo "same: $name"
    fi
done
exit "$status"
