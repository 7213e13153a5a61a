#!/usr/bin/env bash
# Builds the program and starts it. On Linux it runs against the built-in emulated simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=none -DTARNWICK_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target tarnwick_p3d
exec build/release/src/tarnwick_p3d "$@"
