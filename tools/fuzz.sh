#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (every library instrumented for coverage,
# AddressSanitizer and UndefinedBehaviorSanitizer on) in build/fuzz, or in the folder that
# TARNWICK_FUZZ_DIR names, and runs each one for the given number of seconds. Seeds come from the
# sample recording; the corpora stay in the build folder.
# Usage: tools/fuzz.sh <seconds>
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: tools/fuzz.sh <seconds>}
dir=${TARNWICK_FUZZ_DIR:-build/fuzz}

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
      -DTARNWICK_FUZZ=ON -DTARNWICK_SANITIZE=address -DTARNWICK_TESTS=threads -DTARNWICK_BENCH=OFF
targets=(fuzz_traffic_line fuzz_weather_datagram fuzz_version_reply)
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

# Seeds: the traffic and weather datagrams of the sample recording, and a few version replies.
seeds=$dir/seeds
rm -rf "$seeds"
mkdir -p "$seeds/traffic_line" "$seeds/weather_datagram" "$seeds/version_reply"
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
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$dir/corpus/$name
  mkdir -p "$corpus"
  max_len=16383
  [ "$name" = version_reply ] && max_len=8192
  echo "== $target for ${seconds} s"
  (cd "$dir" && "tests/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
      -print_final_stats=1 "corpus/$name" "seeds/$name")
done
echo "Fuzzing passed."
