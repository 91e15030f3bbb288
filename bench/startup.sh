#!/usr/bin/env bash
# Start-up: time from the process's start to its first painted frame, against a bare Qt Widgets
# window built in the same tree (bench/bare_window), run alternately with it in paired rounds.
# bench/start_clock reads the monotonic clock just before it starts the program; each program
# reads the same clock once its first frame has been painted and flushed:
#   startup_ms                     Kel to its first scene's first frame, less the launch hold
#   launch_screen_ms               Kel to its launch screen's first frame
#   bare_window_startup_ms         the bare window to its first frame
#   startup_over_bare_ratio        median of the rounds' ratios (also _min and _max)
#   launch_screen_over_bare_ratio  the same for the launch screen
# Every figure in ms is the median of the rounds.
#   KEL_BUILD       the build tree (scripts/bench sets it)
#   KEL_BENCH_RUNS  rounds (default 15)
set -euo pipefail
runs=${KEL_BENCH_RUNS:-15}
hold_ns=3000000000

source "$(dirname "$0")/home.bash"

stamp=("$build/bench/start_clock")
export QT_LOGGING_RULES="kel.startup.debug=true"

# "LAUNCH_NS SCENE_NS" of one Kel run, from its start: the launch screen's first frame, and the
# first scene's, less the hold.
kel_round() {
    local start frames
    start=$(run "${stamp[@]}" "$build/kel" --quit-after-first-frame | head -n 1)
    frames=$(sed -n 's/^kel.startup: launch screen painted at \([0-9]*\) ns, first scene at \([0-9]*\) ns$/\1 \2/p' \
        "$home/stderr")
    [ -n "$frames" ] || { echo "kel printed no first frames" >&2; cat "$home/stderr" >&2; return 1; }
    read -r launch scene <<<"$frames"
    echo "$((launch - start)) $((scene - start - hold_ns))"
}

# Nanoseconds from the bare window's start to its first frame.
bare_round() {
    local lines
    mapfile -t lines < <(run "${stamp[@]}" "$build/bench/bare_window")
    echo "$((lines[1] - lines[0]))"
}

kel_round >/dev/null # warm the page cache
bare_round >/dev/null
rounds=$home/rounds
for ((i = 0; i < runs; i++)); do
    read -r launch scene < <(kel_round)
    bare=$(bare_round)
    echo "$launch $scene $bare" >>"$rounds"
done

# column N: the rounds' Nth figure, one a line.
column() { awk -v n="$1" '{ print $n }' "$rounds"; }
ratios() { awk -v n="$1" '{ printf "%.4f\n", $n / $3 }' "$rounds"; }
scene_ms=$(column 2 | median)
launch_ms=$(column 1 | median)
bare_ms=$(column 3 | median)
awk -v s="$scene_ms" -v l="$launch_ms" -v b="$bare_ms" \
    -v sr="$(ratios 2 | median)" -v smin="$(ratios 2 | sort -n | head -n 1)" \
    -v smax="$(ratios 2 | sort -n | tail -n 1)" -v lr="$(ratios 1 | median)" \
    -v lmin="$(ratios 1 | sort -n | head -n 1)" -v lmax="$(ratios 1 | sort -n | tail -n 1)" 'BEGIN {
    printf "startup_over_bare_ratio %.2f x\n", sr
    printf "startup_over_bare_ratio_min %.2f x\n", smin
    printf "startup_over_bare_ratio_max %.2f x\n", smax
    printf "launch_screen_over_bare_ratio %.2f x\n", lr
    printf "launch_screen_over_bare_ratio_min %.2f x\n", lmin
    printf "launch_screen_over_bare_ratio_max %.2f x\n", lmax
    printf "startup_ms %.1f ms\n", s / 1e6
    printf "launch_screen_ms %.1f ms\n", l / 1e6
    printf "bare_window_startup_ms %.1f ms\n", b / 1e6
}'
