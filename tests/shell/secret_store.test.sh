#!/usr/bin/env bash
# The secret store against a real Secret Service: gnome-keyring-daemon on a private session bus,
# in a throwaway home, unlocked with a throwaway password. Runs the secret-store cases of the
# unit test binary there; the case that locks the keyring runs last, in a process of its own.
set -euo pipefail

tests_bin="${QUILLET_BUILD_DIR:?QUILLET_BUILD_DIR must point at the build}/tests/quillet_tests"
[[ -x "$tests_bin" ]] || { echo "missing $tests_bin (build quillet_tests first)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/runtime"
chmod 700 "$tmp/runtime"

env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" \
  XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
  XDG_CACHE_HOME="$tmp/home/.cache" TESTS_BIN="$tests_bin" \
  "${QUILLET_SOURCE_DIR:?QUILLET_SOURCE_DIR must point at the sources}/tests/support/with_keyring.sh" bash -c '
    set -euo pipefail
    export QUILLET_TEST_SECRET_SERVICE=1
    "$TESTS_BIN" --gtest_filter="SecretStoreDaemon.*:SecretStoreNoService.*" --gtest_brief=1
    QUILLET_TEST_SECRET_SERVICE_LOCK=1 "$TESTS_BIN" --gtest_filter="SecretStoreLocked.*" --gtest_brief=1
  '
