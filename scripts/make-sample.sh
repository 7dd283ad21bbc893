#!/usr/bin/env bash
# Regenerates the bundled sample drawing with our own synthetic-drawing generator.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target make_drawing -j "$(nproc)"
build/bench/make_drawing A6 samples/plan-a6.bmp
