#!/usr/bin/env bash
# Builds and runs the whole test suite: every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the tests where threads meet under ThreadSanitizer, then the
# Windows build's tests under wine and the Windows release zip.
# Also builds the benchmarks (not timed here) and, when present, runs the fuzz targets briefly.
# The Windows dependencies and the cross build are made in the background (at low priority) while
# the Linux stages run; their tests run after the Linux ones. Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

declare -a stage_names=() stage_times=()
stage_start=$SECONDS
stage_done() {
  stage_names+=("$1")
  stage_times+=($((SECONDS - stage_start)))
  stage_start=$SECONDS
}
print_times() {
  echo "Stage times (s):"
  for i in "${!stage_names[@]}"; do
    printf '  %-28s %5d\n' "${stage_names[$i]}" "${stage_times[$i]}"
  done
  if [ -f build/win-background.times ]; then
    echo "  in the background, while the Linux stages ran:"
    sed 's/^/    /' build/win-background.times
  fi
  echo "  total                        $((SECONDS - total_start))"
}
total_start=$SECONDS

bash tools/setup.sh
stage_done setup

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Windows dependencies (cached) and the cross build, in a process group of their own so that a
# failure of a Linux stage ends them too.
mkdir -p build
rm -f build/win-background.times build/win-background.ok
background() {
  local t=$SECONDS
  TARNWICK_JOBS="$jobs" bash tools/windows-deps.sh
  echo "windows dependencies  $((SECONDS - t))" >>build/win-background.times
  t=$SECONDS
  cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release
  cmake --build build/win64 -j "$jobs"
  echo "windows cross build   $((SECONDS - t))" >>build/win-background.times
  touch build/win-background.ok
}
export -f background
export jobs root
setsid nice -n 15 bash -c 'set -euo pipefail; background' >build/win-background.log 2>&1 &
background_pid=$!
trap 'kill -- -"$background_pid" 2>/dev/null || true' EXIT

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=address
cmake --build build/asan -j "$jobs"
stage_done "asan build"
ctest --test-dir build/asan -j "$jobs" --output-on-failure --no-tests=error
stage_done "asan tests"

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=thread \
      -DTARNWICK_TESTS=threads -DTARNWICK_BENCH=OFF
cmake --build build/tsan -j "$jobs"
stage_done "tsan build"
ctest --test-dir build/tsan -j "$jobs" -L threads --output-on-failure --no-tests=ignore
stage_done "tsan tests"

if [ -f tests/fuzz/CMakeLists.txt ]; then
  bash tools/fuzz.sh 60
  stage_done fuzz
fi

# The Windows stage: wait for the background build, then the tests under wine and the zip.
if ! wait "$background_pid" || [ ! -f build/win-background.ok ]; then
  cat build/win-background.log
  echo "The Windows dependencies or the cross build failed (build/win-background.log)." >&2
  exit 1
fi
trap - EXIT
stage_done "windows build (wait)"
ctest --test-dir build/win64 -j "$jobs" -L windows --output-on-failure --no-tests=error
stage_done "windows tests (wine)"
bash tools/package-windows.sh
bash tools/package-windows.sh --check
stage_done "windows zip and start"

print_times
echo "All tests passed."
