#!/usr/bin/env bash
# Sets up the Google Workspace skill: the gog command-line tool, a Google Cloud project with the
# Workspace APIs, the OAuth client the user downloads, and the sign-in.
set -euo pipefail

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=skill_ui.sh
source "$SCRIPT_DIR/skill_ui.sh"

PROJECT_ID="quillet-gworkspace"
PROJECT_NAME="quillet Google Workspace"
CRED_DIR="$HOME/.config/quillet/google"
ACCOUNT_FILE="$CRED_DIR/account.txt"
GOG_FORMULA="steipete/tap/gogcli"
SERVICES=(gmail calendar drive sheets docs people tasks slides forms)
declare -A SERVICE_API=(
  [gmail]=gmail.googleapis.com [calendar]=calendar-json.googleapis.com [drive]=drive.googleapis.com
  [sheets]=sheets.googleapis.com [docs]=docs.googleapis.com [people]=people.googleapis.com
  [tasks]=tasks.googleapis.com [slides]=slides.googleapis.com [forms]=forms.googleapis.com
)

banner "Google Workspace Setup" "Gmail, Calendar, Drive, Sheets, Docs, Contacts & Tasks."
echo "What you will do:"
echo "  1. Enter your Google email"
echo "  2. Sign into Google (browser)"
echo "  3. Set up OAuth credentials (one browser step)"
echo "  4. Approve access"
echo

echo "Which Google account do you want to connect?"
read -r -p "Email: " EMAIL || EMAIL=""
EMAIL="${EMAIL#"${EMAIL%%[![:space:]]*}"}"
EMAIL="${EMAIL%"${EMAIL##*[![:space:]]}"}"
if [[ -z "$EMAIL" ]]; then
  fail_msg "No email provided. Exiting."
  exit 1
fi
# One at-sign, a plain local part and a dotted domain: nothing a shell or a URL could misread.
if [[ ! "$EMAIL" =~ ^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$ ]]; then
  fail_msg "That doesn't look like an email address. Exiting."
  exit 1
fi
echo "Setting up Google Workspace for: $EMAIL"
EMAIL_Q="${EMAIL//+/%2B}"
EMAIL_Q="${EMAIL_Q//@/%40}"

if ! command -v gog >/dev/null 2>&1; then
  echo "Installing gogcli..."
  if ! command -v brew >/dev/null 2>&1; then
    fail_msg "Homebrew is required to install gogcli. Finish quillet setup so Homebrew is installed, then retry."
    exit 1
  fi
  brew install "$GOG_FORMULA"
fi

load_gcloud_path() {
  local candidate brew_prefix=""
  if command -v brew >/dev/null 2>&1; then brew_prefix="$(brew --prefix 2>/dev/null || true)"; fi
  for candidate in \
    "${brew_prefix:+$brew_prefix/share/google-cloud-sdk/path.bash.inc}" \
    "$HOME/google-cloud-sdk/path.bash.inc"; do
    if [[ -n "$candidate" && -f "$candidate" ]]; then
      # shellcheck disable=SC1090
      source "$candidate"
      return 0
    fi
  done
}

if ! command -v gcloud >/dev/null 2>&1; then
  fail_msg "gcloud CLI is required but not installed."
  if [[ "$(uname -s)" == "Darwin" ]]; then
    echo "Install it: brew install --cask google-cloud-sdk"
  else
    echo "Install it: sudo apt-get install google-cloud-cli"
    echo "(from Google's package repository: https://cloud.google.com/sdk/docs/install#deb)"
  fi
  read -r -p "Install now? [Y/n] " answer || answer="n"
  if [[ "$answer" =~ ^([Yy].*)?$ ]]; then
    if [[ "$(uname -s)" == "Darwin" ]]; then
      brew install --cask google-cloud-sdk
    elif command -v apt-get >/dev/null 2>&1 && apt-cache show google-cloud-cli >/dev/null 2>&1; then
      sudo apt-get install -y google-cloud-cli
    else
      fail_msg "google-cloud-cli is not available from your package sources."
      echo "Add Google's package repository as described at https://cloud.google.com/sdk/docs/install#deb, then retry."
      exit 1
    fi
    load_gcloud_path
    if ! command -v gcloud >/dev/null 2>&1; then
      fail_msg "gcloud is still not on your command path. Open a new tab and retry."
      exit 1
    fi
  else
    fail_msg "Cannot continue without gcloud. Exiting."
    exit 1
  fi
fi

active_account="$(gcloud config get-value account 2>/dev/null || true)"
if [[ "$active_account" != "$EMAIL" ]]; then
  echo "Your browser will open to sign into Google as $EMAIL."
  if ! gcloud auth login "$EMAIL" --brief; then
    echo "Automatic browser sign-in did not complete."
    echo "Falling back to a manual sign-in flow. Copy the URL into any trusted browser, then paste the auth code back here."
    gcloud auth login "$EMAIL" --brief --no-launch-browser
  fi
fi

random_project_id() {
  printf 'quillet-gw-%s' "$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')"
}

GCLOUD_OUTPUT=""
# Creates the project; when Google asks for the Cloud terms first, helps the user accept them
# and tries once more.
create_project() {
  local id="$1"
  if GCLOUD_OUTPUT="$(gcloud projects create "$id" --name="$PROJECT_NAME" --account="$EMAIL" 2>&1)"; then
    return 0
  fi
  local lower="${GCLOUD_OUTPUT,,}"
  if [[ "$lower" == *"callers must accept terms of service"* || "$lower" == *"type: tos"* ]]; then
    echo "Google blocked project creation until Cloud Terms are accepted for this account."
    local welcome="https://console.cloud.google.com/welcome?authuser=$EMAIL_Q"
    if open_url "$welcome"; then
      ok_msg "Opened Google Cloud activation page"
    else
      echo "Could not open the activation page automatically."
    fi
    echo "  $welcome"
    echo "  https://console.cloud.google.com/projectcreate?authuser=$EMAIL_Q"
    read -r -p "Press Enter after Google Cloud is activated for this account... " _ || true
    GCLOUD_OUTPUT="$(gcloud projects create "$id" --name="$PROJECT_NAME" --account="$EMAIL" 2>&1)" && return 0
  fi
  return 1
}

echo
printf '%s[1/5] Setting up Google Cloud project...%s\n' "$BOLD" "$RESET"
existing="$(gcloud projects list --account="$EMAIL" --filter="projectId~quillet" --format="value(projectId)" --limit=1 2>/dev/null || true)"
if [[ -n "$existing" ]]; then
  echo "Found existing project: $existing"
  read -r -p "Reuse this project? [Y/n] " answer || answer=""
  if [[ "$answer" =~ ^([Yy].*)?$ ]]; then
    echo "Reusing existing project."
    PROJECT_ID="$existing"
  else
    PROJECT_ID="$(random_project_id)"
    echo "Creating new project: $PROJECT_ID"
    gcloud projects create "$PROJECT_ID" --name="$PROJECT_NAME" --account="$EMAIL"
  fi
else
  echo "Creating new project..."
  if ! create_project "$PROJECT_ID"; then
    PROJECT_ID="$(random_project_id)"
    echo "Trying alternate ID: $PROJECT_ID"
    if ! create_project "$PROJECT_ID"; then
      printf '%s\n' "$GCLOUD_OUTPUT" >&2
      exit 1
    fi
  fi
fi
gcloud config set project "$PROJECT_ID" --account="$EMAIL" >/dev/null 2>&1 || gcloud config set project "$PROJECT_ID"
ok_msg "Project: $PROJECT_ID"

echo
printf '%s[2/5] Enabling Google Workspace APIs...%s\n' "$BOLD" "$RESET"
for service in "${SERVICES[@]}"; do
  printf '  Enabling %-12s ' "$service..."
  if gcloud services enable "${SERVICE_API[$service]}" --project="$PROJECT_ID" --account="$EMAIL" >/dev/null 2>&1; then
    printf '%s✓%s\n' "$GREEN" "$RESET"
  else
    printf '%sskipped%s\n' "$YELLOW" "$RESET"
  fi
done

consent_url="https://console.cloud.google.com/auth/overview?project=$PROJECT_ID&authuser=$EMAIL_Q"
client_url="https://console.cloud.google.com/auth/clients/create?project=$PROJECT_ID&authuser=$EMAIL_Q"
echo
printf '%s[3/5] Setting up OAuth credentials...%s\n' "$BOLD" "$RESET"
echo "This is the one manual step."
echo "  A) Consent screen: user type External, app name \"quillet\", support and developer"
echo "     contact $EMAIL; save through the scopes back to the dashboard."
echo "  B) Audience: add $EMAIL as a test user."
echo "  C) Clients: create a client of type \"Desktop app\" named \"quillet\" and download its JSON."
read -r -p "Press Enter to open Google Cloud Console..." _ || true
if open_url "$consent_url"; then
  ok_msg "Opened Google Cloud Console"
else
  echo "Could not open a browser automatically."
  echo "Open the consent screen URL manually in a browser:"
fi
echo "  $consent_url"
echo "  $client_url"
echo "Or just click Clients in the left sidebar → Create client"

download_dir="$HOME/Downloads"
if command -v xdg-user-dir >/dev/null 2>&1; then
  xdg_download="$(xdg-user-dir DOWNLOAD 2>/dev/null || true)"
  # xdg-user-dir answers the home folder itself when no download folder is configured.
  if [[ -n "$xdg_download" && "$xdg_download" != "$HOME" && -d "$xdg_download" ]]; then download_dir="$xdg_download"; fi
fi

echo
printf '%s[4/5] Waiting for credentials file...%s\n' "$BOLD" "$RESET"
echo "Watching $download_dir for client_secret_*.json (the file you just downloaded)."
mkdir -p "$CRED_DIR"
read -r -p "JSON path (press Enter to watch $download_dir): " cred_path || cred_path=""
if [[ -n "$cred_path" ]]; then
  case "$cred_path" in
    "~") cred_path="$HOME" ;;
    "~/"*) cred_path="$HOME/${cred_path#"~/"}" ;;
  esac
  if [[ ! -f "$cred_path" ]]; then
    fail_msg "Credentials file not found: $cred_path"
    exit 1
  fi
else
  waited=0
  while :; do
    # The newest download by modification time, from the last 30 minutes.
    cred_path="$(find "$download_dir" -maxdepth 1 -type f -name 'client_secret_*.json' -mmin -30 -printf '%T@ %p\n' 2>/dev/null |
      sort -rn | head -n 1 | cut -d' ' -f2-)"
    [[ -n "$cred_path" ]] && break
    sleep 2
    waited=$((waited + 2))
    if ((waited % 30 == 0)); then
      echo "Still waiting... (${waited}s)"
      echo "If the browser downloaded the file on a different machine, copy it here and rerun with the full path."
    fi
  done
fi
ok_msg "Found: $(basename "$cred_path")"
cp "$cred_path" "$CRED_DIR/credentials.json"
chmod 600 "$CRED_DIR/credentials.json"
gog auth credentials set "$cred_path"
ok_msg "Credentials imported"

echo
printf '%s[5/5] Signing into Google...%s\n' "$BOLD" "$RESET"
echo "Your browser will open — sign in and click Allow."
echo "Account: $EMAIL"
gog auth add "$EMAIL" --services all
printf '%s\n' "$EMAIL" >"$ACCOUNT_FILE"

bash "$SCRIPT_DIR/register_ai_skill.sh" google google.md "$SCRIPT_DIR/google/SKILL.md"

check() { # label command...
  local label="$1"
  shift
  if "$@" >/dev/null 2>&1; then
    printf '  %s%s✓%s\n' "$label" "$GREEN" "$RESET"
  else
    printf '  %s%s✗%s\n' "$label" "$YELLOW" "$RESET"
  fi
}
credentials_listed() { [[ -n "$(gog auth credentials list 2>/dev/null)" ]]; }
echo
echo "Verification:"
check "Credentials imported: " credentials_listed
check "Gmail works: " env GOG_ACCOUNT="$EMAIL" gog gmail list inbox --max 1
check "Calendar works: " env GOG_ACCOUNT="$EMAIL" gog cal list --max 1
check "Drive works: " env GOG_ACCOUNT="$EMAIL" gog drive ls --max 1

closing "Google Workspace" "google list my recent emails"
