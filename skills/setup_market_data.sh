#!/usr/bin/env bash
# Sets up the Market Data skill: OpenBB in quillet's managed Python environment.
set -euo pipefail

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=skill_ui.sh
source "$SCRIPT_DIR/skill_ui.sh"

banner "Market Data Setup" "Stock quotes, financials, SEC filings, analyst estimates & options."
echo "Installing..."

require_managed_python

packages=(openbb openbb-yfinance openbb-cli)
output=""
status=0
pip_install_capture output -- "${packages[@]}" || status=$?
if [[ $status -ne 0 ]]; then
  if command -v uv >/dev/null 2>&1; then
    if [[ "${output,,}" == *prerelease* ]]; then
      echo "Retrying with prerelease support enabled..."
      status=0
      pip_install_capture output --prerelease=allow -- "${packages[@]}" || status=$?
    fi
  elif [[ "${output,,}" == *prerelease* || "${output,,}" == *pre-release* || "$output" == *--pre* ]]; then
    echo "Retrying with prerelease support enabled..."
    status=0
    pip_install_capture output --pre -- "${packages[@]}" || status=$?
  fi
fi
if [[ $status -ne 0 ]]; then
  printf '%s\n' "$output" | dim_indented
fi

if [[ $status -ne 0 ]] || ! "$QUILLET_PY" -c "import openbb" >/dev/null 2>&1; then
  fail_msg "Installation failed."
  exit 1
fi
ok_msg "Installed"

bash "$SCRIPT_DIR/register_ai_skill.sh" market-data market.md "$SCRIPT_DIR/market-data/SKILL.md"

closing "Market Data" "market AAPL stock price and financials"
