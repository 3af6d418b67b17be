#!/bin/sh
# Runs every libFuzzer target of a build for SECONDS each, from its seed
# corpus in fuzz/corpus/NAME when there is one, and prints how many inputs
# each one ran. New inputs go to a scratch folder, so the seeds stay as
# committed. Any crash stops the run with the fuzzer's status.
#   scripts/fuzz.sh BUILD SECONDS
set -eu
build="$1"
seconds="$2"
cd "$(dirname "$0")/.."
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for fuzzer in "$build"/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name="${fuzzer##*/fuzz_}"
    mkdir "$scratch/$name"
    seeds=""
    [ -d "fuzz/corpus/$name" ] && seeds="fuzz/corpus/$name"
    # shellcheck disable=SC2086 # no seeds is no argument
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$scratch/$name" $seeds \
        >"$scratch/$name.log" 2>&1 || {
        cat "$scratch/$name.log"
        exit 1
    }
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
    echo "fuzz_$name: $runs inputs in $seconds s"
done
