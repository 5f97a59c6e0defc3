#!/usr/bin/env bash
# Sets up (installs what is missing, builds), then runs every test.
#   scripts/test.sh                 release tree
#   scripts/test.sh --sanitize      AddressSanitizer + UndefinedBehaviorSanitizer tree
#   scripts/test.sh --tsan          ThreadSanitizer tree
# Extra arguments after -- go to ctest (for example -- -L json).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

setup_args=()
mode=release
while [ $# -gt 0 ]; do
    case "$1" in
    --sanitize) setup_args+=("$1"); mode=asan ;;
    --tsan) setup_args+=("$1"); mode=tsan ;;
    --) shift; break ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

scripts/setup.sh "${setup_args[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$top/scripts/lsan-suppressions.txt}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan-suppressions.txt}"
exec ctest --test-dir "build/$mode" --output-on-failure -j "${QUORVANE_JOBS:-$(nproc)}" "$@"
