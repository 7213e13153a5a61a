#!/usr/bin/env bash
# Builds and runs the whole test suite: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests where threads meet under ThreadSanitizer.
# Also builds the benchmarks (not timed here) and, when present, runs the fuzz targets briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=address
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" --output-on-failure --no-tests=error

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=thread \
      -DTARNWICK_TESTS=threads -DTARNWICK_BENCH=OFF
cmake --build build/tsan -j "$jobs"
ctest --test-dir build/tsan -j "$jobs" -L threads --output-on-failure --no-tests=ignore

if [ -f tests/fuzz/CMakeLists.txt ]; then
  bash tools/fuzz.sh 60
fi
echo "All tests passed."
