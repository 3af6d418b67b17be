#!/bin/sh
# Checks the binary package that `make deb` built, unpacked into a folder of
# its own: no file names the folder it was built in, and the installed-package
# test (debian/tests/smoke) passes with the unpacked programs and manual
# pages first on the paths.
#   scripts/check-package.sh DEB BUILD_FOLDER
set -eu
deb="$1"
built_in="$(cd "$2" && pwd)"
top="$(cd "$(dirname "$0")/.." && pwd)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/unpacked"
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
