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
# Start-up times vary by a fifth from run to run on a busy machine, the bare window's as much as
# the app's: their ratio needs many runs to mean something. A timing run takes about a second.
startRuns=${QUILLET_BENCH_START_RUNS:-15}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
onDisplay() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>/dev/null; }

# "count best spread median" of the numbers `pattern` picks out of the lines on standard input
# (spread: best minus worst); nothing when there is none. `lowest` when smaller is better.
figures() {
  local pattern=$1 order=${2:-highest}
  awk -v order="$order" -v pattern="$pattern" '
    { if (match($0, pattern)) { v = substr($0, RSTART, RLENGTH); gsub(/[^0-9.]/, "", v); n++; x[n] = v + 0 } }
    END {
      if (n == 0) exit
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
      best = (order == "lowest") ? x[1] : x[n]
      median = (n % 2) ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
      printf "%d %.3f %.3f %.3f\n", n, best, x[n] - x[1], median
    }'
}

# One line for a figure: its label, then what figures() found.
summarise() {
  local label=$1 n best spread median
  read -r n best spread median <<<"$2"
  if [[ -z "$n" ]]; then echo "$label: no figure"; return; fi
  echo "$label, best of $n: $best (spread $spread, median $median)"
}

echo "== event delivery, ${megabytes} MB of 8 KB events, ${runs} run(s) per shell =="
gtkRuns=$(for ((i = 0; i < runs; i++)); do onDisplay "$bench/bench_events" gtk "$megabytes"; done)
webRuns=$(for ((i = 0; i < runs; i++)); do node "$here/web_events.mjs" "$bench/bench_events" "$megabytes"; done)
printf '%s\n%s\n' "$gtkRuns" "$webRuns"
summarise "gtk shell: delivery / PTY drain" "$(figures "drain = [0-9.]+" <<<"$gtkRuns")"
summarise "browser shell: delivery / PTY drain" "$(figures "drain = [0-9.]+" <<<"$webRuns")"

echo "== start-up: first round trip, ${startRuns} run(s) each, taken in turn =="
# In turn rather than one kind after another, so a slow spell of the machine falls on all three.
# Each round also gives a ratio of its own: the machine's pace drifts by more than the gap being
# measured, and three runs back to back share most of it.
tripOf() { grep -o "trip [0-9]*" <<<"$1" | grep -o "[0-9]*$"; }
timings="" rounds=""
for ((i = 0; i < startRuns; i++)); do
  a=$(onDisplay "$bench/bench_startup" app timing)
  b=$(onDisplay "$bench/bench_startup" bare timing)
  s=$(onDisplay "$bench/bench_startup" bare-sandboxed timing)
  timings+="$a"$'\n'"$b"$'\n'"$s"$'\n'
  ta=$(tripOf "$a") tb=$(tripOf "$b") ts=$(tripOf "$s")
  [[ -n "$ta" && -n "$tb" && -n "$ts" ]] && rounds+="$ta $tb $ts"$'\n'
done
app=$(grep '^quillet window' <<<"$timings" | figures "trip [0-9]+" lowest)
bare=$(grep '^bare' <<<"$timings" | figures "trip [0-9]+" lowest)
sandboxed=$(grep '^sandboxed' <<<"$timings" | figures "trip [0-9]+" lowest)
summarise "quillet window: first round trip ms" "$app"
summarise "bare window: first round trip ms" "$bare"
summarise "sandboxed bare window: first round trip ms" "$sandboxed"
# The ratios of the best runs and of the medians; the sandboxed bare window shows how much of the
# gap is the web process sandbox, which the app keeps.
ratio() {
  local what=$3 n a_best a_median b_best b_median _
  read -r n a_best _ a_median <<<"$1"
  read -r n b_best _ b_median <<<"$2"
  [[ -n "$a_best" && -n "$b_best" ]] || return 0
  awk -v what="$what" -v ab="$a_best" -v am="$a_median" -v bb="$b_best" -v bm="$b_median" 'BEGIN {
    if (bb > 0 && bm > 0) printf "first round trip, quillet window / %s: best %.2f, median %.2f\n", what, ab / bb, am / bm
  }'
}
ratio "$app" "$bare" "bare window"
ratio "$app" "$sandboxed" "sandboxed bare window"
awk 'NF == 3 && $2 > 0 && $3 > 0 { n++; b[n] = $1 / $2; s[n] = $1 / $3 }
  function median(x, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
    return (n % 2) ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2
  }
  END {
    if (n == 0) exit
    printf "first round trip, quillet window / bare window, round by round: median %.2f over %d rounds\n", median(b, n), n
    printf "first round trip, quillet window / sandboxed bare window, round by round: median %.2f over %d rounds\n", median(s, n), n
  }' <<<"$rounds"

echo "== idle memory, one run each =="
for mode in app bare bare-sandboxed; do onDisplay "$bench/bench_startup" "$mode"; done
