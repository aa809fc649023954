#!/usr/bin/env bash
# Sets up the Website Reader skill: the browser automation packages in the managed Python
# environment, a browser for them, and the reader script.
set -euo pipefail

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=skill_ui.sh
source "$SCRIPT_DIR/skill_ui.sh"

banner "Website Reader Setup" "Read and collect data from any website."
echo "Installing..."

require_managed_python

echo "Installing Playwright and stealth plugin..."
# Pinned: webreader.py is written against these releases' interfaces.
output=""
if ! pip_install_capture output -- playwright==1.52.0 playwright-stealth==2.0.1; then
  printf '%s\n' "$output" | dim_indented
  fail_msg "Package installation failed."
  exit 1
fi
ok_msg "Packages installed"

if ! "$QUILLET_PY" -c "import playwright; import playwright_stealth" >/dev/null 2>&1; then
  fail_msg "Package verification failed."
  exit 1
fi

# The system's Chromium serves when it is there; otherwise Playwright fetches its own.
if [[ -x /usr/bin/chromium ]]; then
  ok_msg "Using the system Chromium (/usr/bin/chromium)"
else
  echo "Installing Chromium browser (one-time download)..."
  status=0
  output="$("$QUILLET_PY" -m playwright install chromium 2>&1)" || status=$?
  printf '%s\n' "$output" | tail -n 3 | dim_indented
  if [[ $status -ne 0 ]]; then
    fail_msg "Chromium installation failed."
    exit 1
  fi
  ok_msg "Chromium installed"
fi

source_script="$SCRIPT_DIR/webreader.py"
target_script="$HOME/.config/quillet/skills/webreader.py"
if [[ ! -f "$source_script" ]]; then
  fail_msg "Bundled webreader.py not found at $source_script"
  exit 1
fi
if [[ "$source_script" != "$target_script" ]]; then
  mkdir -p "$(dirname "$target_script")"
  cp "$source_script" "$target_script"
fi
chmod +x "$target_script"
ok_msg "Reader script installed"

bash "$SCRIPT_DIR/register_ai_skill.sh" web-reader webreader.md "$SCRIPT_DIR/web-reader/SKILL.md"

closing "Website Reader" "webreader <website> how would you pitch my product to this business?"
