#!/usr/bin/env bash
# Times the README's test command as CI meets it: a fresh clone of HEAD, no compiler cache,
# limited to the cores given (default two: 0,1). Prints each phase's wall and CPU time and the
# total. The packages are installed already on a machine that ran it once; the install phase
# then shows only the check.
#   scripts/ci-time.sh [CPU-LIST]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cpus=${1:-0,1}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantile-ci-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
git -C "$top" clone -q --no-local "$top" "$work/clone"
log=$work/log
start=$(date +%s)
status=0
CCACHE_DISABLE=1 taskset -c "$cpus" bash "$work/clone/scripts/test.sh" >"$log" 2>&1 || status=$?
end=$(date +%s)
grep -E '^phase |tests passed|tests failed' "$log" || true
echo "total: $((end - start)) s wall on CPUs $cpus (exit status $status)"
[ "$status" -eq 0 ] || { tail -n 40 "$log"; exit "$status"; }
