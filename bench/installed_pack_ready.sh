#!/usr/bin/env bash
# A request for a pack whose version is installed: time from the request to its completion with a
# content server that takes the connection and never answers (bench/installed_pack_ready), against
# the same request with the server stopped, in the same process, alternately. Both must complete
# at once with the installed version; the update behind them never holds them up.
#   installed_pack_ready_ms                 median, server never answering
#   installed_pack_ready_bare_ms            median, server stopped
#   installed_pack_ready_over_bare_ratio    the first over the second (goal <= 1.1)
#   KEL_BUILD       the build tree (scripts/bench sets it)
#   KEL_BENCH_RUNS  requests of each kind (default 51)
set -euo pipefail
runs=${KEL_BENCH_RUNS:-51}

source "$(dirname "$0")/home.bash"
export QT_LOGGING_RULES='kel.packs.info=false;kel.packs.warning=false'

read -r ready_ms bare_ms < <(run "$build/bench/installed_pack_ready" \
    --install-from "$build/Resources/packs" --tag Video --runs "$runs")
awk -v r="$ready_ms" -v b="$bare_ms" 'BEGIN {
    printf "installed_pack_ready_ms %.3f ms\n", r
    printf "installed_pack_ready_bare_ms %.3f ms\n", b
    printf "installed_pack_ready_over_bare_ratio %.2f x\n", r / b
}'
