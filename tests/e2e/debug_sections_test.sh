#!/bin/bash
# The build keeps doxview's debugging information in doxview.debug beside
# it, so the program and every reader made from it is about the size of
# the installed, stripped program, while gdb still finds the symbols; doxpack
# leaves out the debugging sections of a program that still has them
# (unless --keep-debug), and the extended document survives either way.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
for tool in readelf objcopy strip; do
    command -v "$tool" >/dev/null || { echo "$tool not found: skipped"; exit 77; }
done
if ! readelf -SW "$build/doxview" | grep -q gnu_debuglink; then
    echo "this build keeps its debugging information in the program: skipped"
    exit 77
fi
cd "$E2E_WORK" || exit 1
sections() { readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p'; }

[ -f "$build/doxview.debug" ] || e2e_fail "no doxview.debug beside the program"
sections "$build/doxview" | grep -q '^\.debug_' && e2e_fail "the program still has debugging sections"
sections "$build/doxview" | grep -qx '\.symtab' || e2e_fail "the program lost its symbol table"
if command -v gdb >/dev/null; then
    gdb -batch -ex 'info line app::run_program' "$build/doxview" 2>&1 | grep -q 'main_sequence.cpp' ||
        e2e_fail "gdb does not find the program's lines through doxview.debug"
fi

# A reader is at most 1.25 times the stripped program, and the stock text
# packed back is the program byte for byte.
strip -o stripped "$build/doxview"
"$build/doxpack" --into "$build/doxview" "$source_dir/docs/example/almanac.txt" -o almanac ||
    e2e_fail "cannot pack the almanac"
[ "$(stat -c %s almanac)" -le $(($(stat -c %s stripped) * 5 / 4)) ] ||
    e2e_fail "the reader is $(stat -c %s almanac) bytes, the stripped program $(stat -c %s stripped)"
"$build/doxpack" --into "$build/doxview" "$source_dir/data/walkthrough.txt" -o stock-again &&
    cmp stock-again "$build/doxview" || e2e_fail "the stock text packed back is not the program"

# A program with debugging sections, as a build without the split makes it.
head -c 200000 /dev/urandom >dwarf
objcopy --add-section .debug_info=dwarf --set-section-flags .debug_info=readonly,debug \
    --add-section .debug_line=dwarf --set-section-flags .debug_line=readonly,debug \
    "$build/doxview" with-debug || e2e_fail "objcopy cannot add the sections"
python3 -c 'print("\n".join("Line %d of a long text" % i for i in range(40000)))' >long.txt
for keep in "" --keep-debug; do
    for text in "$source_dir/docs/example/almanac.txt" long.txt; do
        # shellcheck disable=SC2086 # no option is no argument
        "$build/doxpack" --into with-debug $keep "$text" -o reader ||
            e2e_fail "doxpack $keep failed on $text"
        debug="$(sections reader | grep -c '^\.debug_')"
        if [ -n "$keep" ]; then
            [ "$debug" = 2 ] || e2e_fail "--keep-debug left out debugging sections"
        else
            [ "$debug" = 0 ] || e2e_fail "the reader kept its debugging sections"
        fi
        sections reader | grep -qx '\.symtab' || e2e_fail "the reader lost its symbol table"
        ./reader --version >/dev/null || e2e_fail "the reader made with '$keep' does not run"
        "$build/doxpack" --extract reader -o back.txt && cmp back.txt "$text" ||
            e2e_fail "the document of $text did not survive $keep"
    done
done
echo "debug sections: ok"
