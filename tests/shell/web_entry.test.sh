#!/usr/bin/env bash
# The browser shell's entry point: the address line it prints, and how it fails.
set -uo pipefail

bin="$QUILLET_BUILD_DIR/quillet-web"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
failures=0
check() {  # check <description> <condition...>
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

# Started normally it prints exactly one address line on standard output.
"$bin" >"$work/out" 2>"$work/err" &
server=$!
for _ in $(seq 1 100); do [[ -s "$work/out" ]] && break; sleep 0.1; done
line=$(head -n1 "$work/out")
check "prints its loopback address with a token" \
  grep -Eq '^quillet-web: http://127\.0\.0\.1:[0-9]+/\?token=[A-Za-z0-9_-]{43}$' <<<"$line"
port=$(sed -E 's|.*127\.0\.0\.1:([0-9]+)/.*|\1|' <<<"$line")
token=${line##*token=}
check "listens on loopback only" bash -c "ss -ltnH | awk '{print \$4}' | grep -qx '127.0.0.1:$port'"
check "serves the page with the token" \
  test "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/?token=$token")" = 200
check "refuses the page without it" test "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/")" = 403

# A port already taken is a shell failure: one "Error: " line, exit status 0.
"$bin" --port "$port" >"$work/out2" 2>"$work/err2"
rc=$?
check "busy port exits with status 0" test "$rc" = 0
check "busy port writes one Error line" test "$(wc -l <"$work/err2")" = 1
check "the line begins with Error: " grep -q '^Error: ' "$work/err2"
check "nothing on standard output" test ! -s "$work/out2"

# SIGTERM ends it cleanly.
kill -TERM "$server"
wait "$server"
check "exits 0 on SIGTERM" test $? = 0

# A bad argument is refused with usage.
"$bin" --bogus >/dev/null 2>"$work/err3"
check "unknown argument refused" test $? -ne 0
check "unknown argument named" grep -q -- '--bogus' "$work/err3"

exit $((failures > 0))
