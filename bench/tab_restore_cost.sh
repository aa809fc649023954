#!/bin/bash
# What keeping tabs costs a terminal flood: throughput of a `cat` with restoring on ÷ off, in
# Chromium against quillet-web. Prints, asserts nothing.
#
#   bench/tab_restore_cost.sh [build-dir] [megabytes]   (default: build, 64 MiB)
set -euo pipefail
SRC=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
BUILD=${1:-build}
MB=${2:-64}
export QUILLET_WEB=${QUILLET_WEB:-$BUILD/quillet-web}
export QUILLET_SOURCE_DIR=$SRC
node "$SRC/bench/tab_restore_cost.bench.mjs" "$MB"
