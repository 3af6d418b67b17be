#!/bin/sh
# Runs every libFuzzer target of a build for SECONDS each, from its seed
# corpus in fuzz/corpus/NAME when there is one, and prints how many inputs
# each one ran. New inputs go to a scratch folder, so the seeds stay as
# committed. The targets run side by side, at most JOBS at once (default:
# the number of processors); each still gets its SECONDS of wall time. Any
# crash stops the run with the fuzzer's status, once the targets running
# beside it are done, and shows the fuzzer's output.
#   scripts/fuzz.sh BUILD SECONDS [JOBS]
set -eu
build="$1"
seconds="$2"
jobs="${3:-$(nproc 2>/dev/null || echo 1)}"
cd "$(dirname "$0")/.."
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One target in the background: its output in NAME.log, its status in
# NAME.status once it has ended.
start() {
    name="$1"
    fuzzer="$2"
    mkdir "$scratch/$name"
    seeds=""
    [ -d "fuzz/corpus/$name" ] && seeds="fuzz/corpus/$name"
    (
        status=0
        # shellcheck disable=SC2086 # no seeds is no argument
        "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$scratch/$name" $seeds \
            >"$scratch/$name.log" 2>&1 || status=$?
        echo "$status" >"$scratch/$name.status"
    ) &
}

# Waits for the targets started, then reports each in the order started;
# the first that failed ends the run.
finish() {
    wait
    for name in $running; do
        status="$(cat "$scratch/$name.status")"
        if [ "$status" -ne 0 ]; then
            cat "$scratch/$name.log"
            exit "$status"
        fi
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")"
        echo "fuzz_$name: $runs inputs in $seconds s"
    done
    running=""
    count=0
}

# Every target runs for the same time, so starting them in groups of JOBS
# keeps as many processors busy as a queue would.
running=""
count=0
for fuzzer in "$build"/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name="${fuzzer##*/fuzz_}"
    start "$name" "$fuzzer"
    running="$running $name"
    count=$((count + 1))
    [ "$count" -lt "$jobs" ] || finish
done
finish
