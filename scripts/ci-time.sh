#!/usr/bin/env bash
# Times the README's test command as CI meets it: a fresh clone of HEAD, no compiler cache,
# limited to the cores given (default two: 0,1). Prints each phase's wall and CPU time and the
# total, and beside it the README's first command (scripts/run.sh --list-displays) from another
# fresh clone on the same cores. The packages are installed already on a machine that ran it once; the install phase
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
echo "load average before the first run: $(cut -d' ' -f1-3 /proc/loadavg)"
git -C "$top" clone -q --no-local "$top" "$work/first"
first_run() {
  local TIMEFORMAT="first run: %1R s wall, %1U s user, %1S s system (scripts/run.sh --list-displays)"
  time CCACHE_DISABLE=1 taskset -c "$cpus" "$work/first/scripts/run.sh" --list-displays >"$work/first.log" 2>&1
}
first_run || { tail -n 40 "$work/first.log"; exit 1; }
