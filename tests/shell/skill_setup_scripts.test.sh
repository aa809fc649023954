#!/bin/bash
# The skill set-up scripts and register_ai_skill.sh in real bash, in a temporary HOME whose path
# holds "_", against recording stand-ins for uv, brew, xdg-open, gcloud, gog and the managed
# Python. The command path holds only those stand-ins and the plain system tools the scripts use,
# so tools installed on this machine never leak in.
set -uo pipefail

SRC="${QUILLET_SOURCE_DIR:?}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The system tools the scripts need, linked into a folder of their own.
SYS="$tmp/sys"
mkdir -p "$SYS"
for tool in bash env cat mkdir mktemp mv chmod cp dirname basename head tail awk sed find sort cut tr od \
  uname rm sleep touch grep ls date wc ln; do
  ln -s "$(command -v "$tool")" "$SYS/$tool"
done

# fresh_home: a new HOME with the skill tree extracted as the app does and an empty fake folder.
fresh_home() {
  export HOME="$tmp/run_$RANDOM/home_with_under_scores"
  mkdir -p "$HOME/.config/quillet"
  cp -R "$SRC/skills" "$HOME/.config/quillet/skills"
  cp "$SRC/bundled/AGENTS.md" "$SRC/bundled/CLAUDE.md" "$HOME/.config/quillet/skills/"
  FAKES="$HOME/../fakes"
  LOG="$HOME/../calls.log"
  mkdir -p "$FAKES"
  : >"$LOG"
  export PATH="$FAKES:$SYS"
  SKILLS="$HOME/.config/quillet/skills"
}

# fake <name> <body>: a recording stand-in; its body runs after the call is logged.
fake() {
  local path="$FAKES/$1"
  [[ "$1" == */* ]] && path="$1"
  mkdir -p "$(dirname "$path")"
  printf '#!/bin/bash\necho "%s $*" >> "%s"\n%s\n' "${1##*/}" "$LOG" "$2" >"$path"
  chmod 755 "$path"
}

managed_python() { # body
  fake "$HOME/quillet/venv/bin/python3" "$1"
}

# run_script <script> [stdin]: status in $status, both streams in $out without colours.
run_script() {
  out=$(printf '%s' "${2:-}" | bash "$SKILLS/$1" 2>&1; echo "status=$?")
  status="${out##*status=}"
  out="${out%status=*}"
  out="$(printf '%s' "$out" | sed $'s/\x1b\\[[0-9;]*m//g')"
}

expect_status() { [[ "$status" == "$1" ]] || fail "$2: status $status, want $1; output:"$'\n'"$out"; }
expect_out() { [[ "$out" == *"$1"* ]] || fail "$2: output lacks '$1'; output:"$'\n'"$out"; }
expect_log() { grep -qxF -- "$1" "$LOG" || fail "$2: no call '$1'; calls:"$'\n'"$(cat "$LOG")"; }
registered() { [[ -f "$HOME/.claude/commands/$1" && -f "$HOME/.codex/skills/$2/SKILL.md" && -f "$HOME/.agents/skills/$2/.quillet-skill" ]]; }

# ---- Market Data ----------------------------------------------------------------------------

fresh_home
managed_python 'exit 0'
fake uv 'exit 0'
run_script setup_market_data.sh
expect_status 0 "market data with uv"
expect_out "✓ Installed" "market data with uv"
expect_out "Market Data is ready!" "market data with uv"
expect_log "uv pip install --python $HOME/quillet/venv/bin/python3 openbb openbb-yfinance openbb-cli" "market data with uv"
registered market.md market || fail "market data: not registered"
registered market.md market-data || fail "market data: not registered under its id"

fresh_home
managed_python 'exit 0'
fake uv 'if [[ " $* " != *" --prerelease=allow "* ]]; then echo "hint: pre-releases are not enabled (prerelease)"; exit 1; fi'
run_script setup_market_data.sh
expect_status 0 "market data prerelease retry with uv"
expect_out "Retrying with prerelease support enabled..." "market data prerelease retry with uv"
expect_log "uv pip install --python $HOME/quillet/venv/bin/python3 --prerelease=allow openbb openbb-yfinance openbb-cli" "uv retry"

fresh_home
managed_python 'if [[ "$1" == -m && " $* " != *" --pre "* ]]; then echo "use --pre to allow a pre-release"; exit 1; fi; exit 0'
run_script setup_market_data.sh
expect_status 0 "market data pip retry"
expect_log "python3 -m pip install --pre openbb openbb-yfinance openbb-cli" "pip retry"

fresh_home
managed_python 'exit 0'
fake uv 'echo "error: no matching distribution"; exit 1'
run_script setup_market_data.sh
expect_status 1 "market data failure"
expect_out "error: no matching distribution" "market data failure shows pip's words"
expect_out "Installation failed." "market data failure"
[[ -e "$HOME/.claude/commands/market.md" ]] && fail "market data failure registered the skill"

fresh_home
run_script setup_market_data.sh
expect_status 1 "market data without the managed environment"
expect_out "quillet Python environment not found." "market data without the managed environment"

# ---- PDF Tools --------------------------------------------------------------------------------

fresh_home
rm -f "$SKILLS/pdf/pdfkit"
run_script setup_pdf_tools.sh
expect_status 1 "pdf tools without the bundled program"
expect_out "Bundled PDF toolkit not found at $SKILLS/pdf/pdfkit" "pdf tools without the bundled program"
expect_out "Reopen quillet to let it re-extract the skill files, then retry." "pdf tools without the bundled program"

fresh_home
printf '#!/bin/sh\n[ "$1" = --version ] && echo "pdfkit 0.3.10 (qpdf)"\n' >"$SKILLS/pdf/pdfkit"
managed_python 'exit 0'
fake uv 'echo "network down" >&2; exit 2'
run_script setup_pdf_tools.sh
expect_status 0 "pdf tools with a failing optional package"
expect_out "pdfkit 0.3.10 (qpdf)" "pdf tools version shown"
expect_out "Could not install pdfplumber" "pdf tools warns about pdfplumber"
expect_out "Codex:       \$pdf-tools compress my-large-file.pdf" "pdf tools names the Codex skill as Codex lists it"
[[ -x "$HOME/.config/quillet/bin/pdfkit" ]] || fail "pdfkit not installed"
registered pdf.md pdf-tools || fail "pdf tools not registered"
expect_log "uv pip install --python $HOME/quillet/venv/bin/python3 --quiet pdfplumber" "pdfplumber with uv"

fresh_home
printf '#!/bin/sh\necho "cannot execute: wrong architecture" >&2\nexit 126\n' >"$SKILLS/pdf/pdfkit"
run_script setup_pdf_tools.sh
expect_status 1 "pdf tools with a broken program"
expect_out "Installation failed." "pdf tools with a broken program"
expect_out "wrong architecture" "pdf tools shows why"

# ---- Website Reader ---------------------------------------------------------------------------

fresh_home
managed_python 'exit 0'
fake uv 'exit 0'
printf 'print("reader")\n' >"$SKILLS/webreader.py"
run_script setup_webreader.sh
expect_status 0 "web reader"
expect_out "✓ Packages installed" "web reader"
expect_out "✓ Reader script installed" "web reader"
registered webreader.md webreader || fail "web reader not registered"
[[ -x "$SKILLS/webreader.py" ]] || fail "webreader.py not executable"
grep -q "^uv pip install .*playwright==1.52.0 playwright-stealth==2.0.1" "$LOG" || fail "web reader packages not pinned: $(cat "$LOG")"

fresh_home
managed_python 'exit 0'
fake uv 'echo "resolution failed"; exit 1'
run_script setup_webreader.sh
expect_status 1 "web reader package failure"
expect_out "Package installation failed." "web reader package failure"

fresh_home
managed_python '[[ "$1" == -c ]] && exit 1; exit 0'
fake uv 'exit 0'
run_script setup_webreader.sh
expect_status 1 "web reader verification failure"
expect_out "Package verification failed." "web reader verification failure"

# ---- Google Workspace ---------------------------------------------------------------------------

google_fakes() { # gcloud body for "projects list"
  fake brew 'if [[ "$1" == install ]]; then printf "#!/bin/bash\necho \"gog \$*\" >> \"%s\"\n[[ \"\$1 \$2\" == \"auth credentials\" && \"\$3\" == list ]] && echo client\nexit 0\n" "'"$LOG"'" > "'"$FAKES"'/gog"; chmod 755 "'"$FAKES"'/gog"; fi'
  fake xdg-open 'exit 0'
  fake gcloud '
case "$1 $2" in
  "config get-value") echo someone@else.org ;;
  "projects list") '"$1"' ;;
  "projects create")
    n=$(cat "'"$HOME"'/../creates" 2>/dev/null || echo 0); echo $((n+1)) > "'"$HOME"'/../creates"
    if [[ $n == 0 ]]; then echo "ERROR: (gcloud.projects.create) Callers must accept Terms of Service"; exit 1; fi ;;
  "services enable") [[ "$3" == slides.googleapis.com ]] && exit 1 ;;
esac
exit 0'
}

for bad in "" "a@b" "x@y.com; rm -rf ~" "@example.com" "a@@b.com"; do
  fresh_home
  google_fakes 'true'
  run_script setup_gworkspace.sh "$bad"$'\n'
  expect_status 1 "google with email '$bad'"
  if [[ -z "$bad" ]]; then
    expect_out "No email provided. Exiting." "google with no email"
  else
    expect_out "That doesn't look like an email address. Exiting." "google with email '$bad'"
  fi
  [[ -s "$LOG" ]] && fail "google with email '$bad' ran: $(cat "$LOG")"
done

fresh_home
google_fakes 'true'
downloads="$HOME/Downloads"
mkdir -p "$downloads"
# The newest download wins by time, whatever numbers its name holds; a stale one is ignored.
printf '{"old":1}' >"$downloads/client_secret_999_old.json"
touch -d '10 minutes ago' "$downloads/client_secret_999_old.json"
printf '{"stale":1}' >"$downloads/client_secret_99999_stale.json"
touch -d '2 hours ago' "$downloads/client_secret_99999_stale.json"
printf '{"new":1}' >"$downloads/client_secret_1_new.json"
run_script setup_gworkspace.sh $'me+work@example.co.uk\n\n\n\n'
expect_status 0 "google full run"
expect_log "brew install steipete/tap/gogcli" "google installs gogcli"
expect_log "gcloud auth login me+work@example.co.uk --brief" "google signs in"
expect_out "Google blocked project creation until Cloud Terms are accepted for this account." "google terms"
expect_log "xdg-open https://console.cloud.google.com/welcome?authuser=me%2Bwork%40example.co.uk" "google opens the welcome page"
expect_out "✓ Project: quillet-gworkspace" "google project after the terms"
expect_out "skipped" "google reports an API it could not enable"
expect_out "✓ Found: client_secret_1_new.json" "google takes the newest download"
expect_log "gog auth credentials set $downloads/client_secret_1_new.json" "google imports the newest download"
expect_log "gog auth add me+work@example.co.uk --services all" "google adds the account"
[[ "$(cat "$HOME/.config/quillet/google/account.txt")" == "me+work@example.co.uk" ]] || fail "google account file"
[[ "$(cat "$HOME/.config/quillet/google/credentials.json")" == '{"new":1}' ]] || fail "google credentials copy"
registered google.md google || fail "google not registered"
expect_out "Google Workspace is ready!" "google closing"

fresh_home
google_fakes 'echo quillet-gworkspace'
printf '{"x":1}' >"$HOME/creds.json"
run_script setup_gworkspace.sh $'me@example.com\n\n\n~/creds.json\n'
expect_status 0 "google reusing a project"
expect_out "Found existing project: quillet-gworkspace" "google finds the project"
expect_out "Reusing existing project." "google reuses it"
grep -q "gcloud projects create" "$LOG" && fail "google created a project it could reuse"
expect_log "gog auth credentials set $HOME/creds.json" "google takes the given path with ~"

fresh_home
fake gog 'exit 0'
fake uname 'echo Linux'
run_script setup_gworkspace.sh $'me@example.com\nn\n'
expect_status 1 "google without gcloud"
expect_out "gcloud CLI is required but not installed." "google without gcloud"
expect_out "sudo apt-get install google-cloud-cli" "google gives the Linux install"
expect_out "Cannot continue without gcloud. Exiting." "google without gcloud"

fresh_home
google_fakes 'true'
run_script setup_gworkspace.sh $'me@example.com\n\n\n/nowhere/creds.json\n'
expect_status 1 "google with a missing credentials path"
expect_out "Credentials file not found: /nowhere/creds.json" "google with a missing credentials path"

# ---- register_ai_skill.sh keeps what is not ours --------------------------------------------------

fresh_home
mkdir -p "$HOME/.claude/commands" "$HOME/.claude/skills/pdf" "$HOME/mine" "$HOME/.codex/skills"
printf '# my own pdf command\n' >"$HOME/.claude/commands/pdf.md"
printf -- '---\nname: my-pdf\n---\nmine\n' >"$HOME/.claude/skills/pdf/SKILL.md"
printf 'notes\n' >"$HOME/mine/notes.md"
ln -s "$HOME/mine" "$HOME/.codex/skills/pdf-tools"
out=$(bash "$SKILLS/register_ai_skill.sh" pdf-tools pdf.md "~/.config/quillet/skills/pdf/SKILL.md" 2>&1)
status=$?
expect_status 0 "register beside the user's files"
[[ "$(cat "$HOME/.claude/commands/pdf.md")" == "# my own pdf command" ]] || fail "register overwrote the user's command"
[[ "$(cat "$HOME/.claude/skills/pdf/SKILL.md")" == $'---\nname: my-pdf\n---\nmine' ]] || fail "register overwrote the user's skill"
[[ -L "$HOME/.codex/skills/pdf-tools" && ! -e "$HOME/mine/SKILL.md" ]] || fail "register wrote through a link"
expect_out "skipped $HOME/.claude/commands/pdf.md: not created by quillet" "register says what it skipped"
[[ -f "$HOME/.agents/skills/pdf/SKILL.md" && -f "$HOME/.agents/skills/pdf/AGENTS.md" ]] || fail "register skipped our own folder"

for bad in ".." "../../Documents" "a/b" ".system"; do
  out=$(bash "$SKILLS/register_ai_skill.sh" "$bad" x.md "$SKILLS/pdf/SKILL.md" 2>&1)
  status=$?
  expect_status 1 "register with id '$bad'"
  expect_out "invalid skill name: $bad" "register with id '$bad'"
done
out=$(bash "$SKILLS/register_ai_skill.sh" a b 2>&1)
status=$?
expect_status 1 "register usage"
expect_out "usage: register_ai_skill.sh <skill-id> <command-file> <skill-md-path>" "register usage"

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "all set-up script checks passed"
