#!/usr/bin/env bash
# What checking an installed file against its manifest costs (bench/pack_check): the check of one
# chapter-sized file, against reading and hashing it bare, in the same process, alternately. A
# start checks nothing: the check runs only for a file that failed to play, or when a parent asks.
#   pack_check_ms                 median check of the file, found good (nothing fetched)
#   pack_check_bare_ms            median bare read and SHA-256 of the same file
#   pack_check_over_bare_ratio    the first over the second (goal <= 1.1)
#   KEL_BUILD       the build tree (scripts/bench sets it)
#   KEL_BENCH_RUNS  checks of each kind (default 9)
#   KEL_CHECK_MIB   the file's size in MiB (default 256, a long chapter)
set -euo pipefail
runs=${KEL_BENCH_RUNS:-9}
mib=${KEL_CHECK_MIB:-256}

source "$(dirname "$0")/home.bash"
export QT_LOGGING_RULES='kel.packs.info=false'

read -r check_ms bare_ms < <(run "$build/bench/pack_check" --size-mib "$mib" --runs "$runs")
awk -v c="$check_ms" -v b="$bare_ms" -v m="$mib" 'BEGIN {
    printf "pack_check_ms %.1f ms\n", c
    printf "pack_check_bare_ms %.1f ms\n", b
    printf "pack_check_over_bare_ratio %.2f x\n", c / b
    printf "pack_check_mib_per_s %.0f MiB/s\n", m / (c / 1000)
}'
