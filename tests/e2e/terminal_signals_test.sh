#!/bin/bash
# Every way out leaves a sane terminal: after SIGTERM, Ctrl-C, a crash
# (SIGSEGV) and a suspension with Ctrl-Z, the shell has icanon and echo back,
# the normal screen, the cursor and no mouse reporting; the exit status is
# 128 + the signal. After Ctrl-Z, fg brings the screen back whole.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"

pane() { tmux -L "$E2E_SOCKET" display-message -p "$1"; }
sane_check="stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo)\$' | tr '\\n' ' '; echo"

e2e_start "$build" "PS1='prompt> ' bash --norc --noprofile"
e2e_wait_for "prompt>"

# Starts the program from the shell and goes from its menu into the viewer.
start_program() {
    e2e_keys "clear; LC_ALL=C.UTF-8 $build/doxview; echo STATUS=\$?" Enter
    [ "$(e2e_first_screen)" = menu ] || e2e_fail "the program ended before its menu showed"
    e2e_keys Enter
    e2e_wait_for "% Read"
}

program_pid() { pgrep -P "$(pane '#{pane_pid}')" -x doxview; }
prompt_under_farewell() { e2e_screen | grep -A1 "^Thanks for choosing" | grep -q "^prompt>"; }
program_gone() { [ -z "$(program_pid)" ]; }

expect_sane() {
    local what="$1" status="$2"
    e2e_wait_for "STATUS=$status"
    e2e_keys "$sane_check" Enter
    e2e_wait_for "icanon echo"
    [ "$(pane '#{alternate_on}')" = 0 ] || e2e_fail "$what: still on the alternate screen"
    [ "$(pane '#{cursor_flag}')" = 1 ] || e2e_fail "$what: cursor hidden"
    [ "$(pane '#{mouse_any_flag}#{mouse_sgr_flag}#{mouse_button_flag}#{mouse_standard_flag}')" = 0000 ] ||
        e2e_fail "$what: mouse reporting left on"
    e2e_keys "clear" Enter
    e2e_wait_until e2e_hides "icanon echo"
}

start_program
[ "$(pane '#{mouse_any_flag}')" = 1 ] || e2e_fail "the viewer did not turn on mouse reporting"
kill -TERM "$(program_pid)"
expect_sane SIGTERM 143

start_program
e2e_keys C-c
# bash drops the rest of a command line whose program died of SIGINT. The
# program drops input that comes while it ends: wait until it is gone.
e2e_wait_until -t 2 program_gone
e2e_keys "echo STATUS=\$?" Enter
expect_sane Ctrl-C 130

start_program
kill -SEGV "$(program_pid)"
expect_sane SIGSEGV 139

start_program
e2e_keys Down
e2e_keys C-z
e2e_wait_for "Stopped"
e2e_keys "$sane_check" Enter
e2e_wait_for "icanon echo"
[ "$(pane '#{alternate_on}')" = 0 ] || e2e_fail "suspended: still on the alternate screen"
[ "$(pane '#{mouse_any_flag}')" = 0 ] || e2e_fail "suspended: mouse reporting left on"
e2e_keys "fg" Enter
e2e_wait_for "% Read"
[ "$(pane '#{mouse_any_flag}')" = 1 ] || e2e_fail "resumed: mouse reporting not back"
e2e_screen | sed -n 4p | grep -qF "THE MOON OF NETHER GLIMMING" ||
    e2e_fail "resumed: the page is not repainted where it was"
e2e_keys Escape
e2e_wait_until e2e_idle
e2e_keys x
# The stopped command line already printed its status (148, SIGTSTP); fg
# gives the one of the resumed program.
# Input typed while the program ends is dropped with its late mouse reports:
# wait for the shell's prompt under the farewell line.
e2e_wait_until -t 3 prompt_under_farewell
e2e_keys "echo STATUS=\$?" Enter
expect_sane "end after resuming" 0
echo "terminal signals: ok"
