#!/bin/bash
# What the two AI command-line tools really read of our skill registrations. The pinned Claude
# and Codex CLIs (tests/peers) run offline in a temporary HOME against a loopback model; the
# requests they send it show which skills they loaded, under which names, and from where.
set -uo pipefail

SRC="${QUILLET_SOURCE_DIR:?}"
BUILD="${QUILLET_BUILD_DIR:?}"
CLAUDE="$SRC/tests/peers/node_modules/.bin/claude"
CODEX="$SRC/tests/peers/node_modules/.bin/codex"
PROBE="$BUILD/tests/skill_register_probe"
for tool in "$CLAUDE" "$CODEX" "$PROBE"; do
  if [ ! -x "$tool" ]; then
    echo "FAIL: $tool is missing (npm ci --prefix '$SRC/tests/peers'; build the tests)" >&2
    exit 1
  fi
done

tmp=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export HOME="$tmp/home"
mkdir -p "$HOME"
cd "$HOME" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

requests="$tmp/requests.jsonl"
node "$SRC/tests/shell/lib/loopback_model.mjs" "$requests" >"$tmp/port" 2>"$tmp/server.err" &
server_pid=$!
for _ in $(seq 1 300); do
  grep -q '^port ' "$tmp/port" 2>/dev/null && break
  sleep 0.1
done
port=$(awk '/^port /{print $2}' "$tmp/port")
[ -n "$port" ] || { echo "FAIL: loopback model did not start: $(cat "$tmp/server.err")" >&2; exit 1; }

"$PROBE" google market-data pdf-tools web-reader || fail "registration failed"
# Two folders of other origins: one only in the shared agents folder, one without front matter.
mkdir -p "$HOME/.agents/skills/agents-only" "$HOME/.codex/skills/no-front-matter"
printf -- '---\nname: agents-only\ndescription: Only in the shared folder.\n---\nbody\n' >"$HOME/.agents/skills/agents-only/SKILL.md"
printf '# No front matter here\n' >"$HOME/.codex/skills/no-front-matter/SKILL.md"

# The text of every message and instruction the tool sent, as one string per request.
sent_text() {
  jq -r 'select(.method == "POST") | .body | tostring' "$requests"
}

# ---- Claude --------------------------------------------------------------------------------------

claude_run() { # prompt
  : >"$requests"
  ANTHROPIC_BASE_URL="http://127.0.0.1:$port" ANTHROPIC_API_KEY="sk-loopback" \
    timeout 120 "$CLAUDE" -p "$1" >"$tmp/claude.out" 2>&1 || fail "claude -p '$1' failed: $(cat "$tmp/claude.out")"
}

claude_run "/market-data AAPL"
text=$(sent_text)
[[ "$text" == *"Base directory for this skill: $HOME/.claude/skills/market-data"* ]] ||
  fail "claude did not load ~/.claude/skills/market-data for /market-data"
[[ "$text" == *"# Equity Research (OpenBB CLI)"* ]] || fail "claude did not send our SKILL.md body"
# Skills are named by folder, from ~/.claude/skills only.
for name in google market market-data pdf pdf-tools webreader web-reader; do
  [[ "$text" == *"- $name: "* ]] || fail "claude does not list the skill '$name'"
done
[[ "$text" == *"agents-only"* ]] && fail "claude read ~/.agents/skills"

# /market is both a skill folder and our command file: the folder wins.
claude_run "/market AAPL"
text=$(sent_text)
[[ "$text" == *"Base directory for this skill: $HOME/.claude/skills/market"* ]] ||
  fail "claude did not load the market skill folder for /market"
[[ "$text" == *"Treat DNS, auth, browser, and permission errors"* ]] &&
  fail "claude used the command file although a skill folder of that name exists"

# ---- Codex ---------------------------------------------------------------------------------------

mkdir -p "$HOME/.codex"
cat >"$HOME/.codex/config.toml" <<TOML
model = "gpt-5.5"
model_provider = "loopback"

[model_providers.loopback]
name = "loopback"
base_url = "http://127.0.0.1:$port/v1"
wire_api = "responses"
TOML
: >"$requests"
timeout 120 "$CODEX" exec --skip-git-repo-check "hello" </dev/null >"$tmp/codex.out" 2>&1 ||
  fail "codex exec failed: $(cat "$tmp/codex.out")"
text=$(sent_text)
[[ "$text" == *"\`r0\` = \`$HOME/.codex/skills\`"* ]] || fail "codex does not read ~/.codex/skills"
[[ "$text" == *"\`r1\` = \`$HOME/.agents/skills\`"* ]] || fail "codex does not read ~/.agents/skills"
# Named by front matter, each of our folders in both roots.
for entry in "google: (file: r0/google/SKILL.md)" "market: (file: r0/market-data/SKILL.md)" \
  "market: (file: r1/market/SKILL.md)" "pdf-tools: (file: r0/pdf/SKILL.md)" \
  "webreader: (file: r1/web-reader/SKILL.md)" "agents-only: (file: r1/agents-only/SKILL.md)"; do
  [[ "$text" == *"- $entry"* ]] || fail "codex does not list '$entry'"
done
[[ "$text" == *"- pdf: "* || "$text" == *"- web-reader: "* ]] && fail "codex named a skill by its folder"
# The only load error is the document without front matter.
errors=$(grep 'failed to load skill' "$tmp/codex.out")
[[ "$errors" == *"no-front-matter/SKILL.md: missing YAML frontmatter"* ]] ||
  fail "codex accepted a SKILL.md without front matter: $(cat "$tmp/codex.out")"
[[ "$(grep -c . <<<"$errors")" == 1 ]] || fail "codex failed to load our skills: $errors"
[[ "$text" == *"no-front-matter"* ]] && fail "codex listed the document without front matter"

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "both AI tools read our registrations as expected"
