#!/bin/bash
# The version has one source, project(VERSION): the Debian changelog's
# latest entry and what the programs answer to --version say the same.
source "$(dirname "$0")/lib.sh"
need dpkg-parsechangelog
changelog="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
[ "$changelog" = "$version" ] ||
    fail "debian/changelog is at $changelog, CMakeLists.txt at $version"
for program in doxview doxpack doxcrunch; do
    answer="$("$build/$program" --version)"
    [[ "$answer" == "$program $version" || "$answer" == "$program $version (git "* ]] ||
        fail "$program --version says: $answer"
done
finish
