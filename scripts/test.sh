#!/usr/bin/env bash
# Sets up, builds, and runs every test. Under CI=true the readers of untrusted input (picture
# decoders, bitmap reader, trace, writers) also run once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [[ "${CI:-}" == "true" ]]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRASTREL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    >/dev/null
  cmake --build build-sanitize -j "$(nproc)" --target raster_tests trace_tests export_tests
  for t in raster_tests trace_tests export_tests; do
    build-sanitize/tests/$t --gtest_brief=1
  done
fi
