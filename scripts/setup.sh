#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking need. Safe to run again:
# it asks apt only for what is missing, and runs `apt-get update` once, before the first install.
#   scripts/setup.sh           for building and testing
#   scripts/setup.sh --bench   also potrace and hyperfine, for the side-by-side benchmark
#   scripts/setup.sh --fuzz    also clang and its libFuzzer and sanitizer runtimes, for the fuzz
#                              targets (xxd shows a finding's input)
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

want=("${packages[@]}")
[[ "${1:-}" == "--bench" ]] && want+=("${bench_packages[@]}")
[[ "${1:-}" == "--fuzz" ]] && want+=("${fuzz_packages[@]}")

as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  "${as_root[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "${missing[@]}"
fi

# The number-format tests check that a locale with a decimal comma changes nothing in our files.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${as_root[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  "${as_root[@]}" locale-gen >/dev/null
fi
