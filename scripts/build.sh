#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/ (Release).
# Under CI=true warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRASTREL_WERROR=$werror >/dev/null
cmake --build build -j "$(nproc)"
