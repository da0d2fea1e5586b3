#!/usr/bin/env bash
# Sets up, builds and runs Vantile; arguments go to the program
# (for example: scripts/run.sh --list-displays).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build=${VANTILE_BUILD_DIR:-$top/build-release}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTILE_TESTS=OFF -DVANTILE_BENCH=OFF >&2
cmake --build "$build" --target vantile >&2
exec "$build/src/vantile" "$@"
