# Shared helpers for the end-to-end tests: each test runs doxview in a
# private tmux server (80x25 unless told otherwise), types with send-keys and
# reads the screen with capture-pane. Source this file; then call e2e_start.
#
#   e2e_start BUILD_DIR [COLUMNS ROWS] [COMMAND...]   start the program in a pane; it runs from
#                                                   the test's first key or look (or e2e_release)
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
#
# Every wait is e2e_wait_until on a condition, never a fixed time:
#   e2e_wait_until [-t SECONDS] [-m MESSAGE] COMMAND...
#                                                   until COMMAND succeeds (5 s by default); when it
#                                                   never does, COMMAND's own failure or e2e_fail
#                                                   with MESSAGE
#   e2e_shows TEXT                                  the pane shows TEXT
#   e2e_hides TEXT                                  the pane does not show TEXT
#   e2e_shell_ready                                 the pane's shell shows its prompt
#   e2e_idle [PID]                                  the pane's program (or PID's) waits for a key, with
#                                                   every key sent read and all its output taken
#   e2e_runs PATTERN                                a process on the pane's terminal has a command line
#                                                   that matches PATTERN (pgrep -f)
#   e2e_runs_no PATTERN                             no process on the pane's terminal does
#
# A test without tmux sources this file with --wait-only: then it gets only
# these waits.
set -u

e2e_wait_until() {
    local seconds=5 message=""
    if [ "$1" = -t ]; then
        seconds="$2"
        shift 2
    fi
    if [ "$1" = -m ]; then
        message="$2"
        shift 2
    fi
    # Microseconds, from bash's clock.
    local end=$((${EPOCHREALTIME/./} + seconds * 1000000))
    while [ "${EPOCHREALTIME/./}" -lt "$end" ]; do
        # Tried in a subshell, quietly: a condition made of a check that
        # fails the test is only a no while the wait lasts.
        ("$@") >/dev/null 2>&1 && return 0
        sleep 0.02
    done
    # Once more out loud: a check fails with its own message.
    "$@" || e2e_fail "${message:-timed out waiting for: $*}"
}

# The program waits for a key when its terminal holds no key it has not
# read and no output the terminal has not taken (FIONREAD, TIOCOUTQ), and
# every process in the terminal's foreground sleeps in a wait with no
# time-out (poll or read for input, wait4 for a child), not on a timer such
# as the one that settles a lone Esc or a message box's pause. Where the
# system does not tell the wait (/proc/PID/syscall unreadable, or not
# x86-64), a sleeping process counts.
e2e_idle() {
    local pid
    if [ $# -gt 0 ]; then
        pid="$1"
    else
        pid="$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_pid}')"
    fi
    [ -n "$pid" ] || return 1
    perl -e '
        use Fcntl;
        use POSIX ();
        my $pid = shift;
        my $tty = readlink("/proc/$pid/fd/0") or exit 1;
        sysopen(my $terminal, $tty, O_RDONLY | O_NOCTTY | O_NONBLOCK) or exit 1;
        for my $request (0x541B, 0x5411) {
            my $count = pack("i", 0);
            ioctl($terminal, $request, $count) or exit 1;
            exit 1 if unpack("i", $count) != 0;
        }
        sub fields { open(my $f, "<", "/proc/$_[0]/stat") or return; my $s = <$f>;
                     $s =~ s/^.*\) //s; return split / /, $s; }
        my @pane = fields($pid) or exit 1;
        my $foreground = $pane[5];
        my $x86_64 = (POSIX::uname())[4] eq "x86_64";
        for my $entry (glob "/proc/[0-9]*") {
            my ($process) = $entry =~ m{(\d+)$};
            my @f = fields($process) or next;
            next unless $f[2] == $foreground;
            exit 1 unless $f[0] eq "S";
            next unless $x86_64 && open(my $call, "<", "/proc/$process/syscall");
            my $line = <$call> // next;
            exit 1 if $line =~ /^running/;
            my ($number, @arguments) = split / /, $line;
            @arguments = map { hex } @arguments;
            my %untimed = (0 => 1, 61 => 1,
                           7 => ($arguments[2] & 0xFFFFFFFF) == 0xFFFFFFFF,
                           271 => $arguments[2] == 0, 270 => $arguments[4] == 0,
                           23 => $arguments[4] == 0);
            exit 1 unless $untimed{$number};
        }
        exit 0;' "$pid"
}

if [ "${1:-}" = --wait-only ]; then
    e2e_fail() {
        echo "FAIL: $*" >&2
        exit 1
    }
    return 0
fi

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

# The pane's command waits until the test first types or looks (e2e_release,
# from the helpers below), so that whatever the test sets up right after
# e2e_start (a pipe-pane recording) is in place before the program runs.
e2e_release() {
    [ -e "$E2E_ROOT/released.$E2E_SOCKET" ] && return 0
    : >"$E2E_ROOT/released.$E2E_SOCKET"
    tmux -L "$E2E_SOCKET" wait-for -S doxview-e2e-start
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
    rm -f "$E2E_ROOT/released.$E2E_SOCKET"
    tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -x "$columns" -y "$rows" \
        -c "$E2E_WORK" "tmux wait-for doxview-e2e-start; $command"
}

e2e_keys() { e2e_release && tmux -L "$E2E_SOCKET" send-keys "$@"; }
e2e_bytes() { e2e_release && tmux -L "$E2E_SOCKET" send-keys -H "$@"; }
e2e_screen() { e2e_release && tmux -L "$E2E_SOCKET" capture-pane -p -N; }
e2e_screen_colours() { e2e_release && tmux -L "$E2E_SOCKET" capture-pane -p -e -N; }
e2e_shows() { e2e_screen | grep -qF -- "$1"; }
e2e_hides() { ! e2e_shows "$1"; }
# The shell's prompt (bash's own: "bash-5.2$ " or "# "), where the cursor
# stands after it.
e2e_shell_ready() {
    local line cursor_x cursor_y
    read -r cursor_x cursor_y < <(tmux -L "$E2E_SOCKET" display-message -p '#{cursor_x} #{cursor_y}')
    line="$(e2e_screen | sed -n "$((cursor_y + 1))p")"
    [[ "${line:0:cursor_x}" =~ [\$#]\ $ ]]
}
e2e_runs() {
    local tty
    tty="$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_tty}')" || return 1
    pgrep -t "${tty#/dev/}" -f -- "$1" >/dev/null
}
e2e_runs_no() { ! e2e_runs "$1"; }
e2e_pane_dead() { [ "$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_dead}')" = 1 ]; }

e2e_wait_for() {
    e2e_wait_until -t "${2:-5}" -m "timed out waiting for: $1" e2e_shows "$1"
}

e2e_wait_exit() {
    e2e_release
    e2e_wait_until -t "${1:-5}" -m "the program did not end" e2e_pane_dead
    tmux -L "$E2E_SOCKET" display-message -p '#{pane_dead_status}'
}

e2e_first_screen() {
    e2e_wait_until -m "no first screen" e2e_screen_is_first
    if e2e_shows "Use our own viewer"; then echo menu; else echo end; fi
}
e2e_screen_is_first() { e2e_shows "Use our own viewer" || e2e_screen | grep -qE "STATUS=[0-9]"; }

e2e_wait_menu() {
    e2e_wait_until -t "${1:-5}" -m "no menu" e2e_menu_or_end
    e2e_shows "Use our own viewer" || e2e_fail "the program ended before its menu showed"
}
e2e_menu_or_end() { e2e_shows "Use our own viewer" || e2e_pane_dead; }

e2e_shot_rows() {
    "$1/doxshot" --ansi --keys "$2" -o "$E2E_ROOT/shot.txt" || e2e_fail "doxshot failed on '$2'"
    sed -n "$3,$4p" "$E2E_ROOT/shot.txt" | sed -E $'s/\e\\[[0-9;]*m//g; s/ +$//'
}

# Row $1 of the pane, trailing blanks dropped.
e2e_row() { e2e_screen | sed -n "$1p" | sed 's/ *$//'; }

# Waits until row $1 reads $2; otherwise fails, naming $3 and what the row
# holds.
e2e_expect_row() {
    local number="$1" expected="$2" what="$3" i
    for ((i = 0; i < 100; i++)); do
        [ "$(e2e_row "$number")" = "$expected" ] && return 0
        sleep 0.05
    done
    e2e_fail "$what: row $number is '$(e2e_row "$number")', not '$expected'"
}

e2e_wait_rows() {
    e2e_wait_until -t "${2:-5}" e2e_rows_are "$1"
}
# Whether the pane's rows, trailing blanks dropped, are $1; if not, how they
# differ, and the failure.
e2e_rows_are() {
    [ "$(e2e_screen | sed -E 's/ +$//')" = "$1" ] && return 0
    diff <(echo "$1") <(e2e_screen | sed -E 's/ +$//') >&2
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
