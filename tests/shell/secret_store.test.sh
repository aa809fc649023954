#!/usr/bin/env bash
# The secret store against a real Secret Service: gnome-keyring-daemon on a private session bus,
# in a throwaway home, unlocked with a throwaway password. Runs the secret-store cases of the
# unit test binary there; the case that locks the keyring runs last, in a process of its own.
set -euo pipefail

tests_bin="${QUILLET_BUILD_DIR:?QUILLET_BUILD_DIR must point at the build}/tests/quillet_tests"
[[ -x "$tests_bin" ]] || { echo "missing $tests_bin (build quillet_tests first)" >&2; exit 1; }
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"

env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" \
  XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
  XDG_CACHE_HOME="$tmp/home/.cache" TESTS_BIN="$tests_bin" \
  dbus-run-session -- bash -c '
    set -euo pipefail
    # Creates and unlocks the login keyring with the password from standard input.
    head -c 24 /dev/urandom | base64 | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # The daemon forks before it owns its bus name; wait (bounded) until it does.
    keyring_pid=""
    for _ in $(seq 1 100); do
      keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
        | awk "/uint32/ {print \$2}") || true
      [[ -n "$keyring_pid" ]] && break
      sleep 0.1
    done
    [[ -n "$keyring_pid" ]] || { echo "the keyring daemon never appeared on the session bus" >&2; exit 1; }
    trap "[[ -n \"\$keyring_pid\" ]] && kill \"\$keyring_pid\" 2>/dev/null || true" EXIT
    export QUILLET_TEST_SECRET_SERVICE=1
    "$TESTS_BIN" --gtest_filter="SecretStoreDaemon.*:SecretStoreNoService.*" --gtest_brief=1
    QUILLET_TEST_SECRET_SERVICE_LOCK=1 "$TESTS_BIN" --gtest_filter="SecretStoreLocked.*" --gtest_brief=1
  ' 2> >(grep -v -e "Failed to set fd limit" -e "transient service directory" >&2)
