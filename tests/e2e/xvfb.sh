# A private X server for the XTerm tests. Source this file, then call
#   xvfb_start WIDTHxHEIGHT
# which sets $work (a scratch folder, removed at the exit with the server)
# and DISPLAY.
xvfb_start() {
    work="$(mktemp -d)"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -fp /usr/share/fonts/X11/misc,built-ins \
        3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"
}
