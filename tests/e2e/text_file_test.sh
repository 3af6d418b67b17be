#!/bin/bash
# doxview FILE in a real terminal: a UTF-8 text shown folded and wrapped
# inside the program's own frame (--framed), with the summary of what was
# changed on standard error once the terminal is back; FILE and +N (or
# --view, still taken) straight to a line of the viewer and out at Esc onto
# a clean terminal; a code page 437 file; a text from a pipe while the keys
# still come from the terminal.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
export LC_ALL=C.UTF-8

# Row N of the pane, trailing blanks trimmed.
row() { e2e_screen | sed -n "$1p" | sed 's/ *$//'; }

# The reader of standard input has started and sleeps, waiting for it.
reader_waits() {
    local tty pid
    tty="$(tmux -L "$E2E_SOCKET" display-message -p '#{pane_tty}')"
    pid="$(pgrep -t "${tty#/dev/}" -f -- "doxview --view -")" || return 1
    [ "$(ps -o stat= -p "$pid" | cut -c1)" = S ]
}
expect_row() {
    local number="$1" expected="$2" what="$3"
    [ "$(row "$number")" = "$expected" ] ||
        e2e_fail "$what: row $number is '$(row "$number")', not '$expected'"
}

{
    printf '“Notes” — São Paulo €5\n'
    printf 'A paragraph written on one line, as word processors save it, that goes on past the right edge.\n'
    for i in $(seq 3 100); do printf 'line %d\n' "$i"; done
} >"$E2E_WORK/notes.txt"

# --framed: the program's own menu with the file's name, the viewer on the
# converted lines, its own closing screen and farewell line, and then the
# summary.
# A shell runs it, as the farewell line's own test does.
e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "clear; $build/doxview --framed notes.txt 2>summary.txt; echo STATUS=\$?" Enter
e2e_wait_for "T H E   T E X T   R E A D E R"
expect_row 15 "       │                           notes.txt                            │" "the name on the menu"
e2e_keys Enter
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
# ã and € choose code page 858, which holds both; the quotes and the dash
# are still folded.
expect_row 4 '"Notes" - São Paulo €5' "first line"
expect_row 5 "A paragraph written on one line, as word processors save it, that goes on past" "wrapped line"
expect_row 6 "the right edge." "wrapped line's rest"
expect_row 7 "line 3" "the line after"
e2e_keys Escape
e2e_wait_for "You have been reading" 5
e2e_keys x
e2e_wait_for "STATUS=" 10
grep -q "STATUS=0" <<<"$(e2e_screen)" || e2e_fail "exit status is not 0"
grep -q "^doxview closed notes.txt. Happy reading!$" <<<"$(e2e_screen | sed 's/ *$//')" ||
    e2e_fail "no farewell line of the file's own"
expected="doxview: notes.txt: shown in code page 858, 3 characters replaced by their plain forms, 1 line wrapped
notes.txt:1:1: character U+201C (“) written as \"
notes.txt:1:7: character U+201D (”) written as \"
notes.txt:1:9: character U+2014 (—) written as -"
[ "$(cat "$E2E_WORK/summary.txt")" = "$expected" ] ||
    e2e_fail "the summary is '$(cat "$E2E_WORK/summary.txt")'"

# FILE and +N: the viewer from line 30 of the file (the wrapped line made
# two rows, which +N does not count), and Esc ends it all, leaving nothing
# of the program on the terminal.
# A shell runs it, so that what the program leaves behind can be seen.
e2e_next_server
e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "clear; $build/doxview +30 notes.txt; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
expect_row 4 "line 30" "+30"
e2e_keys Up
e2e_wait_until e2e_idle
expect_row 4 "line 29" "+30 then Up"
e2e_keys Escape
e2e_wait_for "STATUS=" 10
# The summary (two rows, then three places) and the status, nothing else.
[ "$(row 3)" = "notes.txt:1:1: character U+201C (“) written as \"" ] &&
    [ "$(row 6)" = "STATUS=0" ] || e2e_fail "doxview FILE: not the summary and the status alone"
if e2e_screen | grep -qF -e "Thanks for choosing" -e "C R E W" -e "line 29" -e "% Read"; then
    e2e_fail "doxview FILE left the program's screens behind"
fi

# A DOS-era file in code page 437, and +N past the end: the last page.
printf '\xc9\xcd\xcd\xbb caf\x82\r\n\xc8\xcd\xcd\xbc\r\n' >"$E2E_WORK/dos.nfo"
e2e_next_server
e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$build/doxview --view +99 dos.nfo; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
expect_row 4 "╔══╗ café" "code page 437 file"
expect_row 5 "╚══╝" "code page 437 file"
e2e_keys Escape
e2e_wait_for "STATUS=0" 10

# Standard input is read as it comes; the keys come from the terminal, and
# End reads it to its end.
e2e_next_server
e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "seq 1 40000 | $build/doxview --view -; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
expect_row 4 "1" "standard input"
e2e_keys PageDown
e2e_wait_until e2e_idle
expect_row 4 "23" "standard input after PgDn"
# Past 32,767 lines.
e2e_keys End
e2e_wait_until e2e_idle
expect_row 25 "40000" "standard input after End"
e2e_keys Escape
e2e_wait_for "STATUS=0" 10

# A file cut short while the reader shows it changes nothing: a file this
# short was read whole with its first block.
cp "$E2E_WORK/notes.txt" "$E2E_WORK/shrinking.txt"
e2e_keys "clear; $build/doxview --view shrinking.txt 2>/dev/null; echo STATUS=\$?" Enter
e2e_wait_for "% Read"
: >"$E2E_WORK/shrinking.txt"
e2e_keys End
e2e_wait_until e2e_idle
expect_row 25 "line 100" "End after the file was emptied"
e2e_keys F1
e2e_wait_for "Enter text string to search for:"
e2e_keys "line 7" Enter Enter
e2e_wait_for "[ SEARCH MODE ]"
e2e_keys Escape
e2e_wait_until e2e_idle
e2e_keys Escape
e2e_wait_for "STATUS=0" 10

# A FIFO waits for its writer and is read to its end; Ctrl-C ends a wait
# for standard input that never ends, before the terminal was taken.
mkfifo "$E2E_WORK/fifo"
e2e_keys "clear; $build/doxview --view fifo; echo STATUS=\$?" Enter
e2e_wait_until e2e_runs "doxview --view fifo"
printf 'written late\n' >"$E2E_WORK/fifo"
e2e_wait_for "% Read"
e2e_wait_until e2e_idle
expect_row 4 "written late" "FIFO"
e2e_keys Escape
e2e_wait_for "STATUS=0" 10
e2e_keys "clear; sleep 60 | $build/doxview --view -" Enter
e2e_wait_until reader_waits
e2e_keys C-c
e2e_wait_until e2e_runs_no "doxview --view -"
e2e_keys "echo STATUS=\$?" Enter
e2e_wait_for "STATUS=130" 10
if e2e_screen | grep -qF "% Read"; then
    e2e_fail "the reader took the terminal while it waited for standard input"
fi
echo "text file: ok"
