#!/bin/bash
# End-to-end terminal throughput, beside the same terminal widget fed inside the page, as
# ratios: in Chromium against quillet-web (plus memory and typing during a flood), then in the
# desktop window under Xvfb when it is built. Prints, asserts nothing.
#
#   bench/terminal_throughput.sh [build-dir] [megabytes]   (default: build, 32 MiB)
set -euo pipefail
SRC=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
BUILD=${1:-build}
MB=${2:-32}
export QUILLET_WEB=${QUILLET_WEB:-$BUILD/quillet-web}
export QUILLET_SOURCE_DIR=$SRC
node "$SRC/bench/terminal_throughput.bench.mjs" "$MB"

desktop=$BUILD/bench/bench_terminal
if [[ ! -x "$desktop" ]]; then
  echo "terminal_throughput: $desktop is not built (the desktop shell is off?)" >&2
  exit 0
fi
if ! command -v xvfb-run >/dev/null; then
  echo "terminal_throughput: xvfb-run is missing; no desktop window figure" >&2
  exit 0
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/quillet" "$home/.config/quillet"
printf '{"completed": true, "completedAt": "2026-01-01T00:00:00Z", "workspacePath": "%s"}\n' "$home/quillet" \
  >"$home/.config/quillet/setup.json"
# The same lines as the browser run: 80 printable columns, like a build log.
line=0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-quillet
lines=$(((MB * 1024 * 1024 + ${#line}) / (${#line} + 1)))
# yes ends on the closed pipe, which pipefail would count as a failure.
yes "$line" | head -n "$lines" >"$home/flood.txt" || [[ -s "$home/flood.txt" ]]
HOME=$home SHELL=/bin/bash GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$desktop" "$home/flood.txt" \
  "$SRC/frontend/node_modules/@xterm/xterm/lib/xterm.js" "$SRC/bench/widget_alone.js" 2>/dev/null
