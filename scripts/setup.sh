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

# Runs apt-get; while another installation holds the package manager's lock (a freshly booted
# machine often updates itself), waits for it, up to five minutes, saying what it waits for.
apt_get() {
    local sudo="" errors waited=0
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    errors=$(mktemp)
    while true; do
        if $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return 0
        fi
        if grep -qiE "could not get lock|unable to acquire|unable to lock" "$errors" && [ "$waited" -lt 300 ]; then
            echo "setup.sh: another package installation holds the package manager's lock; waiting for it" >&2
            sleep 10
            waited=$((waited + 10))
            continue
        fi
        cat "$errors" >&2
        rm -f "$errors"
        return 1
    done
}

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup.sh: installing ${missing[*]}"
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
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
# QUORVANE_JOBS caps the parallel jobs (several trees building on one machine at once).
cmake --build "$build" -j "${QUORVANE_JOBS:-$(nproc)}"
