#!/usr/bin/env bash
# Start-up: time from process start to the first painted frame of the first scene
# (kel --quit-after-first-frame, less its three-second launch hold), against a bare Qt Widgets
# window built in the same tree and run alternately with it. Prints the median of each.
#   KEL_BUILD       the build tree (scripts/bench sets it)
#   KEL_BENCH_RUNS  runs of each program (default 9)
set -euo pipefail
runs=${KEL_BENCH_RUNS:-9}
hold_us=3000000

source "$(dirname "$0")/home.bash"

# Wall-clock microseconds of one run; a failing run fails the benchmark.
run_us() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>"$home/stderr" || { cat "$home/stderr" >&2; return 1; }
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

kel=("$build/kel" --quit-after-first-frame)
bare=("$build/bench/bare_window")
run_us "${kel[@]}" >/dev/null # warm the page cache
run_us "${bare[@]}" >/dev/null
kel_times=() bare_times=()
for ((i = 0; i < runs; i++)); do
    kel_times+=("$(($(run_us "${kel[@]}") - hold_us))")
    bare_times+=("$(run_us "${bare[@]}")")
done
kel_us=$(printf '%s\n' "${kel_times[@]}" | median)
bare_us=$(printf '%s\n' "${bare_times[@]}" | median)
awk -v k="$kel_us" -v b="$bare_us" 'BEGIN {
    printf "startup_over_bare_ratio %.2f x\n", k / b
    printf "startup_ms %.1f ms\n", k / 1000
    printf "bare_window_startup_ms %.1f ms\n", b / 1000
}'
