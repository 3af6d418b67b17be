# A private X server for the XTerm tests. Source this file (after lib.sh
# --wait-only), then call
#   xvfb_start WIDTHxHEIGHT
# which sets $work (a scratch folder, removed at the exit with the server)
# and DISPLAY.
xvfb_start() {
    work="$(mktemp -d)"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -fp /usr/share/fonts/X11/misc,built-ins \
        3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
    e2e_wait_until -m "Xvfb did not start" test -s "$work/display"
    export DISPLAY=":$(cat "$work/display")"
}
