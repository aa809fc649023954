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
runs=${QUILLET_BENCH_RUNS:-3}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
onDisplay() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>/dev/null; }

# Best of the runs and the spread (best minus worst) of the numbers `pattern` picks out of the
# lines on standard input; `lowest` when smaller is better.
summarise() {
  local label=$1 pattern=$2 order=${3:-highest}
  awk -v label="$label" -v order="$order" -v pattern="$pattern" '
    { if (match($0, pattern)) { v = substr($0, RSTART, RLENGTH); gsub(/[^0-9.]/, "", v); n++; x[n] = v + 0 } }
    END {
      if (n == 0) { print label ": no figure"; exit }
      best = x[1]; worst = x[1]
      for (i = 2; i <= n; i++) {
        if ((order == "lowest") ? x[i] < best : x[i] > best) best = x[i]
        if ((order == "lowest") ? x[i] > worst : x[i] < worst) worst = x[i]
      }
      d = best - worst; if (d < 0) d = -d
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
      median = (n % 2) ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
      printf "%s, best of %d: %.3f (spread %.3f, median %.3f)\n", label, n, best, d, median
    }'
}

echo "== event delivery, ${megabytes} MB of 8 KB events, ${runs} run(s) per shell =="
gtkRuns=$(for ((i = 0; i < runs; i++)); do onDisplay "$bench/bench_events" gtk "$megabytes"; done)
webRuns=$(for ((i = 0; i < runs; i++)); do node "$here/web_events.mjs" "$bench/bench_events" "$megabytes"; done)
printf '%s\n%s\n' "$gtkRuns" "$webRuns"
summarise "gtk shell: delivery / PTY drain" "drain = [0-9.]+" <<<"$gtkRuns"
summarise "browser shell: delivery / PTY drain" "drain = [0-9.]+" <<<"$webRuns"

echo "== start-up and idle memory, ${runs} run(s) each, taken in turn =="
# In turn rather than one kind after another, so a slow spell of the machine falls on all three.
startRuns=$(for ((i = 0; i < runs; i++)); do
  for mode in app bare bare-sandboxed; do onDisplay "$bench/bench_startup" "$mode"; done
done)
printf '%s\n' "$startRuns"
appStats=$(grep '^quillet window' <<<"$startRuns" | summarise "quillet window: first round trip ms" "trip [0-9]+" lowest)
bareStats=$(grep '^bare' <<<"$startRuns" | summarise "bare window: first round trip ms" "trip [0-9]+" lowest)
sandboxedStats=$(grep '^sandboxed' <<<"$startRuns" |
  summarise "sandboxed bare window: first round trip ms" "trip [0-9]+" lowest)
printf '%s\n' "$appStats" "$bareStats" "$sandboxedStats"
# The ratios of the best runs and of the medians; the sandboxed bare window shows how much of the
# gap is the web process sandbox, which the app keeps.
ratio() {
  awk -v a="$1" -v b="$2" -v what="$3" '
    function figure(line, name) {
      if (!match(line, name "[^0-9]*[0-9.]+")) return 0
      v = substr(line, RSTART, RLENGTH); sub(/^[^:]*: |^median /, "", v); return v + 0
    }
    BEGIN {
      ab = figure(a, "best of [0-9]+:"); bb = figure(b, "best of [0-9]+:")
      am = figure(a, "median "); bm = figure(b, "median ")
      if (bb > 0 && bm > 0) printf "first round trip, quillet window / %s: best %.2f, median %.2f\n", what, ab / bb, am / bm
    }'
}
ratio "$appStats" "$bareStats" "bare window"
ratio "$appStats" "$sandboxedStats" "sandboxed bare window"
