#!/usr/bin/env bash
# Sets up, builds, and converts the bundled sample drawing into a coordinate text file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
mkdir -p out
build/cli/rastrel --passes 0 --format txt --output out/plan-a6.txt samples/plan-a6.bmp
