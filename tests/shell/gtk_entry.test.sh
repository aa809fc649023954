#!/usr/bin/env bash
# The desktop entry point without a display: exactly one "Error: " line on standard error,
# nothing else, and exit status 0.
set -uo pipefail
binary="$QUILLET_BUILD_DIR/quillet"
if [[ ! -x "$binary" ]]; then
  echo "skip: $binary not built (desktop shell off)"
  exit 0
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

err="$home/stderr"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" GSETTINGS_BACKEND=memory "$binary" 2>"$err" >/dev/null
status=$?
fail=0
if [[ $status -ne 0 ]]; then
  echo "exit status $status, want 0"
  fail=1
fi
lines=$(wc -l <"$err")
if [[ $lines -ne 1 ]]; then
  echo "want exactly one line on standard error, got $lines:"
  cat "$err"
  fail=1
fi
if ! head -n1 "$err" | grep -q '^Error: .'; then
  echo "the line must start with \"Error: \":"
  cat "$err"
  fail=1
fi
exit $fail
