#!/bin/bash
# The browser presets configure only through Emscripten's toolchain: a
# plain `cmake --preset web` (no emcmake) is refused, saying how to do it,
# instead of making a native build in the page's folder.
source "$(dirname "$0")/lib.sh"
need cmake ninja
cd "$source_dir" || exit 1
for preset in web web-warnings; do
    output="$(cmake --preset "$preset" -B "$work/$preset" 2>&1)" &&
        fail "cmake --preset $preset configured without Emscripten"
    grep -qF "emcmake cmake --preset web" <<<"$output" ||
        fail "cmake --preset $preset does not say to configure through emcmake: $output"
    [ ! -e "$work/$preset/build.ninja" ] || fail "cmake --preset $preset wrote a native build"
done
finish
