#!/usr/bin/env bash
# Account sign-in with the real desktop pieces: xdg-open found by name with no display and
# BROWSER pointing at a recording stand-in, and a real gnome-keyring on a private bus. Then
# every file the run left under its HOME and temporary folder, and everything it printed, is
# searched for a session token: none may hold one in the clear.
set -euo pipefail

src="${QUILLET_SOURCE_DIR:?QUILLET_SOURCE_DIR must point at the sources}"
tests_bin="${QUILLET_BUILD_DIR:?QUILLET_BUILD_DIR must point at the build}/tests/quillet_tests"
[[ -x "$tests_bin" ]] || { echo "missing $tests_bin (build quillet_tests first)" >&2; exit 1; }
for tool in xdg-open curl node openssl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"

status=0
# No DISPLAY or WAYLAND_DISPLAY: xdg-open falls back to BROWSER, as on a plain Linux session.
env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 HOME="$tmp/home" TMPDIR="$tmp/tmp" \
  XDG_RUNTIME_DIR="$tmp/runtime" XDG_DATA_HOME="$tmp/home/.local/share" \
  XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
  BROWSER="$src/tests/support/recording_browser.sh" QUILLET_TEST_ACCOUNT_DESKTOP=1 \
  "$src/tests/support/with_keyring.sh" \
  "$tests_bin" --gtest_filter='AccountDesktop.*' --gtest_brief=1 >"$tmp/output.log" 2>&1 || status=$?
cat "$tmp/output.log"
[[ $status -eq 0 ]] || { echo "FAIL: the desktop account tests failed" >&2; exit 1; }
grep -q 'PASSED.*2 tests' "$tmp/output.log" || { echo "FAIL: the desktop account tests did not all run" >&2; exit 1; }

# Every token the fake service hands out starts with "tok_" and a long random tail.
if leaks=$(grep -rlaE 'tok_[A-Za-z0-9_-]{20,}' "$tmp" 2>/dev/null); [[ -n "$leaks" ]]; then
  echo "FAIL: a session token was found in the clear in:" >&2
  echo "$leaks" >&2
  exit 1
fi
echo "ok - browser sign-in through xdg-open, token only in the keyring"
