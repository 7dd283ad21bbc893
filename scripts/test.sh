#!/usr/bin/env bash
# Sets up, builds, and runs every test. Under CI=true the readers of untrusted input (picture
# decoders, bitmap reader, cleanup, trace, writers) and the command also run once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, every fuzz target runs for a short fixed time,
# the tests of the parallel work run under ThreadSanitizer, and last the Windows build is made from
# an empty library cache and every test program runs under wine; any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
# Each stage says when it begins and how long the run has taken so far, so that a slow stage shows.
stage() { echo "== $(date -u +%H:%M:%S) (+$(((SECONDS - started) / 60)) min): $*"; }

stage "the build and its tests"
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

if [[ "${CI:-}" == "true" ]]; then
  # -O1 and line tables only: what the sanitizers' reports need, built in about 60 % of the time
  # that -O2 with full debugging information takes.
  stage "AddressSanitizer and UndefinedBehaviorSanitizer"
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=None -DRASTREL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-O1 -g1 -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    >/dev/null
  # app_tests holds the conversions that read in pieces.
  cmake --build build-sanitize -j "$(nproc)" \
    --target raster_tests formats_tests cleanup_tests trace_tests export_tests app_tests cli_tests
  for t in raster_tests formats_tests cleanup_tests trace_tests export_tests app_tests; do
    build-sanitize/tests/$t --gtest_brief=1
  done
  # The command-line tests run this build's sanitized rastrel as a child process. A sanitizer
  # exits with a status of its own, which no test expects, and AddressSanitizer's reports (leaks
  # included) also go to files, so that a finding in the child fails the stage.
  reports=$PWD/build-sanitize/cli-sanitizer-report
  rm -f "$reports".*
  status=0
  ASAN_OPTIONS="log_path=$reports:exitcode=86" UBSAN_OPTIONS="print_stacktrace=1:exitcode=86" \
    build-sanitize/tests/cli_tests --gtest_brief=1 || status=$?
  if compgen -G "$reports.*" >/dev/null; then
    cat "$reports".*
    exit 1
  fi
  ((status == 0)) || exit "$status"

  # The fuzz targets, built with clang, each run for 19 s from seeds that our test support writes
  # (thirteen targets in the time ten took at 25 s); on 2 cores two run at a time. A finding
  # prints its report and its input in hex.
  stage "the fuzz targets"
  scripts/setup.sh --fuzz
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRASTREL_FUZZ=ON -DRASTREL_BUILD_TESTS=OFF -DRASTREL_BUILD_SHELL=OFF \
    -DRASTREL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$(nproc)" --target fuzz_targets
  tests/fuzz/run.sh build-fuzz 19 "$(nproc)"

  # ThreadSanitizer, built with clang, over the tests that run the work pool, the cleanup's bands,
  # the sinks' batches of rows, the trace's tables, the writers' blocks and the chains of the merge
  # grown ahead on 1 to 16 threads (the tests of one thread alone are left out: they start no
  # thread). Any report fails the run; nothing of ours is suppressed.
  stage "ThreadSanitizer"
  cmake -S . -B build-tsan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None \
    -DRASTREL_BUILD_SHELL=OFF -DCMAKE_CXX_FLAGS="-O2 -g1 -fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  cmake --build build-tsan -j "$(nproc)" --target common_tests cleanup_tests trace_tests export_tests \
    app_tests lines_sheet_tests
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
  build-tsan/tests/common_tests --gtest_brief=1
  build-tsan/tests/cleanup_tests --gtest_brief=1 --gtest_filter='*Bands*:*EveryThreadCount*'
  build-tsan/tests/app_tests --gtest_brief=1 --gtest_filter='StreamingPlanes.*:CleanupFile.*'
  build-tsan/tests/trace_tests --gtest_brief=1
  build-tsan/tests/export_tests --gtest_brief=1
  build-tsan/tests/lines_sheet_tests --gtest_brief=1 --gtest_filter='*Pool*'

  # The Windows build from nothing: the libraries and Qt from Debian's source packages into a
  # cache of its own (so that a stale one of this machine hides no step), the project, every
  # test program under wine, the byte comparison with this build, the zip and the installer.
  stage "the Windows build"
  win_cache=$(mktemp -d)
  trap 'rm -rf "$win_cache"' EXIT
  RASTREL_WIN_CACHE=$win_cache scripts/windows.sh
fi
stage "done"
