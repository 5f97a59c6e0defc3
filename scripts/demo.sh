#!/usr/bin/env bash
# Builds the app (scripts/setup.sh), then runs it headless in a fresh data directory against the
# stand-in server it starts in-process:
#   scripts/demo.sh                  the tour: every screen as a PNG in out/, listed
#   scripts/demo.sh tour 07-settings the tour's settings script only
#   scripts/demo.sh run my-steps.txt a script of automation steps
#   scripts/demo.sh cycle --start 2015-05-20 --period 6 --cycle 30
# The data directory (user defaults, the stand-in server's database, quorvane.log) is kept and
# named at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

scripts/setup.sh

data=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-demo.XXXXXX")
if [ $# -eq 0 ]; then
    set -- tour --out "$top/out"
fi
status=0
build/release/app/quorvane --data-dir "$data" "$@" || status=$?
echo
echo "data directory: $data (the app's log: $data/quorvane.log)"
exit "$status"
