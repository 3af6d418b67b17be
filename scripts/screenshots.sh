#!/bin/sh
# Makes the pictures listed in docs/screens/screens.txt with doxshot:
#   scripts/screenshots.sh BUILD_DIR [FOLDER]   (FOLDER defaults to docs/screens)
set -eu
build="$1"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
folder="${2:-$source_dir/docs/screens}"
grep -v '^#' "$source_dir/docs/screens/screens.txt" | grep -v '^[[:space:]]*$' |
    while read -r name keys; do
        "$build/doxshot" --keys "$keys" -o "$folder/$name"
        echo "$folder/$name"
    done
