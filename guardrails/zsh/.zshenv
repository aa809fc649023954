# quillet: read by every zsh started with ZDOTDIR pointing here.
# Loads the guardrail functions, then the user's own ~/.zshenv, then makes sure the
# guardrail command wrappers come first on PATH again.

export __QUILLET_GUARDRAILS_DIR="${ZDOTDIR:h}"

if [[ -f "$__QUILLET_GUARDRAILS_DIR/guardrails.zsh" ]]; then
  source "$__QUILLET_GUARDRAILS_DIR/guardrails.zsh"
fi

if [[ -f "$HOME/.zshenv" ]]; then
  source "$HOME/.zshenv"
fi

# The user's file may have reset PATH; sub-shells that AI tools start
# (zsh -lc '...') pass through here too.
if [[ "$QUILLET_SESSION" == "1" ]]; then
  __quillet_wrappers="${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/bin"
  export PATH="$__quillet_wrappers:${PATH//"$__quillet_wrappers:"/}"
  unset __quillet_wrappers
fi
