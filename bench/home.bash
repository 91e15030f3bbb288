# Sourced by the benchmarks that start Kel or a bare player: the build tree to run, a home of
# their own (settings, cache, window state and runtime folder in temporary folders, removed on
# exit, so no run sees another's state) and the helpers they share. Offscreen unless the
# benchmark says otherwise.
build=${KEL_BUILD:?set KEL_BUILD to a build tree}

home=$(mktemp -d)
# The runtime folder (the single-instance lock and socket) is on a tmpfs, as on a desktop.
runtime_parent=/dev/shm
[ -d "$runtime_parent" ] && [ -w "$runtime_parent" ] || runtime_parent=$home
XDG_RUNTIME_DIR=$(mktemp -d -p "$runtime_parent")
trap 'rm -rf "$home" "$XDG_RUNTIME_DIR"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_STATE_HOME=$home/state
export XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen

# One run's stdout; a failing run fails the benchmark, showing what it wrote to stderr.
run() {
    "$@" 2>"$home/stderr" || { cat "$home/stderr" >&2; return 1; }
}

# The median of the numbers on stdin, one a line.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
