# Shared look and helpers of the skill set-up scripts; sourced, never run on its own.

BOLD=$'\033[1m'
GREEN=$'\033[32m'
YELLOW=$'\033[33m'
DIM=$'\033[90m'
RED=$'\033[31m'
PINK=$'\033[38;2;255;45;120m'
RESET=$'\033[0m'

QUILLET_PY="$HOME/quillet/venv/bin/python3"

rule() { # colour
  printf '  %s━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━%s\n' "$1" "$RESET"
}

# banner <title> <description line>...
banner() {
  local title="$1"
  shift
  printf '\n'
  rule "$PINK"
  printf '  %s%s%s\n' "$BOLD" "$title" "$RESET"
  rule "$PINK"
  printf '\n'
  local line
  for line in "$@"; do printf '  %s\n' "$line"; done
  printf '\n'
}

fail_msg() {
  printf '%s✗ %s%s\n' "$RED" "$*" "$RESET" >&2
}

ok_msg() {
  printf '  %s✓%s %s\n' "$GREEN" "$RESET" "$*"
}

warn_msg() {
  printf '  %s!%s %s\n' "$YELLOW" "$RESET" "$*"
}

# Reads standard input and prints it dim and indented.
dim_indented() {
  local line
  while IFS= read -r line || [[ -n "$line" ]]; do
    printf '    %s%s%s\n' "$DIM" "$line" "$RESET"
  done
}

# closing <skill name> <invocation after the slash or dollar sign> [codex invocation]
closing() {
  local name="$1" claude_use="$2" codex_use="${3:-$2}"
  printf '\n'
  rule "$GREEN"
  printf '  %s✓%s %s%s is ready!%s\n' "$GREEN" "$RESET" "$BOLD" "$name" "$RESET"
  rule "$GREEN"
  printf '\n'
  printf '  %sHow to invoke it:%s\n' "$BOLD" "$RESET"
  printf '  Claude Code: /%s\n' "$claude_use"
  printf '  Codex:       $%s\n' "$codex_use"
  printf '\n'
}

# Ends the script when quillet's managed Python environment is missing.
require_managed_python() {
  if [[ ! -x "$QUILLET_PY" ]]; then
    fail_msg "quillet Python environment not found."
    exit 1
  fi
}

# Opens a page in the user's browser without waiting for it. Fails when no opener exists.
open_url() {
  if command -v xdg-open >/dev/null 2>&1; then
    xdg-open "$1" >/dev/null 2>&1 &
    return 0
  fi
  if [[ "$(uname -s)" == "Darwin" ]] && command -v open >/dev/null 2>&1; then
    open "$1" >/dev/null 2>&1
    return $?
  fi
  return 1
}

# pip_install_capture <output variable> <extra flags...> -- <packages...>: installs into the
# managed environment with uv when present, else its own pip. The combined output lands in the
# variable; the status is pip's.
pip_install_capture() {
  local __out="$1"
  shift
  local flags=() pkgs=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do flags+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  pkgs=("$@")
  local captured status=0
  if command -v uv >/dev/null 2>&1; then
    captured="$(uv pip install --python "$QUILLET_PY" ${flags[@]+"${flags[@]}"} "${pkgs[@]}" 2>&1)" || status=$?
  else
    captured="$("$QUILLET_PY" -m pip install ${flags[@]+"${flags[@]}"} "${pkgs[@]}" 2>&1)" || status=$?
  fi
  printf -v "$__out" '%s' "$captured"
  return "$status"
}
