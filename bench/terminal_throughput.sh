#!/bin/bash
# End-to-end terminal throughput in Chromium against quillet-web, beside the same terminal
# widget fed inside the page, as a ratio; plus memory during the flood. Prints, asserts nothing.
#
#   bench/terminal_throughput.sh [build-dir] [megabytes]   (default: build, 32 MiB)
set -euo pipefail
SRC=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
BUILD=${1:-build}
export QUILLET_WEB=${QUILLET_WEB:-$BUILD/quillet-web}
export QUILLET_SOURCE_DIR=$SRC
exec node "$SRC/bench/terminal_throughput.bench.mjs" "${2:-32}"
