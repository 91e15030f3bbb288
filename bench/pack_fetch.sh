#!/usr/bin/env bash
# Content-pack fetch against curl, both from nginx on loopback, in the same run:
#   pack_fetch_over_curl_ratio        Kel's time for a 1 GiB pack of 8 files / curl's (goal <= 1.1)
#   pack_fetch_rss_growth_mib         peak resident growth of the fetching process, 1 GiB pack
#   pack_fetch_rss_growth_mib_256mib  the same for a 256 MiB pack (goal <= 64 MiB whatever the size)
# curl fetches the same files over as many connections as Kel (6), into the same file system.
# The packs are generated in a temporary folder and deleted afterwards. Env: KEL_BUILD.
set -euo pipefail
build=${KEL_BUILD:?KEL_BUILD must name a Release build folder}
fetch=$build/bench/pack_fetch
kel_pack=$build/tools/kel-pack
runs=${PACK_FETCH_RUNS:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/kel-pack-bench.XXXXXX")
nginx_pid=
cleanup() {
    [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# make_pack TAG FILE_MIB: eight random files of that size, published as version v1.
make_pack() {
    local tag=$1 mib=$2 i files=()
    mkdir -p "$work/src/$tag"
    for i in 1 2 3 4 5 6 7 8; do
        head -c "$((mib << 20))" /dev/urandom >"$work/src/$tag/part$i.bin"
        files+=("$work/src/$tag/part$i.bin")
    done
    "$kel_pack" --tag "$tag" --version v1 --out "$work/www" "${files[@]}" >/dev/null
    rm -rf "$work/src/$tag"
}

# The tests' content server (tests/support/nginx-start), with two workers.
nginx_start=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/nginx-start

start_nginx() {
    local port ready=""
    mkfifo "$work/nginx-ready"
    for _ in 1 2 3 4 5 6 7 8; do
        port=$((20000 + RANDOM % 40000))
        NGINX_WORKERS=2 "$nginx_start" "$work/nginx" "$work/www" "$port" >"$work/nginx-ready" &
        nginx_pid=$!
        # The starter says "ready" once nginx answers, or ends when it could not start.
        read -r ready <"$work/nginx-ready" || true
        if [ "$ready" = ready ]; then
            url=http://127.0.0.1:$port
            return 0
        fi
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    done
    echo "pack_fetch.sh: nginx did not start" >&2
    return 1
}

now() { date +%s.%N; }

# curl_seconds TAG: fetches the pack's files six at a time, as Kel does over HTTP/1.1.
curl_seconds() {
    local tag=$1 start end arguments=() name
    rm -rf "$work/curl" && mkdir -p "$work/curl"
    for name in $(cd "$work/www/$tag/v1" && ls); do
        arguments+=(-o "$work/curl/$name" "$url/$tag/v1/$name")
    done
    start=$(now)
    curl -sSf --no-progress-meter --parallel --parallel-max 6 "${arguments[@]}"
    end=$(now)
    rm -rf "$work/curl"
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# kel_fetch TAG: prints "seconds=S rss_growth_kib=K" for a fetch into a fresh cache.
kel_fetch() {
    local tag=$1 result
    rm -rf "$work/cache"
    result=$(XDG_CACHE_HOME=$work/cache QT_LOGGING_RULES='kel.packs.info=false' \
        "$fetch" --content-url "$url/" --tag "$tag")
    rm -rf "$work/cache"
    echo "$result"
}

min() { printf '%s\n' "$@" | sort -g | head -1; }
max() { printf '%s\n' "$@" | sort -g | tail -1; }

make_pack Small 32
make_pack Large 128
start_nginx

curl_times=() kel_times=() large_rss=() small_rss=()
for _ in $(seq "$runs"); do
    curl_times+=("$(curl_seconds Large)")
    result=$(kel_fetch Large)
    kel_times+=("$(echo "$result" | sed 's/.*seconds=\([0-9.]*\).*/\1/')")
    large_rss+=("$(echo "$result" | sed 's/.*rss_growth_kib=\([0-9-]*\).*/\1/')")
    result=$(kel_fetch Small)
    small_rss+=("$(echo "$result" | sed 's/.*rss_growth_kib=\([0-9-]*\).*/\1/')")
done
echo "pack_fetch.sh: curl ${curl_times[*]} s; Kel ${kel_times[*]} s (best of $runs each)" >&2

awk -v kel="$(min "${kel_times[@]}")" -v curl="$(min "${curl_times[@]}")" \
    'BEGIN { printf "pack_fetch_over_curl_ratio %.3f x\n", kel / curl }'
awk -v kib="$(max "${large_rss[@]}")" 'BEGIN { printf "pack_fetch_rss_growth_mib %.1f MiB\n", kib / 1024 }'
awk -v kib="$(max "${small_rss[@]}")" \
    'BEGIN { printf "pack_fetch_rss_growth_mib_256mib %.1f MiB\n", kib / 1024 }'
