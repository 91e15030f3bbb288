#!/usr/bin/env bash
# Chapter start: time from the press of the story screen's Chapter 1 button to the chapter's first
# painted video frame (bench/chapter_first_frame), against a bare Qt Multimedia player opening the
# same file (bench/bare_player), run alternately in the same tree. Prints the medians.
#
# The player screen is presented animated (about 250 ms) and shows the chapter's first frame as it
# slides in; playback starts once that transition has finished (chapter_press_to_playback_ms). The
# "without_transition" figures come from runs that bring the presentation to its end as soon as
# the press has been handled: what the press costs apart from the transition.
#   KEL_BUILD       the build tree (scripts/bench sets it)
#   KEL_BENCH_RUNS  runs of each program (default 9)
set -euo pipefail
runs=${KEL_BENCH_RUNS:-9}

source "$(dirname "$0")/home.bash"

# No "Video" pack is published: the fetch ends at once and the press waits for that end.
mkdir -p "$home/content"
export KEL_CONTENT_URL=$home/content

# A main bundle of the build's scenes with a chapter 1 of a real chapter's shape.
bundle=$home/bundle
mkdir -p "$bundle"
cp "$build/Resources/Info.json" "$bundle/"
ln -s "$build/Resources/storyboards" "$bundle/storyboards"
ln -s "$build/Resources/images" "$bundle/images"
video=$bundle/KelChapter1.mp4
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=10 \
    -f lavfi -i sine=frequency=440:duration=10 -c:v libx264 -pix_fmt yuv420p -c:a aac \
    -shortest "$video"

chapter=("$build/bench/chapter_first_frame" "$bundle")
chapter_now=("$build/bench/chapter_first_frame" "$bundle" --skip-transition)
bare=("$build/bench/bare_player" "$video")

run "${chapter[@]}" >/dev/null # warm the page cache and the media plug-ins
run "${chapter_now[@]}" >/dev/null
run "${bare[@]}" >/dev/null
frames=() playbacks=() frames_now=() bare_times=()
for ((i = 0; i < runs; i++)); do
    read -r frame playback < <(run "${chapter[@]}")
    frames+=("$frame") playbacks+=("$playback")
    read -r frame playback < <(run "${chapter_now[@]}")
    frames_now+=("$frame")
    bare_times+=("$(run "${bare[@]}")")
done
frame_ms=$(printf '%s\n' "${frames[@]}" | median)
playback_ms=$(printf '%s\n' "${playbacks[@]}" | median)
now_ms=$(printf '%s\n' "${frames_now[@]}" | median)
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median)
awk -v f="$frame_ms" -v p="$playback_ms" -v n="$now_ms" -v b="$bare_ms" 'BEGIN {
    printf "chapter_first_frame_ms %.1f ms\n", f
    printf "chapter_first_frame_over_bare_ratio %.2f x\n", f / b
    printf "chapter_press_to_playback_ms %.1f ms\n", p
    printf "chapter_first_frame_without_transition_ms %.1f ms\n", n
    printf "chapter_first_frame_without_transition_over_bare_ratio %.2f x\n", n / b
    printf "bare_player_first_frame_ms %.1f ms\n", b
}'
