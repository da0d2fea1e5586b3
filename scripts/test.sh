#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --tests
build=${VANTILE_BUILD_DIR:-$top/build-tests}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTILE_SANITIZE=ON -DVANTILE_WERROR=ON -DVANTILE_BENCH=ON
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300

# The optimised configuration, tests and benchmarks included, must compile warning-free too:
# GCC warns at -O2 where it does not at -O0, and a packager builds this way.
cd "$top"
optimised=${VANTILE_OPTIMISED_DIR:-$top/build-optimised}
cmake -S "$top" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTILE_WERROR=ON -DVANTILE_TESTS=ON -DVANTILE_BENCH=ON >/dev/null
cmake --build "$optimised"
