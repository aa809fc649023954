# quillet: read by interactive shells. Runs the user's ~/.zshrc as if zsh had found it
# itself, then loads the guardrail functions again so they win over any alias or function
# of the same name that the user's file defined (alias rm='rm -i', for one).

if [[ -f "$HOME/.zshrc" ]]; then
  __quillet_zdotdir="$ZDOTDIR"
  # Plug-ins that look at ZDOTDIR should find the user's directory.
  ZDOTDIR="$HOME"
  source "$HOME/.zshrc"
  ZDOTDIR="$__quillet_zdotdir"
  unset __quillet_zdotdir
fi

if [[ -f "$__QUILLET_GUARDRAILS_DIR/guardrails.zsh" ]]; then
  source "$__QUILLET_GUARDRAILS_DIR/guardrails.zsh"
fi
