# Shared helpers for the end-to-end tests: each test runs doxview in a
# private tmux server (80x25 unless told otherwise), types with send-keys and
# reads the screen with capture-pane. Source this file; then call e2e_start.
#
#   e2e_start BUILD_DIR [COLUMNS ROWS] [COMMAND...]   start the program in a pane
#   e2e_keys KEY...                                 tmux send-keys (names: Enter, Up, F1...)
#   e2e_bytes HEX...                                raw bytes (send-keys -H)
#   e2e_screen                                      plain text of the pane
#   e2e_screen_colours                              text with SGR (capture-pane -e)
#   e2e_wait_for TEXT [SECONDS]                     until TEXT shows on the pane
#   e2e_wait_exit [SECONDS]                         until the program ends; prints its status
#   e2e_first_screen                                wait for the menu or a STATUS= line; print "menu" or "end"
#   e2e_wait_menu [SECONDS]                         until the menu shows; fails when the program ends first
#   e2e_next_server                                 end this tmux server and go on with a fresh one
#   e2e_fail MESSAGE                                print the pane and fail
set -u

# Without tmux nothing can be checked: the test reports a skip (ctest reads
# status 77 as one), never a pass.
if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux not found: skipped"
    exit 77
fi

E2E_SOCKET="doxview-e2e-$$-${RANDOM}"
# One folder holds everything of the test: the program's working folder, the
# tmux configuration and, through a private TMUX_TMPDIR, the servers'
# sockets, which tmux itself never removes. Others may pass through it (a
# test runs the program as nobody in a folder below the working one).
E2E_ROOT="$(mktemp -d)"
chmod 711 "$E2E_ROOT"
E2E_WORK="$E2E_ROOT/work"
E2E_CONF="$E2E_ROOT/tmux.conf"
mkdir "$E2E_WORK"
export TMUX_TMPDIR="$E2E_ROOT/tmux"
mkdir -m 700 "$TMUX_TMPDIR"
# Every server a test used is ended at the exit.
E2E_SERVERS="$E2E_SOCKET"
# A test may leave read-only folders in the work folder; they are made
# writable again so that everything goes.
trap 'for s in $E2E_SERVERS; do tmux -L "$s" kill-server 2>/dev/null; done; chmod -R u+w "$E2E_ROOT" 2>/dev/null; rm -rf "$E2E_ROOT"' EXIT

e2e_next_server() {
    tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
    E2E_SOCKET="$E2E_SOCKET.next"
    E2E_SERVERS="$E2E_SERVERS $E2E_SOCKET"
}

e2e_start() {
    local build="$1"
    shift
    local columns=80 rows=25
    if [ $# -ge 2 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
        columns="$1"
        rows="$2"
        shift 2
    fi
    local command="${*:-$build/doxview}"
    # The options come from a configuration file, so that they hold before
    # the program starts: a program that ends at once still leaves its status.
    printf 'set -g remain-on-exit on\nset -g escape-time 0\nset -g status off\n' >"$E2E_CONF"
    tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -x "$columns" -y "$rows" \
        -c "$E2E_WORK" "sleep 0.2; $command"
}

e2e_keys() { tmux -L "$E2E_SOCKET" send-keys "$@"; }
e2e_bytes() { tmux -L "$E2E_SOCKET" send-keys -H "$@"; }
e2e_screen() { tmux -L "$E2E_SOCKET" capture-pane -p -N; }
e2e_screen_colours() { tmux -L "$E2E_SOCKET" capture-pane -p -e -N; }

e2e_wait_for() {
    local text="$1" seconds="${2:-5}" i
    for ((i = 0; i < seconds * 20; i++)); do
        if e2e_screen | grep -qF -- "$text"; then
            return 0
        fi
        sleep 0.05
    done
    e2e_fail "timed out waiting for: $text"
}

e2e_wait_exit() {
    local seconds="${1:-5}" i
    for ((i = 0; i < seconds * 20; i++)); do
        if [ "$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_dead}')" = 1 ]; then
            tmux -L "$E2E_SOCKET" display-message -p '#{pane_dead_status}'
            return 0
        fi
        sleep 0.05
    done
    e2e_fail "the program did not end"
}

e2e_first_screen() {
    local i
    for ((i = 0; i < 100; i++)); do
        if e2e_screen | grep -qF "Use our own viewer"; then echo menu; return; fi
        if e2e_screen | grep -qE "STATUS=[0-9]"; then echo end; return; fi
        sleep 0.05
    done
    e2e_fail "no first screen"
}

e2e_wait_menu() {
    local seconds="${1:-5}" i
    for ((i = 0; i < seconds * 20; i++)); do
        e2e_screen 2>/dev/null | grep -qF "Use our own viewer" && return 0
        if [ "$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_dead}')" = 1 ]; then
            e2e_fail "the program ended before its menu showed"
        fi
        sleep 0.05
    done
    e2e_fail "no menu"
}

e2e_fail() {
    echo "FAIL: $*" >&2
    echo "---- screen ----" >&2
    e2e_screen >&2 || true
    exit 1
}
