#!/bin/bash
# The Emscripten cache that `make web` hands its browser build
# (scripts/emscripten-cache.sh): EM_CACHE when set; the system's when the
# user may write it (root); otherwise a whole, writable copy in the build
# folder, made once, also after a copy that was cut short. A fake em-config
# names a small system cache, so nothing of the real one is touched.
source "$(dirname "$0")/lib.sh"
script="$source_dir/scripts/emscripten-cache.sh"
chmod 755 "$work"
mkdir -p "$work/bin" "$work/system/sysroot/lib" "$work/user"
printf '#!/bin/sh\necho %s/system\n' "$work" >"$work/bin/em-config"
chmod 755 "$work/bin/em-config"
echo library >"$work/system/sysroot/lib/libc.a"
# Read-only even for its owner, so that a copy must be made writable.
chmod -R a-w "$work/system"

# Runs a command as a user who may not write the system's cache: as root,
# the user nobody; otherwise the user running the test.
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        need setpriv
        chown -R 65534:65534 "$work/user"
        setpriv --reuid=65534 --regid=65534 --clear-groups env -u EM_CACHE PATH="$work/bin:$PATH" "$@"
    else
        env -u EM_CACHE PATH="$work/bin:$PATH" "$@"
    fi
}

answer="$(EM_CACHE=/somewhere PATH="$work/bin:$PATH" sh "$script" "$work/user/web")"
[ "$answer" = /somewhere ] || fail "with EM_CACHE set it answers $answer"
[ ! -e "$work/user/web/emscripten-cache" ] || fail "with EM_CACHE set it copied the cache"

if [ "$(id -u)" -eq 0 ]; then
    answer="$(env -u EM_CACHE PATH="$work/bin:$PATH" sh "$script" "$work/user/web")"
    [ "$answer" = "$work/system" ] || fail "for root it answers $answer, not the system's cache"
fi

# A copy cut short is left as .partial; the next run starts it again.
mkdir -p "$work/user/web/emscripten-cache.partial"
own="$work/user/web/emscripten-cache"
answer="$(as_user sh "$script" "$work/user/web")" || fail "the script failed for a user"
[ "$answer" = "$own" ] || fail "for a user it answers $answer, not $own"
cmp -s "$own/sysroot/lib/libc.a" "$work/system/sysroot/lib/libc.a" || fail "the copy lacks the libraries"
[ ! -e "$own.partial" ] || fail "the cut-short copy is still there"
as_user test -w "$own/sysroot/lib" -a -w "$own/sysroot/lib/libc.a" || fail "the copy is not the user's to write"

# Made once: a library the build added to the copy stays.
as_user sh -c 'echo added >"$1"' _ "$own/sysroot/lib/libadded.a"
answer="$(as_user sh "$script" "$work/user/web")"
[ "$answer" = "$own" ] && [ -f "$own/sysroot/lib/libadded.a" ] || fail "a second run made the copy again"
finish
