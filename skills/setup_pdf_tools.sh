#!/usr/bin/env bash
# Sets up the PDF Tools skill: installs the pdfkit program carried in the skill tree into
# ~/.config/quillet/bin and the optional table extractor into the managed Python environment.
set -euo pipefail

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=skill_ui.sh
source "$SCRIPT_DIR/skill_ui.sh"

banner "PDF Tools Setup" "Compress, merge, split, rotate, encrypt, OCR, extract tables" "& text from PDFs."
echo "Installing..."

bundled="$SCRIPT_DIR/pdf/pdfkit"
if [[ ! -f "$bundled" ]]; then
  fail_msg "Bundled PDF toolkit not found at $bundled"
  echo "Reopen quillet to let it re-extract the skill files, then retry." >&2
  exit 1
fi

bin_dir="$HOME/.config/quillet/bin"
target="$bin_dir/pdfkit"
mkdir -p "$bin_dir"
# A temporary copy renamed into place, so a pdfkit that is running is never torn.
tmp="$(mktemp "$bin_dir/.pdfkit.XXXXXX")"
cat "$bundled" >"$tmp"
chmod 755 "$tmp"
mv -fT "$tmp" "$target"

if ! version="$("$target" --version 2>&1)"; then
  printf '%s\n' "$version" | dim_indented
  fail_msg "Installation failed."
  exit 1
fi
ok_msg "pdfkit installed (${version})"

if [[ -x "$QUILLET_PY" ]]; then
  # pdfplumber only adds table extraction; everything else works without it.
  output=""
  if pip_install_capture output --quiet -- pdfplumber; then
    ok_msg "Table extraction (pdfplumber) installed"
  else
    warn_msg "Could not install pdfplumber; table extraction stays unavailable. Everything else works."
  fi
fi

bash "$SCRIPT_DIR/register_ai_skill.sh" pdf-tools pdf.md "$SCRIPT_DIR/pdf/SKILL.md"

closing "PDF Tools" "pdf compress my-large-file.pdf" "pdf-tools compress my-large-file.pdf"
