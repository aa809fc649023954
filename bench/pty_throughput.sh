#!/bin/bash
# Terminal sessions under load: PTY throughput through TerminalService beside a raw PTY drain
# of the same child output (ratio), and memory during a 1 GB flood into a slowly-reading page.
# Prints, asserts nothing.
#
#   bench/pty_throughput.sh [build-dir] [megabytes] [flood-megabytes]   (default: build, 256, 1024)
set -euo pipefail
BUILD=${1:-build}
BIN="$BUILD/bench/pty_throughput"
if [[ ! -x $BIN ]]; then
  ninja -C "$BUILD" pty_throughput >/dev/null
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Sessions read HOME (trace folder, command path); keep them away from the real one.
HOME="$tmp" "$BIN" "${2:-256}" "${3:-1024}"
