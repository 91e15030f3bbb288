#!/usr/bin/env bash
# The floors are held by the build: in a copy of the sources, an include that reaches above its
# floor (or to a floor it does not link) stops the build of that floor, naming the file and the
# include, and a floor linking one above it stops the configuration. The copy is configured as the
# fuzz build is (the libraries alone) and only the floors' include checks (the targets kel_<floor>_includes) are built, so nothing is
# compiled.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# fresh_copy: the sources the libraries are built from, unchanged, in $work/copy.
fresh_copy() {
    rm -rf "$work/copy"
    mkdir "$work/copy"
    cp -r "$root/CMakeLists.txt" "$root/cmake" "$root/src" "$root/fuzz" "$work/copy/"
}

# configure: configures $work/copy into $work/copy/build; its output is in $work/configure.log.
configure() {
    cmake -S "$work/copy" -B "$work/copy/build" -G Ninja -DKEL_FUZZ=ON >"$work/configure.log" 2>&1
}

# check_floors: builds every floor's include check; its output is in $work/build.log.
check_floors() {
    (cd "$work/copy/build" &&
        ninja -t targets all | grep -o '^kel_[a-z_]*_includes' | xargs ninja) >"$work/build.log" 2>&1
}

fresh_copy
configure || fail "the sources as they are did not configure: $(cat "$work/configure.log")"
check_floors || fail "the sources as they are failed their include checks: $(cat "$work/build.log")"

# upward FILE INCLUDE: adds the include to the file of the copy and expects the build to stop,
# naming both.
upward() {
    local file=$1 include=$2
    fresh_copy
    sed -i "1i #include \"$include\"" "$work/copy/$file"
    configure || fail "the copy did not configure: $(cat "$work/configure.log")"
    if check_floors; then
        fail "$file including $include was built"
    fi
    grep -qF "$file: #include \"$include\"" "$work/build.log" ||
        fail "the failure of $file including $include does not name both: $(cat "$work/build.log")"
}

upward src/platform/ui/Window.cpp screens/ApplicationClasses.h
upward src/platform/ui/Window.h screens/story/StoryViewController.h
upward src/platform/foundation/Bundle.cpp platform/packs/engine/PackStore.h
upward src/platform/packs/engine/PackStore.cpp platform/ui/Window.h
upward src/platform/media/Player.cpp app/AppDelegate.h
upward src/content/ResourceManager.cpp gate/GatedLink.h
# A floor beside, not linked, is out of reach too.
upward src/platform/store/ReviewController.cpp platform/media/Player.h
# A floor in a folder below another's is a floor of its own: the media floor does not link the
# engine the program loads as a module.
upward src/platform/media/Player.cpp platform/media/backend/QtMediaEngine.h

# A floor linking one above it stops the configuration, naming both.
fresh_copy
sed -i 's/PRIVATE kel_packs kel_foundation Qt6::Svg/PRIVATE kel_packs kel_foundation Qt6::Svg kel_screens/' \
    "$work/copy/src/platform/ui/CMakeLists.txt"
grep -q kel_screens "$work/copy/src/platform/ui/CMakeLists.txt" || fail "the link was not added"
if configure; then
    fail "kel_ui linking kel_screens was configured"
fi
grep -q "kel_ui (src/platform/ui) links kel_screens" "$work/configure.log" ||
    fail "the failure does not name both floors: $(cat "$work/configure.log")"
echo "the floors hold"
