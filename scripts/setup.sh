#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and benchmarking need. Safe to run again.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libcli11-dev
  googletest libgtest-dev libgmock-dev
  python3
)
# Only for the benchmarks' side-by-side comparison; the tests do not need them.
bench_packages=(potrace hyperfine)

want=("${packages[@]}")
if [[ "${1:-}" == "--bench" ]]; then
  want+=("${bench_packages[@]}")
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi
