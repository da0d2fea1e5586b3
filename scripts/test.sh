#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --tests
build=${VANTILE_BUILD_DIR:-$top/build-tests}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTILE_SANITIZE=ON -DVANTILE_BENCH=ON
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300

# The optimised build that scripts/run.sh makes must compile warning-free as well.
cd "$top"
release=${VANTILE_RELEASE_DIR:-$top/build-release}
cmake -S "$top" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTILE_TESTS=OFF -DVANTILE_BENCH=OFF >/dev/null
cmake --build "$release" --target vantile
