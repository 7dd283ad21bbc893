#!/usr/bin/env bash
# rastrel.exe of the Windows build under wine against the Linux build's rastrel on the A0 sheet
# (600 dpi, 558 million pixels), with 0 and 3 cleanup iterations: the median wall time of a few
# runs and the peak memory (maximum resident set) of each, both pinned to the same core and on one
# thread. The Windows build must not be more than 1.5 times slower nor need more memory.
#   bench/windows_vs_linux.sh [BUILD_LINUX [BUILD_WIN [RUNS]]]   (defaults: build build-win 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(cd "${1:-build}" && pwd)
win_build=$(cd "${2:-build-win}" && pwd)
runs=${3:-3}
core=${RASTREL_BENCH_CORE:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sheet=$work/a0.bmp
"$linux_build/bench/make_drawing" A0 "$sheet" >/dev/null
ls -l "$sheet" | awk '{printf "sheet: A0, %.0f MB 1-bit BMP\n", $5 / 1e6}'
# wine's server and helper processes are started once beforehand, so that no run pays for them;
# the runs then call wine itself with the environment the wrapper sets.
"$root/scripts/wine-run" "$win_build" cmd /c exit </dev/null >/dev/null 2>&1 || true
export WINEPREFIX=$win_build/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
WINEPATH=$(paste -sd';' "$win_build/wine-path")
export WINEPATH

# One run: "seconds kilobytes" of the program that /usr/bin/time starts.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" taskset -c "$core" "$@" >/dev/null 2>&1 </dev/null
  cat "$work/time"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# What starting costs before any work: each program printing only its version, so that the
# columns below can be read less wine's own part.
baseline() {
  local label=$1
  shift
  : >"$work/start"
  for _ in $(seq "$runs"); do measure "$@" --version >>"$work/start"; done
  sort -n "$work/start" | awk -v l="$label" '{s[NR] = $1; m = $2 > m ? $2 : m}
    END {printf "%s --version: %.2f s, %.1f MB\n", l, s[int((NR + 1) / 2)], m / 1024}'
}
baseline "rastrel" "$linux_build/cli/rastrel"
baseline "rastrel.exe under wine" wine "$win_build/cli/rastrel.exe"

printf '%-8s %-8s %10s %12s %10s %12s %8s %8s\n' passes format linux_s linux_MB wine_s wine_MB \
  time_x memory_x
for passes in 0 3; do
  for side in linux windows; do
    : >"$work/$side"
    for _ in $(seq "$runs"); do
      if [[ $side == linux ]]; then
        measure "$linux_build/cli/rastrel" -q -t 1 -p "$passes" -o "$work/out-l.dxf" "$sheet" >>"$work/$side"
      else
        measure wine "$win_build/cli/rastrel.exe" -q -t 1 -p "$passes" -o "Z:$work/out-w.dxf" \
          "Z:$sheet" >>"$work/$side"
      fi
    done
  done
  cmp -s "$work/out-l.dxf" "$work/out-w.dxf" || echo "warning: the two DXF files differ" >&2
  ls=$(cut -d' ' -f1 "$work/linux" | median)
  lm=$(cut -d' ' -f2 "$work/linux" | sort -n | tail -n 1)
  ws=$(cut -d' ' -f1 "$work/windows" | median)
  wm=$(cut -d' ' -f2 "$work/windows" | sort -n | tail -n 1)
  awk -v p="$passes" -v ls="$ls" -v lm="$lm" -v ws="$ws" -v wm="$wm" 'BEGIN {
    printf "%-8s %-8s %10.2f %12.1f %10.2f %12.1f %8.2f %8.2f\n", p, "dxf", ls, lm / 1024, ws,
      wm / 1024, ws / ls, wm / lm }'
done
