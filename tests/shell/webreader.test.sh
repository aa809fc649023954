#!/bin/bash
# webreader.py against a stand-in for the browser automation module (tests/fixtures/webreader/
# fake): addresses, which links are followed, failures, exit statuses, and the JSON and markdown
# output compared with golden files. The page script itself runs in real Chromium in
# tests/e2e/webreader_page.e2e.mjs.
set -uo pipefail

SRC="${QUILLET_SOURCE_DIR:?}"
FIX="$SRC/tests/fixtures/webreader"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
mkdir -p "$HOME"
export PYTHONPATH="$FIX/fake" FAKE_PAGES="$FIX/pages.json" FAKE_LOG="$tmp/calls.log"
export PYTHONDONTWRITEBYTECODE=1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# read_site <args...>: $out, $status, and the calls in $calls.
read_site() {
  : >"$FAKE_LOG"
  out=$(python3 "$SRC/skills/webreader.py" "$@" 2>"$tmp/err")
  status=$?
  calls=$(cat "$FAKE_LOG")
}
json_field() { printf '%s' "$out" | python3 -c "import json,sys; print(json.load(sys.stdin)$1)"; }

# --- which address is read -----------------------------------------------------------------------
while IFS='|' read -r given expected; do
  read_site "$given" --wait 0
  [[ "$status" == 1 ]] || fail "'$given': status $status"
  [[ "$(json_field '["url"]')" == "$expected" ]] || fail "'$given' read as $(json_field '["url"]')"
  [[ "$(json_field '["error"]')" == "net::ERR_NAME_NOT_RESOLVED at $expected" ]] || fail "'$given' error"
  [[ "$(json_field '.keys()')" == "dict_keys(['url', 'error'])" ]] || fail "'$given' failed record holds more"
done <<'CASES'
example.test|https://example.test
httpbin.test/get|https://httpbin.test/get
http://plain.test/|http://plain.test/
HTTPS://upper.test|HTTPS://upper.test
localhost:8080/x|https://localhost:8080/x
CASES

# --- the launch, the stealth measures, load and wait ---------------------------------------------
read_site site.test --timeout 5000 --wait 250
[[ "$status" == 0 ]] || fail "plain read: status $status"
expected_launch='launch {"headless": true}'
[[ -x /usr/bin/chromium ]] && expected_launch='launch {"executable_path": "/usr/bin/chromium", "headless": true}'
[[ "$calls" == "$expected_launch"$'\ngoto https://site.test load 5000 stealth\nwait 250\nclose https://site.test\nbrowser closed' ]] ||
  fail "calls of a plain read: $calls"
[[ "$(json_field '.get("subpages")')" == None ]] || fail "a plain read has subpages"
[[ "$(json_field '["image_descriptions"].__len__()')" == 20 ]] || fail "image descriptions are not capped at 20"

# --- --deep: same-site navigation links, one per path, at most 8; a failing one is reported -------
read_site site.test --deep --wait 0
[[ "$status" == 0 ]] || fail "deep read: status $status"
printf '%s\n' "$out" >"$tmp/deep.json"
diff -u "$FIX/deep.golden.json" "$tmp/deep.json" || fail "deep read differs from deep.golden.json"
[[ "$(grep -c '^goto' <<<"$calls")" == 9 ]] || fail "deep read visited: $calls"

# --- --follow: paths against the address, http and https only; markdown ---------------------------
read_site https://site.test --follow "/pricing, ,file:///etc/passwd,/missing" --format markdown --wait 0
[[ "$status" == 0 ]] || fail "follow read: status $status"
printf '%s\n' "$out" >"$tmp/follow.md"
diff -u "$FIX/follow.golden.md" "$tmp/follow.md" || fail "follow read differs from follow.golden.md"
grep -q "goto file:" <<<"$calls" && fail "a file:// address was opened"
read_site https://site.test --deep --follow /pricing --wait 0
grep -q "goto https://site.test/pricing" <<<"$calls" && fail "--follow won over --deep"

# --- failures -------------------------------------------------------------------------------------
read_site nowhere.test --format markdown
[[ "$status" == 1 && "$out" == $'# Untitled\n**URL:** https://nowhere.test\n\n**Error:** net::ERR_NAME_NOT_RESOLVED at https://nowhere.test' ]] ||
  fail "failed read in markdown: $status '$out'"
FAKE_LAUNCH_FAIL=1 read_site site.test
[[ "$status" == 1 && "$(json_field '["error"]')" == "Executable doesn't exist" ]] || fail "browser that will not start: $status $out"
PYTHONPATH="$tmp" read_site site.test
[[ "$status" == 1 && "$(json_field '["error"]')" == *"playwright is not installed"* ]] || fail "without playwright: $out"
read_site site.test --format xml
[[ "$status" == 2 && "$(cat "$tmp/err")" == *"invalid choice: 'xml'"* ]] || fail "bad format: $status"

if ((failures)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "webreader: all checks passed"
