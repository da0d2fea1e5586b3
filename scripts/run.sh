#!/usr/bin/env bash
# Sets up, builds and runs Vantile; arguments go to the program
# (for example: scripts/run.sh --list-displays).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${VANTILE_BUILD_DIR:-$top/build-release}
# Built as the test command builds: each target's sources in batches, no precompiled headers
# (on two cores that takes half the time of building file by file with them), and only what this
# run needs: the listing and the help need no desktop application.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTILE_TESTS=OFF -DVANTILE_BENCH=OFF \
  -DVANTILE_UNITY=ON -DVANTILE_PCH=OFF >&2
targets=(vantile)
desktop=1
for argument in "$@"; do
  case $argument in --list-displays | --help) desktop=0 ;; esac
done
[ "$desktop" -eq 0 ] || targets+=(vantile_desktop)
cmake --build "$build" --target "${targets[@]}" >&2
exec "$build/src/vantile" "$@"
