#!/bin/sh
# Prints the Emscripten cache for a browser build in FOLDER to use. Emscripten
# builds a system library (libc, libc++ in one of their variants) into its
# cache the first time a program needs it; the system's cache
# (/usr/share/emscripten/cache) is read-only for a user, so a user's build
# gets a copy of it in its own folder, made once, and writes only there.
# EM_CACHE, when set, is used as it is; root writes into the system's.
#   scripts/emscripten-cache.sh FOLDER
set -eu
if [ -n "${EM_CACHE:-}" ]; then
    echo "$EM_CACHE"
    exit 0
fi
system="$(em-config CACHE)"
if [ -w "$system" ]; then
    echo "$system"
    exit 0
fi
own="$(mkdir -p "$1" && cd "$1" && pwd)/emscripten-cache"
if [ ! -d "$own" ]; then
    rm -rf "$own.partial"
    # The copy is complete or absent: a copy cut short is never taken for a
    # cache.
    cp -a --reflink=auto "$system" "$own.partial" >&2
    chmod -R u+w "$own.partial"
    mv "$own.partial" "$own"
fi
echo "$own"
