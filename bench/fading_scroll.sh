#!/usr/bin/env bash
# The fading scroll view: a conservation page scrolled frame by frame in a view of 2732×2048
# pixels, with the fade and without it, alternately in the same process (bench/fading_scroll):
#   fade_over_plain_ratio   the faded frame's time over the plain one's, median of the rounds
#                           (goal <= 1.10)
#   fade_frame_ms           the faded frame's median time
#   plain_frame_ms          the plain frame's median time, for reference
#   KEL_BUILD               the build tree (scripts/bench sets it)
#   KEL_BENCH_ROUNDS        rounds of 60 frames of each (default 21)
set -euo pipefail
rounds=${KEL_BENCH_ROUNDS:-21}

source "$(dirname "$0")/home.bash"

unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS # pixels are points

"$build/bench/fading_scroll" "$build/Resources" "$rounds" 2>"$home/stderr" >"$home/out" ||
    { cat "$home/stderr" >&2; exit 1; }
read -r ratio fade plain <"$home/out"
awk -v r="$ratio" -v f="$fade" -v p="$plain" 'BEGIN {
    printf "fade_over_plain_ratio %.2f x\n", r
    printf "fade_frame_ms %.2f ms\n", f
    printf "plain_frame_ms %.2f ms\n", p
}'
