#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds.
#   scripts/setup.sh               the release tree in build/release (assertions kept)
#   scripts/setup.sh --sanitize    AddressSanitizer + UndefinedBehaviorSanitizer in build/asan
#   scripts/setup.sh --tsan        ThreadSanitizer in build/tsan
# Safe to run again: installs nothing twice and rebuilds only what changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

mode=release
for arg in "$@"; do
    case "$arg" in
    --sanitize) mode=asan ;;
    --tsan) mode=tsan ;;
    *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

missing=()
while read -r package; do
    [ -n "$package" ] || continue
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' scripts/packages.txt)

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup.sh: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "$mode" in
release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON -DQUORVANE_BENCH=OFF) ;;
tsan) flags=(-DCMAKE_BUILD_TYPE=Debug -DQUORVANE_TSAN=ON -DQUORVANE_BENCH=OFF) ;;
esac
# Paths under the tree are hashed relative to it, so clones and worktrees share ccache's results.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
# Debug trees still optimise a little: sanitizer runs of the whole suite must stay quick.
export CXXFLAGS="${CXXFLAGS:-} $([ "$mode" = release ] || echo -O1)"

build="build/$mode"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja "${flags[@]}"
fi
cmake --build "$build" -j "$(nproc)"
