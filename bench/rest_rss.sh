#!/usr/bin/env bash
# At rest: Kel on its story screen once the "Video" fetch has ended (the sample packs built with
# the tree, fetched into an empty cache) and the screen is up (the fetch may end during the
# launch hold, which is not rest: its end brings the screen), against the bare Qt Widgets window
# (bench/bare_window --stay-open) once it has painted, run alternately. Once a program has settled (no thread woke
# for a second, or ten seconds have passed), its resident memory is read, then its wake-ups (the
# context switches of all its threads) are counted for ten seconds.
#   rest_rss_over_bare_ratio      median of the rounds' ratios (also _min and _max)
#   rest_rss_mib                  Kel's resident memory, median of the rounds
#   bare_window_rest_rss_mib      the bare window's
#   rest_wakeups_10s              Kel's wake-ups in ten seconds, the most of any round (goal 0)
#   bare_window_rest_wakeups_10s  the bare window's
#   KEL_BUILD           the build tree (scripts/bench sets it)
#   KEL_REST_RUNS       rounds (default 3)
set -euo pipefail
runs=${KEL_REST_RUNS:-3}

source "$(dirname "$0")/home.bash"
export KEL_CONTENT_URL=$build/Resources/packs

pid=
stop_program() {
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=
}
trap 'stop_program; rm -rf "$home" "$XDG_RUNTIME_DIR"' EXIT

# The context switches of all the process's threads so far.
switches() {
    cat /proc/"$pid"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# Waits until no thread of the process has woken for a second (at most ten seconds).
settle() {
    local before after i
    for ((i = 0; i < 10; i++)); do
        before=$(switches)
        sleep 1
        after=$(switches)
        [ "$before" -eq "$after" ] && return 0
    done
}

# Waits, at most a minute, for a condition (a command) to hold while the program runs.
wait_for() {
    local i
    for ((i = 0; i < 600; i++)); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || { echo "the program ended early" >&2; cat "$home/stderr" >&2; return 1; }
        sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    return 1
}

video_installed() {
    find "$XDG_CACHE_HOME/Kel/packs/Video" -mindepth 1 -maxdepth 1 -type d ! -name '.*' 2>/dev/null |
        grep -q .
}
painted() { [ -s "$home/stdout" ]; }
story_screen_shown() { grep -q "first scene at" "$home/stderr"; }

# Sets rss_kib and wakeups for the running program, once it has settled.
measure() {
    local before after
    settle
    rss_kib=$(awk '/^VmRSS:/ { print $2 }' /proc/"$pid"/status)
    before=$(switches)
    sleep 10
    after=$(switches)
    wakeups=$((after - before))
}

kel_round() {
    rm -rf "$XDG_CACHE_HOME"
    QT_LOGGING_RULES="kel.startup.debug=true" "$build/kel" >"$home/stdout" 2>"$home/stderr" &
    pid=$!
    wait_for video_installed
    wait_for story_screen_shown
    measure
    stop_program
}

bare_round() {
    : >"$home/stdout"
    "$build/bench/bare_window" --stay-open >"$home/stdout" 2>"$home/stderr" &
    pid=$!
    wait_for painted
    measure
    stop_program
}

rounds=$home/rounds
for ((i = 0; i < runs; i++)); do
    kel_round
    kel="$rss_kib $wakeups"
    bare_round
    echo "$kel $rss_kib $wakeups" >>"$rounds"
done

ratios() { awk '{ printf "%.4f\n", $1 / $3 }' "$rounds"; }
awk -v r="$(ratios | median)" -v rmin="$(ratios | sort -n | head -n 1)" \
    -v rmax="$(ratios | sort -n | tail -n 1)" -v k="$(awk '{ print $1 }' "$rounds" | median)" \
    -v b="$(awk '{ print $3 }' "$rounds" | median)" \
    -v kw="$(awk '{ print $2 }' "$rounds" | sort -n | tail -n 1)" \
    -v bw="$(awk '{ print $4 }' "$rounds" | sort -n | tail -n 1)" 'BEGIN {
    printf "rest_rss_over_bare_ratio %.2f x\n", r
    printf "rest_rss_over_bare_ratio_min %.2f x\n", rmin
    printf "rest_rss_over_bare_ratio_max %.2f x\n", rmax
    printf "rest_rss_mib %.1f MiB\n", k / 1024
    printf "bare_window_rest_rss_mib %.1f MiB\n", b / 1024
    printf "rest_wakeups_10s %d\n", kw
    printf "bare_window_rest_wakeups_10s %d\n", bw
}'
