#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (one per <name>_fuzz.cpp) with clang (every library
# instrumented for coverage, AddressSanitizer and UndefinedBehaviorSanitizer on) in build/fuzz, or in
# the folder that TARNWICK_FUZZ_DIR names, and runs them side by side, each for the given number of
# seconds. Seeds of the feed targets come from the sample recording; a target's other seeds are the
# files of tests/data/fuzz/<name>/, when that folder exists. The corpora stay in the build folder.
# Per target, tests/fuzz/<name>_fuzz.max_len sets the longest input and <name>_fuzz.timeout the
# seconds one input may take (libFuzzer -timeout).
# Usage: tools/fuzz.sh <seconds>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: tools/fuzz.sh <seconds>}
dir=${TARNWICK_FUZZ_DIR:-build/fuzz}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
      -DTARNWICK_FUZZ=ON -DTARNWICK_SANITIZE=address -DTARNWICK_TESTS=threads -DTARNWICK_BENCH=OFF
targets=()
for source in tests/fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  targets+=("fuzz_$name")
done
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

# Seeds: the traffic and weather datagrams of the sample recording, and a few version replies.
seeds=$dir/seeds
rm -rf "$seeds"
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  mkdir -p "$seeds/$name"
  if [ -d "tests/data/fuzz/$name" ]; then cp -r "tests/data/fuzz/$name/." "$seeds/$name/"; fi
done
n=0
while IFS= read -r line; do
  case "$line" in
    ""|"#"*) continue ;;
  esac
  rest=${line#* }
  kind=${rest%% *}
  datagram=${rest#* }
  n=$((n + 1))
  if [ "$kind" = T ]; then
    printf '%s' "$datagram" > "$seeds/traffic_line/$n"
  else
    printf '%s' "$datagram" > "$seeds/weather_datagram/$n"
  fi
done < tests/data/rt_sample.txt
printf '%s' '{"QNH":"1012"}' > "$seeds/weather_datagram/text"
printf '%s' '{"QNH":2992}' > "$seeds/weather_datagram/inhg"
printf '%s' '{"QNH":1013.5}' > "$seeds/weather_datagram/float"
printf '%s' '{"version":"9.0.2281","level":2}' > "$seeds/version_reply/prof"
printf '%s' '{"version":"9.0.2281","level":1}' > "$seeds/version_reply/stnd"
printf '%s' '{"version":null,"level":null}' > "$seeds/version_reply/nulls"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# At most one fuzzer per core at a time; each writes its output to a log printed when it ends.
slots=$(nproc)
pids=()
names=()
failed=0
lf_wait_one() {
  local pid=${pids[0]} name=${names[0]}
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "== fuzz_$name passed: $(grep -E '^stat::number_of_executed_units' "$dir/fuzz_$name.log" || true)"
  else
    echo "== fuzz_$name FAILED"
    cat "$dir/fuzz_$name.log"
    failed=1
  fi
}
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$dir/corpus/$name
  mkdir -p "$corpus"
  max_len=16383
  if [ "$name" = version_reply ]; then max_len=8192; fi
  if [ -f "tests/fuzz/${name}_fuzz.max_len" ]; then max_len=$(cat "tests/fuzz/${name}_fuzz.max_len"); fi
  # Seconds one input may take before it counts as a failure (libFuzzer's own default unless the
  # target's option file sets a tighter one).
  timeout=1200
  if [ -f "tests/fuzz/${name}_fuzz.timeout" ]; then timeout=$(cat "tests/fuzz/${name}_fuzz.timeout"); fi
  echo "== $target for ${seconds} s"
  (cd "$dir" && exec "tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" \
      -print_final_stats=1 "corpus/$name" "seeds/$name") > "$dir/$target.log" 2>&1 &
  pids+=($!)
  names+=("$name")
  if [ ${#pids[@]} -ge "$slots" ]; then lf_wait_one; fi
done
while [ ${#pids[@]} -gt 0 ]; do lf_wait_one; done
[ "$failed" -eq 0 ] || { echo "Fuzzing failed."; exit 1; }
echo "Fuzzing passed."
