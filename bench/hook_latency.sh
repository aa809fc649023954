#!/bin/bash
# What the Claude CLI hook costs per tool call: median and 95th-percentile wall time of one
# run of the installed hook program over a mixed table of calls (passes, denials, rewrites,
# compound commands, file rules), beside `bash -c true` measured in the same run, and the
# ratio of the two (goal: 0.5 or less). Prints, asserts nothing.
#
#   bench/hook_latency.sh [build-dir] [rounds]     (default build/, 40 rounds over the table)
set -euo pipefail

SRC=${QUILLET_SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
BUILD="$SRC/build"
# `make bench` passes the build folder first.
if [[ -d ${1:-} ]]; then
  BUILD=$(cd "$1" && pwd)
  shift
fi
ROUNDS=${1:-40}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
# Installed as the app installs it: the hook finds the Trash helper beside its folder.
GR="$HOME/.config/quillet/guardrails"
mkdir -p "$GR"
cp -R "$SRC/guardrails/." "$GR/"
cp -R "$BUILD/guardrails-generated/." "$GR/"
HOOK="$GR/hooks/pre-tool-use"
WS="$HOME/quillet"
mkdir -p "$WS" "$HOME/.config/quillet"
# A setup file like a real one, so every call pays for reading it.
printf '{"completed": true, "workspacePath": "%s", "preferences": {"workspaceOnly": "true"}}\n' \
  "$WS" >"$HOME/.config/quillet/setup.json"
export QUILLET_SESSION=1 QUILLET_WORKSPACE="$WS" QUILLET_WORKSPACE_ONLY=1

# A heredoc-sized command, as the CLI sends when it writes a file through the shell.
big=$(printf 'echo "line %d of a generated file, with a > /tmp/x inside quotes"\n' $(seq 1 400))

calls=()
add_bash() { calls+=("$(jq -cn --arg c "$1" '{tool_name: "Bash", tool_input: {command: $c}}')"); }
add_file() { calls+=("$(jq -cn --arg t "$1" --arg p "$2" '{tool_name: $t, tool_input: {file_path: $p}}')"); }
add_bash 'ls -la'
add_bash 'git status && git diff --stat'
add_bash 'rm -rf build'
add_bash 'rm -rf /etc/foo'
add_bash 'mv a.txt /tmp/b.txt'
add_bash 'cp notes.txt sub/'
add_bash "python3 -c 'import os; os.remove(\"a\")'"
add_bash 'echo "x > /etc/motd" > out.txt'
add_bash 'npm test 2>/dev/null | tail -5'
add_bash 'cd sub && for f in *.log; do rm "$f"; done'
add_bash "bash -lc 'make -C build && ./build/app --version' | tee -a log.txt"
add_bash 'find . -name "*.o" -exec rm {} +'
add_bash 'D=/etc/x; sudo rm -rf "$D"'
add_bash "$big"
add_file Write "$WS/notes.md"
add_file Edit /etc/hosts
add_file Read "$WS/notes.md"

i=0
for c in "${calls[@]}"; do
  printf '%s' "$c" >"$tmp/call.$i"
  i=$((i + 1))
done


: >"$tmp/hook.us"
: >"$tmp/base.us"
cd "$WS"
for ((r = 0; r < ROUNDS; r++)); do
  for ((k = 0; k < ${#calls[@]}; k++)); do
    t0=${EPOCHREALTIME/./}
    "$HOOK" <"$tmp/call.$k" >/dev/null 2>&1 || true
    t1=${EPOCHREALTIME/./}
    echo $((10#$t1 - 10#$t0)) >>"$tmp/hook.us"

    t0=${EPOCHREALTIME/./}
    bash -c true
    t1=${EPOCHREALTIME/./}
    echo $((10#$t1 - 10#$t0)) >>"$tmp/base.us"
  done
done

# percentile <file> <p>: nearest-rank percentile of the numbers in the file.
percentile() {
  local n rank
  n=$(wc -l <"$1")
  rank=$(((n * $2 + 99) / 100))
  [ "$rank" -ge 1 ] || rank=1
  sort -n "$1" | sed -n "${rank}p"
}

hook_med=$(percentile "$tmp/hook.us" 50)
hook_p95=$(percentile "$tmp/hook.us" 95)
base_med=$(percentile "$tmp/base.us" 50)
base_p95=$(percentile "$tmp/base.us" 95)
samples=$(wc -l <"$tmp/hook.us")

ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "hook latency over $samples calls (${#calls[@]} kinds x $ROUNDS rounds)"
printf '  %-16s median %-10s p95 %s\n' "pre-tool-use" "$(ms "$hook_med")" "$(ms "$hook_p95")"
printf '  %-16s median %-10s p95 %s\n' "bash -c true" "$(ms "$base_med")" "$(ms "$base_p95")"
printf '  ratio            median %-10s p95 %s   (goal: median 0.5 or less)\n' "$(ratio "$hook_med" "$base_med")" "$(ratio "$hook_p95" "$base_p95")"
