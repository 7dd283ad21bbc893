#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking need. Safe to run again:
# it asks apt only for what is missing, and runs `apt-get update` once, before the first install.
#   scripts/setup.sh           for building and testing
#   scripts/setup.sh --bench   also potrace and hyperfine, for the side-by-side benchmark
#   scripts/setup.sh --fuzz    also clang and its libFuzzer and sanitizer runtimes, for the fuzz
#                              targets (xxd shows a finding's input)
#   scripts/setup.sh --windows also the cross tools of scripts/windows.sh: mingw-w64 with POSIX
#                              threads, wine64, NSIS, and what unpacks and builds Debian's
#                              source packages (dpkg-dev, nasm for libjpeg-turbo's SIMD code,
#                              ninja, the build machine's Qt tools for qtbase)
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libcli11-dev
  # The picture decoders of the raster library; the tests write their fixtures with them too.
  libtiff-dev libpng-dev libjpeg62-turbo-dev libgif-dev
  googletest libgtest-dev libgmock-dev
  python3 locales
  # The real readers that the end-to-end tests open our DXF files with.
  python3-ezdxf gdal-bin
  # The desktop program: Qt 6 Widgets, Qt's own Japanese texts for the standard buttons and
  # dialogs, and a Japanese gothic font for the windows.
  qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic
  # The end-to-end run of the desktop program on a virtual display, driven as a user would.
  xvfb xdotool x11-utils imagemagick
)
bench_packages=(potrace hyperfine)
fuzz_packages=(clang libclang-rt-14-dev xxd)
windows_packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 wine nsis zip unzip
  dpkg-dev nasm ninja-build qt6-base-dev-tools xvfb
)

want=("${packages[@]}")
[[ "${1:-}" == "--bench" ]] && want+=("${bench_packages[@]}")
[[ "${1:-}" == "--fuzz" ]] && want+=("${fuzz_packages[@]}")
# Wine's recommended packages (sound, printing, scanning, media) play no part in the tests.
lean=()
[[ "${1:-}" == "--windows" ]] && lean=("${windows_packages[@]}")

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)

missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${want[@]}")
mapfile -t missing_lean < <(missing_of "${lean[@]}")
if ((${#missing[@]} + ${#missing_lean[@]})); then
  "${as_root[@]}" apt-get update
fi
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "${missing[@]}"
fi
if ((${#missing_lean[@]})); then
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends \
    "${missing_lean[@]}"
fi

# The number-format tests check that a locale with a decimal comma changes nothing in our files.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  "${as_root[@]}" locale-gen >/dev/null
fi
