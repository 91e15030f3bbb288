#!/usr/bin/env bash
# The package step that scripts/run, scripts/test and scripts/bench share: on a machine that has
# every package of scripts/packages.txt it calls no package tool, so Kel starts again offline and
# without a sudo prompt. Fake apt-get, apt and sudo, first on PATH, note any call and fail. Only
# the package step runs here, never a build.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
for tool in apt-get apt sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\nexit 1\n' "$tool" "$work" >"$work/bin/$tool"
    chmod +x "$work/bin/$tool"
done

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# package_step ROOT: the package step of the scripts under ROOT, with the fakes first on PATH.
package_step() {
    PATH="$work/bin:$PATH" bash -c 'set -euo pipefail; source "$1/scripts/lib.sh"; kel_install_packages' \
        _ "$1"
}

package_step "$root" || fail "the package step failed on a machine that has every package"
[ ! -e "$work/calls" ] || fail "a set-up machine called a package tool: $(cat "$work/calls")"

# The same step with one package missing from the machine does reach the fakes: they are on the
# path the step takes.
mkdir -p "$work/copy/scripts"
cp "$root/scripts/lib.sh" "$work/copy/scripts/"
{
    cat "$root/scripts/packages.txt"
    echo kel-package-that-is-not-installed
} >"$work/copy/scripts/packages.txt"
if package_step "$work/copy" >/dev/null 2>&1; then
    fail "the package step succeeded with a package missing and no package tool that works"
fi
grep -qE '^(apt-get|sudo) ' "$work/calls" || fail "a missing package called no package tool"

echo "PASS: a set-up machine's package step calls no package tool"
