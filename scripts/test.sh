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
# are not position-independent: each test suite is a process of its own, and a position-independent
# sanitizer program spends a third of its start relocating a million pointers of its checks.
linker=("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -no-pie" -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# Line tables are all that the sanitizers' reports need; full debug information would cost a
# third of the compile time.
# Both builds compile each target's sources in batches (VANTILE_UNITY), which takes a third of
# the time of compiling them one by one. A batch parses the common headers once anyway, so
# precompiling them no longer pays for itself there (it cost 5% more processor time).
# The benchmarks measure only in an optimised build, which builds them below.
configure() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DVANTILE_SANITIZE=ON -DVANTILE_WERROR=ON -DVANTILE_BENCH=OFF -DVANTILE_UNITY=ON -DVANTILE_PCH=OFF "${linker[@]}"
}
compile() { cmake --build "$build"; }
run_tests() (
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export QT_QPA_PLATFORM=offscreen
  cd "$build"
  status=0
  # Many suites spend their time waiting for the hosts they start (X servers, compositors,
  # buses): twice as many at once as there are cores keeps the cores busy.
  ctest --output-on-failure -j"$((2 * $(nproc)))" --timeout 300 || status=$?
  # Each test suite runs as one CTest test, which counts as skipped only when all of its tests
  # skipped: name every skipped test with its reason.
  awk '/: Skipped$/ { reason = ""; open = 1; next }
       open && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { print "skipped: " $4 ": " reason; open = 0; next }
       open && NF { reason = reason (reason == "" ? "" : " ") $0 }' Testing/Temporary/LastTest.log
  exit "$status"
)
# GCC gives some warnings only when it optimises (bounds, string and uninitialised-value checks
# that follow inlining): the program and its benchmarks are built once more at -O2, as
# distributions build, warnings as errors, and with them the tests of the code that handles raw
# bytes (the DDC/CI packets, override files, the platform layer's EDIDs, buffers and protocols)
# and their shared support, where such warnings have come from. Those tests are compiled only:
# the sanitizer build ran them.
optimised_build() {
  cmake -S "$top" -B "$optimised" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DVANTILE_WERROR=ON -DVANTILE_TESTS=ON -DVANTILE_BENCH=ON -DVANTILE_UNITY=ON -DVANTILE_PCH=OFF >/dev/null
  local targets
  mapfile -t targets < <(ninja -C "$optimised" -t targets all | sed -n \
    -e 's/^\(src\/CMakeFiles\/[^:]*\.o\): .*/\1/p' -e 's/^\(bench\/vantile_[a-z_]*bench\): .*/\1/p' \
    -e 's/^\(tests\/CMakeFiles\/\(tests_ddc\|tests_overrides\|tests_platform\|vantile_testsupport\)\.dir\/[^:]*\.o\): .*/\1/p')
  ninja -C "$optimised" "${targets[@]}"
  run_benchmarks
}
# The goals where people feel the speed, measured in the optimised build, each against its peer
# in one run (a host that cannot start here is skipped, saying why): the listing by turns with
# xrandr and with gdbus, a full-screen stream against ffmpeg at the same rate, the preview's
# confirmation and the panel's opening.
run_benchmarks() (
  cd "$optimised/bench"
  export QT_QPA_PLATFORM=offscreen
  echo "benchmarks at load $(cut -d' ' -f1-3 /proc/loadavg):"
  ./vantile_bench --benchmark_filter='ByTurns'
  ./vantile_stream_bench --benchmark_filter='X11FullScreenStream|FfmpegX11Grab60'
  ./vantile_desktop_bench
  ./vantile_menu_bench --benchmark_filter='PanelOpen'
)

# Every parser of outside input has a fuzz target (tests/fuzz): built with clang and libFuzzer in
# build-fuzz/ (only the libraries they link) and each run for the short budget scripts/fuzz.sh
# sets. The test phase has replayed their seeds and regressions already.
fuzz() { "$top/scripts/fuzz.sh"; }

phase install install
phase configure configure
phase build compile
phase test run_tests
phase optimised optimised_build
phase fuzz fuzz
