# Shared set-up for scripts/run, scripts/test and scripts/bench: install what is missing,
# then configure and build one tree. Sourced, never run.

KEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

kel_install_packages() {
    local wanted missing=()
    wanted=$(grep -v '^#' "$KEL_ROOT/scripts/packages.txt" | grep -v '^$')
    # Only what is missing reaches apt-get: a set-up machine starts offline and without sudo.
    # A held package ("hold ok installed") is installed too.
    for pkg in $wanted; do
        dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' ok installed$' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
}

# kel_build DIR BUILD_TYPE [extra cmake arguments...]
kel_build() {
    local dir=$1 type=$2
    shift 2
    # Build progress goes to standard error: standard output is kept for results.
    cmake -S "$KEL_ROOT" -B "$KEL_ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >&2 &&
        cmake --build "$KEL_ROOT/$dir" --parallel "$(nproc)" >&2
}
