#!/bin/sh
# Checks the binary packages that `make deb` built (doxview and
# doxview-web), unpacked together into a folder of their own, as installing
# both would lay them out: no file names the folder they were built in, and
# the installed-package tests (debian/tests) pass with the unpacked
# programs, manual pages and completions first on the paths.
#   scripts/check-package.sh BUILD_FOLDER DEB...
set -eu
built_in="$(cd "$1" && pwd)"
shift
top="$(cd "$(dirname "$0")/.." && pwd)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
for deb in "$@"; do
    dpkg-deb -x "$deb" "$root/unpacked"
    # doxview alone, without the page: doxpack --web names the package to
    # install.
    case "$(dpkg-deb -f "$deb" Package)" in
    doxview) dpkg-deb -x "$deb" "$root/programs" ;;
    esac
done
printf 'text\n' >"$root/text.txt"
if answer="$("$root/programs/usr/bin/doxpack" --web "$root/text.txt" -o "$root/page" 2>&1)" ||
    ! echo "$answer" | grep -q 'install the package doxview-web'; then
    echo "check-package: doxpack --web without doxview-web says: $answer" >&2
    exit 1
fi
# The folder of the source tree too: the build folder usually lies in it.
for folder in "$built_in" "$top"; do
    if grep -rlF "$folder" "$root/unpacked"; then
        echo "check-package: the files above name $folder, where the package was built" >&2
        exit 1
    fi
done
mkdir "$root/work"
PATH="$root/unpacked/usr/bin:$PATH" MANPATH="$root/unpacked/usr/share/man" \
    AUTOPKGTEST_TMP="$root/work" sh "$top/debian/tests/smoke"
PATH="$root/unpacked/usr/bin:$PATH" XDG_DATA_DIRS="$root/unpacked/usr/share" \
    bash "$top/debian/tests/completion"
