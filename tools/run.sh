#!/usr/bin/env bash
# Builds the program and starts it on Linux against the built-in emulated simulator. Without options
# it generates a sample world once (kept for later runs), replays its recorded RealTraffic feed with
# tools/rtpeer and runs tarnwick_p3d on it; with a display the window opens, without one the status
# line and the counters go to standard output. Ctrl-C (or the window's close box) ends everything.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

usage() {
  cat <<'TXT'
usage: tools/run.sh [--world <folder>] [--new-world] [--feed <recording>] [--no-feed] [--speed <factor>]

Without options: builds the program, generates the sample world in build/sample-world (once; kept
for later runs) and runs the program on it with the world's recorded feed.

  --world <folder>   use (or generate) the sample world in that folder
  --new-world        generate the sample world again
  --feed <file>      replay this rtpeer recording instead of the world's feed.txt
  --no-feed          start no rtpeer: bring your own RealTraffic (or rtpeer) to the PSX port 10747
  --speed <factor>   replay the feed that many times faster

Your own folders instead of the sample world: set the variables that env.sh of a world sets,
  TARNWICK_REGISTRY       a JSON registry file naming the simulator's SetupPath
  TARNWICK_APPDATA        the application-data folder (parameters.xml lives in its Tarnwick_P3D/)
  TARNWICK_COMMON_DATA    the simulator's common-data folder (scenery.cfg, simobjects.cfg)
  TARNWICK_DOWNLOAD_BASE  the download server (https://... or file:///...)
  TARNWICK_SIM_SCENARIO   the emulated simulator's scenario (JSON)
then run build/release/src/tarnwick_p3d from a working folder holding docs/ and input/.
TXT
}

world=$top/build/sample-world
feed=""
start_feed=1
new_world=0
speed=1
while [ $# -gt 0 ]; do
  case "$1" in
    --world) world=$(realpath -m "$2"); shift 2 ;;
    --new-world) new_world=1; shift ;;
    --feed) feed=$(realpath "$2"); shift 2 ;;
    --no-feed) start_feed=0; shift ;;
    --speed) speed=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
done

bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=none -DTARNWICK_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tarnwick_p3d rtpeer sampleworld

if [ "$new_world" = 1 ] || [ ! -f "$world/env.sh" ]; then
  rm -rf "$world"
  build/release/tools/sampleworld/sampleworld --out "$world"
fi
# shellcheck disable=SC1091
source "$world/env.sh"
[ -n "$feed" ] || feed=$world/feed.txt

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

if [ "$start_feed" = 1 ]; then
  build/release/tools/rtpeer/rtpeer --recording "$feed" --retime --loop --speed "$speed" \
      --psx-port 10747 --after-version --reconnect --log "$world/rtpeer.log" &
  pids+=($!)
fi

echo "Sample world: $world (log: $world/program/Log.txt)"
cd "$world/program"
"$top/build/release/src/tarnwick_p3d" &
program=$!
trap 'kill -INT "$program" 2>/dev/null || true' INT TERM
status=0
wait "$program" || status=$?
# A Ctrl-C interrupts the first wait; the program then ends on its own.
if kill -0 "$program" 2>/dev/null; then wait "$program" || status=$?; fi
exit "$status"
