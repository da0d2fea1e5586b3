#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang and libFuzzer in build-fuzz/ and runs each for
# SECONDS (default: the budget the test command gives them), as many at once as there are cores.
# New inputs go to build-fuzz/corpus/<target>/, the repository's seeds and regressions are read
# too. A crash or a broken property fails the run and names the input that caused it; keep that
# input as a regression case in tests/fuzz/regressions/<target>/.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The one place the test command's budget per target is set.
ci_seconds=20
seconds=${1:-$ci_seconds}
build=${VANTILE_FUZZ_DIR:-$top/build-fuzz}
jobs=${JOBS:-$(nproc)}

# Unoptimised: the build is most of the time the test command spends here (at -O1 it takes a
# third longer, for targets two to twelve times as fast).
[ -f "$build/build.ninja" ] || CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVANTILE_FUZZ=ON -DVANTILE_TESTS=OFF \
  -DVANTILE_BENCH=OFF -DVANTILE_WERROR=ON -DVANTILE_UNITY=ON -DVANTILE_PCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
# Only the targets and the libraries they link.
cmake --build "$build" --target vantile_fuzzers -- -j"$jobs"

targets=()
for program in "$build"/tests/fuzz/fuzz_*; do
  targets+=("$(basename "$program" | sed 's/^fuzz_//')")
done
mkdir -p "$build/logs" "$build/crashes"
# The targets that lay out files for each input (sysfs trees, settings files) run twenty times as
# fast in memory.
[ ! -w /dev/shm ] || export TMPDIR=/dev/shm
run() {
  local name=$1 corpus=$build/corpus/$1 folders=()
  mkdir -p "$corpus"
  for folder in "$top/tests/fuzz/corpus/$name" "$top/tests/fuzz/regressions/$name"; do
    [ ! -d "$folder" ] || folders+=("$folder")
  done
  # Leaks are looked for too; a run stops at its first finding.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen \
    "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/crashes/$name-" \
      "$corpus" "${folders[@]}" \
      >"$build/logs/$name.log" 2>&1
}
export -f run
export build top seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run {} || echo {} >>"$build/logs/failed"' || true

status=0
printf '%-18s %10s %8s %8s\n' target "execs/s" cov ft
for name in "${targets[@]}"; do
  log=$build/logs/$name.log
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  printf '%-18s %10s %8s %8s\n' "$name" "${rate:--}" "${cov:--}" "${ft:--}"
  if grep -qx "$name" "$build/logs/failed" 2>/dev/null; then
    status=1
    echo "fuzz target $name failed; its output: $log" >&2
    grep -A 30 -m 1 -E 'ERROR|runtime error|property broken|deadly signal' "$log" >&2 || tail -n 30 "$log" >&2
    sed -n 's/.*Test unit written to \(.*\)$/reproducer: \1/p' "$log" >&2
  fi
done
rm -f "$build/logs/failed"
exit "$status"
