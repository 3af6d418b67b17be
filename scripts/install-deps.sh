#!/bin/sh
# Installs the Debian packages of the lists named on the command line that
# are missing: "build" (scripts/debian-packages-build.txt, what building the
# program needs), "test" (scripts/debian-packages-test.txt, what the tests
# add) and "web" (scripts/debian-packages-web.txt, what the browser build
# adds); with no name, the build list. As root it runs apt-get; otherwise it
# prints the one command that would, and fails, so that nothing half-works.
set -eu
folder="$(dirname "$0")"
missing=""
for name in ${*:-build}; do
    list="$folder/debian-packages-$name.txt"
    if [ ! -f "$list" ]; then
        echo "install-deps.sh: no package list $list" >&2
        exit 2
    fi
    for package in $(grep -v '^#' "$list" | grep -v '^[[:space:]]*$'); do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
else
    echo "Missing Debian packages. Install them with:"
    echo "    sudo apt-get install$missing"
    exit 1
fi
