# Shared helpers for the tests of the installed shape. Source this file with
# the test's arguments: BUILD_DIR SOURCE_DIR VERSION.
set -u
build="$1"
source_dir="$2"
version="$3"
failures=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Records a fault and goes on, so that one run lists every fault.
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Ends the test as a ctest skip when a tool it needs is not installed.
need() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh test)"
            exit 77
        fi
    done
}

finish() {
    [ "$failures" -eq 0 ] && echo "PASS" && exit 0
    exit 1
}

# The programs with their manual pages and completions, as installed under a
# prefix; doxshot is left out of a build without the pixel face.
programs="doxview doxpack doxcrunch"
[ -x "$build/doxshot" ] && programs="$programs doxshot"
installed_files() {
    local prefix="$1" program
    for program in $programs; do
        echo "$prefix/bin/$program"
        echo "$prefix/share/man/man1/$program.1.gz"
        echo "$prefix/share/bash-completion/completions/$program"
    done
    echo "$prefix/share/doc/doxview/README.md"
    echo "$prefix/share/doc/doxview/benchmarks.md"
}

# Fails unless every program under ROOT/bin is stripped of its symbols and
# of the compilers' notes.
check_stripped() {
    local root="$1" program
    for program in $programs; do
        if readelf -S "$root/bin/$program" | grep -qE '\.symtab|\.debug_|\.comment'; then
            fail "$root/bin/$program is not stripped"
        fi
    done
}
