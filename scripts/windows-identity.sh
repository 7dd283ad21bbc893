#!/usr/bin/env bash
# The Windows build's rastrel.exe, run under wine, must write byte for byte the files that the
# Linux build's rastrel writes: the bundled sample saved as text, DXF and JWC, with 0 and 3
# cleanup iterations, with --threshold (a level and auto) and with --preview; and a generated A4
# sheet turned by a degree, large enough for the merge to grow its chains on the pool, with
# --deskew and --merge-lines.
#   scripts/windows-identity.sh BUILD_WIN [LINUX_RASTREL]
# Without LINUX_RASTREL the Linux command is built (build/ when it is configured, else a folder of
# its own inside BUILD_WIN), and with it the generator of the sheet.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "$1" && pwd)
linux=${2:-}
if [[ -z $linux ]]; then
  reference=$root/build
  if [[ ! -f $reference/CMakeCache.txt ]]; then
    reference=$build/linux-reference
    cmake -S . -B "$reference" -DCMAKE_BUILD_TYPE=Release -DRASTREL_BUILD_TESTS=OFF \
      -DRASTREL_BUILD_SHELL=OFF -DRASTREL_BUILD_BENCH=ON >/dev/null
  fi
  cmake --build "$reference" --target rastrel make_drawing -j"$(nproc)" >/dev/null
  linux=$reference/cli/rastrel
  drawing=$reference/bench/make_drawing
else
  drawing=$(dirname "$linux")/../bench/make_drawing
fi
windows=$build/cli/rastrel.exe
work=$(mktemp -d "$build/identity.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp samples/plan-a6.bmp "$work/plan.bmp"
"$drawing" --turn 1 A4 "$work/turned.bmp" >/dev/null

cases=(
  "-p 0 -f txt" "-p 0 -f dxf" "-p 0 -f jwc"
  "-p 3 -f txt" "-p 3 -f dxf" "-p 3 -f jwc"
  "-p 0 -f dxf --threshold 128" "-p 3 -f jwc --threshold auto"
  "-p 3 -f dxf --preview @.png" "-p 0 -f txt --threshold auto --preview @.png --preview-size 300"
  "turned: -p 0 -f dxf --deskew --merge-lines" "turned: -p 0 -f txt -t 3 --merge-lines=2"
)
failed=0
n=0
for options in "${cases[@]}"; do
  n=$((n + 1))
  input=plan.bmp
  if [[ $options == turned:* ]]; then
    input=turned.bmp
    options=${options#turned: }
  fi
  for side in linux windows; do
    mkdir -p "$work/$side/$n"
    # Relative names, so both commands see the same arguments.
    args=(${options//@/out})
    if [[ $side == linux ]]; then
      (cd "$work/$side/$n" && "$linux" -q "${args[@]}" -o out "$work/$input" >stdout.txt)
    else
      (cd "$work/$side/$n" && "$root/scripts/wine-run" "$build" "$windows" -q "${args[@]}" -o out \
        "../../$input" >stdout.txt </dev/null)
    fi
    rm "$work/$side/$n/stdout.txt"
  done
  if diff -r -q "$work/linux/$n" "$work/windows/$n" >/dev/null; then
    files=$(cd "$work/linux/$n" && ls | tr '\n' ' ')
    echo "same: $input $options -> $files"
  else
    echo "DIFFERENT: $input $options"
    diff -r -q "$work/linux/$n" "$work/windows/$n" || true
    failed=$((failed + 1))
  fi
done
echo "$((n - failed)) passed, $failed failed"
((failed == 0))
