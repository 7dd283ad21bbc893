#!/usr/bin/env bash
# Sets up, builds, and converts the bundled sample drawing with the default three cleanup
# iterations into a DXF file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p out
build/cli/rastrel --output out/plan-a6.dxf samples/plan-a6.bmp
