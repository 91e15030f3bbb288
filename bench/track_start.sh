#!/usr/bin/env bash
# Track start: time from the press of the music screen's Otter Parade button to its audio player's
# report that playback has started (bench/track_start), check of the file included, against a bare
# Qt Multimedia player opening and playing the same file (bench/bare_audio_player), run
# alternately in the same tree. Prints the medians and their ratio.
#   KEL_BUILD       the build tree (scripts/bench sets it)
#   KEL_BENCH_RUNS  runs of each program (default 9)
set -euo pipefail
runs=${KEL_BENCH_RUNS:-9}

source "$(dirname "$0")/home.bash"

# The sample "Audio" pack built with the tree: the first run installs it in the cache, after which
# each fetch finds it installed and ends at once, as on a child's second visit.
export KEL_CONTENT_URL=$build/Resources/packs

track=("$build/bench/track_start" "$build/Resources")

# Warms the page cache and the media plug-ins, and tells which file the screen plays.
read -r _ song < <(run "${track[@]}")
bare=("$build/bench/bare_audio_player" "$song")
run "${bare[@]}" >/dev/null
tracks=() bare_times=()
for ((i = 0; i < runs; i++)); do
    read -r time _ < <(run "${track[@]}")
    tracks+=("$time")
    bare_times+=("$(run "${bare[@]}")")
done
track_ms=$(printf '%s\n' "${tracks[@]}" | median)
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median)
awk -v t="$track_ms" -v b="$bare_ms" 'BEGIN {
    printf "track_start_ms %.1f ms\n", t
    printf "bare_audio_start_ms %.1f ms\n", b
    printf "track_start_over_bare_ratio %.2f x\n", t / b
}'
