#!/usr/bin/env bash
# Event delivery throughput of both shells beside this machine's PTY drain rate, and the
# desktop window's start-up time and idle memory beside a bare WebKitGTK window.
#   bash bench/window_shells.sh <build dir>
set -uo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench"
if [[ ! -x "$bench/bench_events" ]]; then
  echo "window_shells: $bench/bench_events is not built (the desktop shell is off?)" >&2
  exit 0
fi
megabytes=${QUILLET_BENCH_MB:-100}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
onDisplay() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>/dev/null; }

echo "== event delivery, ${megabytes} MB of 8 KB events =="
onDisplay "$bench/bench_events" gtk "$megabytes"
node "$here/web_events.mjs" "$bench/bench_events" "$megabytes"

echo "== start-up and idle memory =="
onDisplay "$bench/bench_startup" app
onDisplay "$bench/bench_startup" bare
