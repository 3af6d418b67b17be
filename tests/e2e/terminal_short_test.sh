#!/bin/bash
# An 80x24 terminal shows every screen of the program: 24 of the 25 rows,
# leaving out row 1 where it is blank or the screen has something below
# (the menu, the viewer, the search dialog and search mode, and the boxes
# over them) and row 25 where only that one is blank (the closing screen,
# the export's messages). Each screen is what doxshot draws after the same
# keys, less the row left out; the wheel and the pointer still move one
# line for each report. The farewell line is left on the normal screen.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
[ -x "$build/doxshot" ] || { echo "doxshot is not built: skipped"; exit 77; }
document="$source_dir/data/walkthrough.txt"
export LC_ALL=C.UTF-8

# The pane against doxshot's screen after the same keys, without row 1.
expect_screen() { e2e_wait_rows "$(e2e_shot_rows "$build" "$1" 2 25)"; }
# The 22 document lines from line $1 (from 0), as the pane's rows 3-24.
expect_page() {
    e2e_wait_until -t 2 -m "rows 3-24 are not the 22 lines from line $1 ($2)" page_is "$1"
}
page_is() {
    [ "$(e2e_screen | sed -n '3,24p' | sed -E 's/ +$//')" = \
        "$(sed -n "$(($1 + 1)),$(($1 + 22))p" "$document" | sed -E 's/ +$//')" ]
}
# SGR mouse reports at terminal cells: the wheel, and motion with no button.
# Row 12 of the terminal is row 13 of the screen here; the viewer counts
# only the change from one report to the next.
wheel_down() { e2e_keys -l $'\e[<65;40;12M'; }
motion_to() { e2e_keys -l $'\e[<35;40;'"$1"'M'; }

# CUPS is asked at a server that is not there, so the printer is not ready.
e2e_start "$build" 80 24 "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "CUPS_SERVER=$E2E_ROOT/no-cups $build/doxview; echo STATUS=\$?" Enter
e2e_wait_menu 10
expect_screen ""
e2e_keys Down
expect_screen "Down"
e2e_keys Up Enter
expect_screen "Enter"
expect_page 0 "the first page"
e2e_keys Down
expect_screen "Enter Down"
expect_page 1 "Down"
wheel_down
expect_page 2 "one wheel notch"
# Each report of motion is one line, however far the pointer went.
motion_to 12
motion_to 14
expect_page 3 "the pointer two rows down"
motion_to 13
expect_page 2 "the pointer a row up"
e2e_keys PgDn
expect_screen "Enter Down*2 PgDn"

e2e_keys F1
expect_screen "Enter Down*2 PgDn F1"
e2e_keys moon Enter
expect_screen "Enter Down*2 PgDn F1 text:moon Enter"
e2e_keys Enter
e2e_wait_for "[ SEARCH MODE ]"
expect_screen "Enter Down*2 PgDn F1 text:moon Enter Enter"
# Space goes on to the last match and then the message box.
# After each Space the viewer waits for the next key, or shows the box for
# its time.
idle_or_box() { e2e_shows "End of Search!" || e2e_idle; }
for ((i = 0; i < 60; i++)); do
    e2e_screen | grep -qF "End of Search!" && break
    e2e_keys Space
    e2e_wait_until idle_or_box
done
e2e_wait_for "End of Search!"
e2e_wait_for "Search F1"
e2e_keys F2
e2e_wait_for "Printer not ready!"
e2e_wait_for "Search F1"
e2e_keys Escape
e2e_wait_rows "$(e2e_shot_rows "$build" "Enter Esc" 1 24)"
e2e_keys x
e2e_wait_for "STATUS=0"
screen="$(e2e_screen)"
grep -q "^Thanks for choosing VEK/Moonbrake!" <<<"$screen" || e2e_fail "no farewell line at column 1"

# The export: its messages keep the rows below them.
e2e_next_server
e2e_start "$build" 80 24 "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$build/doxview; echo STATUS=\$?" Enter
e2e_wait_menu 10
e2e_keys Down Enter
e2e_wait_for "Creating ASCII DoX... All Done!" 10
e2e_wait_for "ASCII.DOX Created in current directory."
e2e_wait_for "[ Press any key to continue ]"
e2e_wait_rows "$(e2e_shot_rows "$build" "Down Enter" 1 24)"
[ -s "$E2E_WORK/ASCII.DOX" ] || e2e_fail "no ASCII.DOX"
e2e_keys x
e2e_wait_rows "$(e2e_shot_rows "$build" "Enter Esc" 1 24)"
e2e_keys x
e2e_wait_for "STATUS=0"
echo "terminal short: ok"
