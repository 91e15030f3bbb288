#!/usr/bin/env bash
# Chapter playback against a bare QMediaPlayer + QVideoWidget player (bench/bare_video_widget) in a
# window of the same size, on the same files, run alternately in the same tree:
#   playback_cpu_over_bare_ratio       CPU s per playback s at 1080p, Kel's player screen / bare
#   playback_cpu_over_bare_ratio_720p  the same at 720p
#   playback_rss_over_bare_ratio       peak resident memory while playing 1080p, Kel / bare
#   chapter_play_failures              launches of the story screen whose chapter did not start,
#                                      out of PLAYBACK_LAUNCHES (50); a start that needed its one
#                                      retry is counted in chapter_start_retries
# plus the figures behind the ratios. The test videos (30 fps, a moving test pattern, AAC sound)
# are made here by ffmpeg. Both players decode the sound: with no sound server, GStreamer's
# automatic audio sink falls back to a null sink that keeps time.
# Runs under its own Xvfb (1280×800) when no display is set.
#   KEL_BUILD          the build tree (scripts/bench sets it)
#   PLAYBACK_RUNS      runs of each player and size (default 3; medians)
#   PLAYBACK_SECONDS   seconds of playback measured in each run (default 6, after 2 of warm-up)
#   PLAYBACK_LAUNCHES  launches for chapter_play_failures (default 50)
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$@"
fi
runs=${PLAYBACK_RUNS:-3}
seconds=${PLAYBACK_SECONDS:-6}
launches=${PLAYBACK_LAUNCHES:-50}
warmup=2

source "$(dirname "$0")/home.bash"
unset QT_QPA_PLATFORM # on the display, as a window on a family's desktop

# No "Video" pack is published: the fetch ends at once and Chapter 1 is pressed after it.
mkdir -p "$home/content"
export KEL_CONTENT_URL=$home/content

# make_chapter SIZE: a main bundle of the build's scenes whose chapter 1 is a video of that size.
make_chapter() {
    local bundle=$home/bundle-$1
    mkdir -p "$bundle"
    cp "$build/Resources/Info.json" "$bundle/"
    ln -s "$build/Resources/storyboards" "$bundle/storyboards"
    ln -s "$build/Resources/images" "$bundle/images"
    ffmpeg -loglevel error -nostdin -y \
        -f lavfi -i "testsrc2=size=$1:rate=30:duration=$((warmup + seconds + 3))" \
        -f lavfi -i "sine=frequency=440:duration=$((warmup + seconds + 3))" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest \
        "$bundle/KelChapter1.mp4"
    echo "$bundle"
}
hd=$(make_chapter 1920x1080)
sd=$(make_chapter 1280x720)

column() {
    awk -v c="$1" '{ print $c }' | median
}

kel_hd=() bare_hd=() kel_sd=() bare_sd=()
for ((i = 0; i < runs; i++)); do
    bare_hd+=("$(run "$build/bench/bare_video_widget" "$hd/KelChapter1.mp4" $warmup "$seconds")")
    kel_hd+=("$(run "$build/bench/chapter_playback" "$hd" $warmup "$seconds")")
    bare_sd+=("$(run "$build/bench/bare_video_widget" "$sd/KelChapter1.mp4" $warmup "$seconds")")
    kel_sd+=("$(run "$build/bench/chapter_playback" "$sd" $warmup "$seconds")")
done

# Launches in a row, each pressing Chapter 1 and waiting for it to play for half a second.
failures=0 retries=0
for ((i = 0; i < launches; i++)); do
    "$build/bench/chapter_playback" "$sd" 0.5 0 >/dev/null 2>"$home/stderr" || failures=$((failures + 1))
    if grep -q "opening it once more" "$home/stderr"; then retries=$((retries + 1)); fi
done

kel_hd_cpu=$(printf '%s\n' "${kel_hd[@]}" | column 1)
bare_hd_cpu=$(printf '%s\n' "${bare_hd[@]}" | column 1)
kel_sd_cpu=$(printf '%s\n' "${kel_sd[@]}" | column 1)
bare_sd_cpu=$(printf '%s\n' "${bare_sd[@]}" | column 1)
kel_hd_rss=$(printf '%s\n' "${kel_hd[@]}" | column 2)
bare_hd_rss=$(printf '%s\n' "${bare_hd[@]}" | column 2)
kel_hd_frames=$(printf '%s\n' "${kel_hd[@]}" | column 3)
awk -v kc="$kel_hd_cpu" -v bc="$bare_hd_cpu" -v ks="$kel_sd_cpu" -v bs="$bare_sd_cpu" \
    -v kr="$kel_hd_rss" -v br="$bare_hd_rss" -v kf="$kel_hd_frames" -v s="$seconds" \
    -v f="$failures" -v r="$retries" -v n="$launches" 'BEGIN {
    printf "playback_cpu_over_bare_ratio %.2f x\n", kc / bc
    printf "playback_cpu_over_bare_ratio_720p %.2f x\n", ks / bs
    printf "playback_rss_over_bare_ratio %.2f x\n", kr / br
    printf "chapter_play_failures %d of %d\n", f, n
    printf "chapter_start_retries %d of %d\n", r, n
    printf "playback_cpu_s_per_s_1080p %.3f s/s\n", kc
    printf "bare_player_cpu_s_per_s_1080p %.3f s/s\n", bc
    printf "playback_cpu_s_per_s_720p %.3f s/s\n", ks
    printf "bare_player_cpu_s_per_s_720p %.3f s/s\n", bs
    printf "playback_peak_rss_mib_1080p %.1f MiB\n", kr
    printf "bare_player_peak_rss_mib_1080p %.1f MiB\n", br
    printf "playback_frames_painted_per_s_1080p %.1f fps\n", kf / s
}'
