#!/usr/bin/env bash
# Runs every fuzz target of a build for a fixed time, a few at a time, from fresh seed files.
# Any finding (a crash, a sanitizer report, a leak, a timeout, memory past the limit) fails the
# run: the target's report and the input that caused it, in hex, are printed.
#   tests/fuzz/run.sh BUILD_FOLDER SECONDS_EACH [TARGETS_AT_ONCE]
# The work goes to BUILD_FOLDER/fuzz-run: seeds/, corpus/<target>/ (what each run added) and
# findings/<target>/ (the inputs that failed), with a log per target.
set -euo pipefail

build=${1:?build folder}
seconds=${2:?seconds for each target}
at_once=${3:-2}
# A fixed seed makes a short run repeatable (FUZZ_SEED=0 lets libFuzzer choose one).
seed=${FUZZ_SEED:-1}
# Each run may take up to 2 GB; six at once stay well inside the machine's memory.
((at_once > 6)) && at_once=6
targets=(bitmap raster_image tiff png jpeg gif netpbm icon metafile cleanup sources bitmap_roads
  command)

# UndefinedBehaviorSanitizer shows where a finding came from only when asked.
export UBSAN_OPTIONS=print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}

work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work"
"$build/tests/fuzz/make_seeds" "$work/seeds"

# One target: the corpus folder comes first, so new inputs go there and the seeds stay as made.
# An input that runs longer than 30 s counts as a hang.
run_target() {
  local target=$1 status
  mkdir -p "$work/corpus/$target" "$work/findings/$target"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=30 -seed="$seed" \
    -report_slow_units=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/$target/" "$work/corpus/$target" "$work/seeds/$target" \
    >"$work/$target.log" 2>&1 && status=0 || status=$?
  echo "$status" >"$work/$target.status"
}

for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= at_once)); do
    wait -n || true
  done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  status=$(cat "$work/$target.status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$target.log")
  findings=("$work/findings/$target"/*)
  if ((status == 0)) && [[ ! -e "${findings[0]}" ]]; then
    printf 'fuzz_%-13s %10s runs %7s/s  no finding\n' "$target" "${runs:-?}" "${speed:-?}"
    continue
  fi
  failed=1
  echo "fuzz_$target: FINDING (exit status $status)"
  grep -v -e '^#[0-9]' -e '^INFO:' -e 'NEW_FUNC' "$work/$target.log" | tail -n 80
  for finding in "${findings[@]}"; do
    [[ -e "$finding" ]] || continue
    echo "--- $finding ($(stat -c %s "$finding") bytes); to reproduce:"
    echo "    $build/tests/fuzz/fuzz_$target $finding"
    if command -v xxd >/dev/null; then
      xxd "$finding" | head -n 64
    else
      od -A x -t x1z "$finding" | head -n 64
    fi
  done
done
exit $failed
