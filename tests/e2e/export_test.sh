#!/bin/bash
# The menu's second choice writes ASCII.DOX in the current directory: the
# built-in walkthrough in code page 437 with CR LF line ends. The messages
# show, a key leads to the closing screen, another to the farewell line.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"

# Runs COMMAND from a shell in the pane, so that the farewell line and the
# exit status stay on its screen after the program ends, and takes the
# menu's second choice.
export_with() {
    e2e_start "$build" "bash --norc --noprofile"
    e2e_wait_until e2e_shell_ready
    e2e_keys "$1; echo STATUS=\$?" Enter
    e2e_wait_for "Create ASCII DoX" 10
    e2e_wait_until e2e_idle
    e2e_keys Down
    e2e_wait_until e2e_idle
    e2e_keys Enter
    e2e_wait_for "Creating ASCII DoX... All Done!" 10
}

export_with "$build/doxview"
e2e_wait_for "ASCII.DOX Created in current directory."
e2e_wait_for "[ Press any key to continue ]"
screen="$(e2e_screen)"
# Rows 1, 2 and 4 of a cleared screen, nothing else on it.
expected=$'Creating ASCII DoX... All Done!\nASCII.DOX Created in current directory.\n\n[ Press any key to continue ]'
[ "$(sed -e 's/ *$//' <<<"$screen" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')" = "$expected" ] ||
    e2e_fail "the screen holds more than the four messages"

# The file is complete before the first message that says so.
python3 - "$source_dir/data/walkthrough.txt" "$E2E_WORK/ASCII.DOX" <<'PYTHON' ||
import sys
text = open(sys.argv[1], encoding="utf-8").read()
lines = text[:-1].split("\n") if text.endswith("\n") else text.split("\n")
expected = b"".join(line.encode("cp437") + b"\r\n" for line in lines)
actual = open(sys.argv[2], "rb").read()
if actual != expected:
    sys.exit(f"ASCII.DOX differs: {len(actual)} bytes, {len(expected)} expected")
PYTHON
    e2e_fail "ASCII.DOX is not the walkthrough in code page 437 with CR LF"

e2e_keys Space
# The closing screen replaces the messages and waits for its own key.
e2e_wait_until -m "no closing screen" e2e_hides "[ Press any key to continue ]"
e2e_wait_until e2e_idle
e2e_keys Space
e2e_wait_for "STATUS=" 10
screen="$(e2e_screen)"
grep -q "^Thanks for choosing VEK/Moonbrake!" <<<"$screen" || e2e_fail "farewell line missing"
grep -q "STATUS=0" <<<"$screen" || e2e_fail "exit status is not 0"
ls -A "$E2E_WORK" | grep -v '^ASCII.DOX$' && e2e_fail "files left beside ASCII.DOX"

# A user who may not add files to the directory, but may write the ASCII.DOX
# in it: the export writes the file in place and succeeds. Root is made
# somebody else for this (the directory would not stop root).
expected="$E2E_WORK/ASCII.DOX"
place="$E2E_WORK/nobody"
mkdir "$place"
chmod 755 "$E2E_WORK" "$place"
cp "$build/doxview" "$place/doxview"
mkdir "$place/locked"
printf 'the previous export\r\n' >"$place/locked/ASCII.DOX"
chmod 666 "$place/locked/ASCII.DOX"
chmod 555 "$place/locked"
as_user=""
if [ "$(id -u)" = 0 ]; then
    as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
e2e_next_server
export_with "cd $place/locked && $as_user $place/doxview"
e2e_keys Space
e2e_wait_until -m "no closing screen" e2e_hides "[ Press any key to continue ]"
e2e_wait_until e2e_idle
e2e_keys Space
e2e_wait_for "STATUS=" 10
grep -q "STATUS=0" <<<"$(e2e_screen)" || e2e_fail "the export in a read-only directory did not end with 0"
cmp "$place/locked/ASCII.DOX" "$expected" || e2e_fail "the file in the read-only directory is not the export"
[ "$(ls -A "$place/locked")" = ASCII.DOX ] || e2e_fail "files left in the read-only directory"
echo "export: ok"
