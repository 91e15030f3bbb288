# Shared set-up for scripts/run, scripts/test and scripts/bench: install what is missing,
# then configure and build one tree. Sourced, never run.

KEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kel_install_packages() {
    local wanted missing=()
    echo "Packages: checking those of scripts/packages.txt" >&2
    wanted=$(grep -v '^#' "$KEL_ROOT/scripts/packages.txt" | grep -v '^$')
    # Only what is missing reaches apt-get: a set-up machine starts offline and without sudo.
    # A held package ("hold ok installed") is installed too.
    for pkg in $wanted; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' ok installed$' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Packages: installing the missing ones: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
}

# kel_build PRESET [TARGET...]: configures the tree of that preset of CMakePresets.json (dev:
# build/, asan: build-asan/, tsan, fuzz, release: build-release/, package) and builds the given
# targets, with what they depend on, or every target.
kel_build() {
    local preset=$1 targets=()
    shift
    [ $# -gt 0 ] && targets=(--target "$@")
    # Build progress goes to standard error: standard output is kept for results. The presets are
    # found in the current folder.
    echo "Configure: preset $preset" >&2
    (cd "$KEL_ROOT" && cmake --preset "$preset" >&2)
    echo "Build: ${*:-every target}, preset $preset" >&2
    (cd "$KEL_ROOT" && cmake --build --preset "$preset" --parallel "$(nproc)" "${targets[@]}" >&2)
}
