#!/usr/bin/env bash
# Runs a command on a private D-Bus session bus that has a real Secret Service: a throwaway
# gnome-keyring-daemon whose login keyring is created and unlocked with a random password. HOME
# and XDG_RUNTIME_DIR must already point at throwaway folders (the keyring lives there).
#   with_keyring.sh command [args...]
# The command's exit status is the script's; the daemon ends with it.
set -euo pipefail
for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bootstrap installs it)" >&2; exit 1; }
done
exec dbus-run-session -- bash -c '
  set -euo pipefail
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
  trap "kill \"$keyring_pid\" 2>/dev/null || true" EXIT
  "$@"
' with_keyring "$@" 2> >(grep --line-buffered -v -e "Failed to set fd limit" -e "transient service directory" >&2)
