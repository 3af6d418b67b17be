#!/bin/sh
# Makes the pictures listed in docs/screens/screens.txt with doxshot, and
# those of docs/example/screens.txt from a reader packed from the example's
# text and screens:
#   scripts/screenshots.sh BUILD_DIR
set -eu
build="$1"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
example="$source_dir/docs/example"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# shoot LIST_FOLDER [DOXSHOT_OPTION...]
shoot() {
    folder="$1"
    shift
    grep -v '^#' "$folder/screens.txt" | grep -v '^[[:space:]]*$' |
        while read -r name keys; do
            "$build/doxshot" "$@" --keys "$keys" -o "$folder/$name"
            echo "$folder/$name"
        done
}

shoot "$source_dir/docs/screens"
"$build/doxpack" --into "$build/doxview" "$example/almanac.txt" \
    --menu "$example/menu.screen" --closing "$example/closing.screen" \
    --farewell "$(cat "$example/farewell.txt")" -o "$work/almanac"
shoot "$example" --reader "$work/almanac"
