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
#   e2e_shot_rows BUILD KEYS FIRST LAST             doxshot's screen after KEYS: rows FIRST-LAST, plain
#   e2e_wait_rows TEXT [SECONDS]                    until the pane's rows, trailing blanks dropped, are TEXT
#   e2e_coloured_box                                first row, last row, first column, last column
#                                                   of the cells in a background colour
#   e2e_reverse_runs FIRST LAST                     the runs of reverse-video text on rows FIRST-LAST,
#                                                   one a line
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

e2e_shot_rows() {
    "$1/doxshot" --ansi --keys "$2" -o "$E2E_ROOT/shot.txt" || e2e_fail "doxshot failed on '$2'"
    sed -n "$3,$4p" "$E2E_ROOT/shot.txt" | sed -E $'s/\e\\[[0-9;]*m//g; s/ +$//'
}

e2e_wait_rows() {
    local expected="$1" seconds="${2:-5}" i
    for ((i = 0; i < seconds * 20; i++)); do
        [ "$(e2e_screen | sed -E 's/ +$//')" = "$expected" ] && return 0
        sleep 0.05
    done
    diff <(echo "$expected") <(e2e_screen | sed -E 's/ +$//') >&2
    e2e_fail "the pane is not the screen expected"
}

e2e_coloured_box() {
    e2e_screen_colours | perl -CS -e '
        my $coloured = 0; my $row = 0; my @box;
        while (my $line = <STDIN>) {
            $row++; chomp $line; my $column = 0;
            while (length $line) {
                if ($line =~ s/^\e\[([0-9;:]*)m//) {
                    my @p = split /[;:]/, $1, -1; @p = (0) unless @p;
                    while (@p) {
                        my $c = shift @p; $c = 0 if $c eq "";
                        if ($c == 0 || $c == 49) { $coloured = 0 }
                        elsif (($c >= 40 && $c <= 47) || ($c >= 100 && $c <= 107)) { $coloured = 1 }
                        elsif ($c == 48 || $c == 38) {
                            my $mode = shift @p // 0;
                            $coloured = 1 if $c == 48;
                            if ($mode == 5) { shift @p } elsif ($mode == 2) { splice(@p, 0, 3) }
                        }
                    }
                } elsif ($line =~ s/^\e[^A-Za-z]*[A-Za-z]//) {
                } else {
                    $line =~ s/^(.)//s; $column++;
                    next unless $coloured;
                    $box[0] = $row if !defined $box[0];
                    $box[1] = $row;
                    $box[2] = $column if !defined $box[2] || $column < $box[2];
                    $box[3] = $column if !defined $box[3] || $column > $box[3];
                }
            }
        }
        print join(" ", map { $_ // "-" } @box[0..3]), "\n";'
}

e2e_reverse_runs() {
    e2e_screen_colours | perl -CS -e '
        my ($first, $last) = @ARGV; my $reverse = 0; my $run = ""; my $row = 0;
        sub finish { print "$run\n" if $run =~ /\S/; $run = "" }
        while (my $line = <STDIN>) {
            $row++; chomp $line;
            while (length $line) {
                if ($line =~ s/^\e\[([0-9;:]*)m//) {
                    for my $c (split /[;:]/, ($1 eq "" ? "0" : $1), -1) {
                        $c = 0 if $c eq "";
                        if ($c == 0 || $c == 27) { $reverse = 0 } elsif ($c == 7) { $reverse = 1 }
                    }
                } elsif ($line =~ s/^\e[^A-Za-z]*[A-Za-z]//) {
                } else {
                    $line =~ s/^(.)//s;
                    if ($reverse && $row >= $first && $row <= $last) { $run .= $1 } else { finish() }
                }
            }
            finish();
        }' "$1" "$2"
}

e2e_fail() {
    echo "FAIL: $*" >&2
    echo "---- screen ----" >&2
    e2e_screen >&2 || true
    exit 1
}
