#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
# Each phase's wall and CPU time is printed to standard error as it ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
phase() {
  local name=$1
  shift
  local TIMEFORMAT
  printf -v TIMEFORMAT "phase %-10s %%1R s wall, %%1U s user, %%1S s system" "$name"
  time "$@"
}

build=${VANTILE_BUILD_DIR:-$top/build-tests}
optimised=${VANTILE_OPTIMISED_DIR:-$top/build-optimised}
install() { "$top/scripts/setup.sh" --tests; }
# LLVM's linker links the sanitizer programs in half the time of the default one. The programs
# are not position-independent: each test is a process of its own, and a position-independent
# sanitizer program spends a third of its start relocating a million pointers of its checks.
linker=("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -no-pie" -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# Line tables are all that the sanitizers' reports need; full debug information would cost a
# third of the compile time.
# Both builds compile each target's sources in batches (VANTILE_UNITY), which takes a third of
# the time of compiling them one by one.
configure() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DVANTILE_SANITIZE=ON -DVANTILE_WERROR=ON -DVANTILE_BENCH=ON -DVANTILE_UNITY=ON "${linker[@]}"
}
compile() { cmake --build "$build"; }
run_tests() (
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export QT_QPA_PLATFORM=offscreen
  cd "$build"
  status=0
  ctest --output-on-failure -j"$(nproc)" --timeout 300 || status=$?
  # Each test suite runs as one CTest test, which counts as skipped only when all of its tests
  # skipped: name every skipped test with its reason.
  awk '/: Skipped$/ { reason = ""; open = 1; next }
       open && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { print "skipped: " $4 ": " reason; open = 0; next }
       open && NF { reason = reason (reason == "" ? "" : " ") $0 }' Testing/Temporary/LastTest.log
  exit "$status"
)
# GCC gives some warnings only when it optimises: every source of the program, its tests and its
# benchmarks is compiled once more at -O2, as distributions build, warnings as errors. Only
# compiled: linking the optimised programs would check nothing more than the sanitizer build did.
optimised_build() {
  cmake -S "$top" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVANTILE_WERROR=ON -DVANTILE_TESTS=ON -DVANTILE_BENCH=ON -DVANTILE_UNITY=ON >/dev/null
  local objects
  mapfile -t objects < <(ninja -C "$optimised" -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
  ninja -C "$optimised" "${objects[@]}"
}

phase install install
phase configure configure
phase build compile
phase test run_tests
phase optimised optimised_build
