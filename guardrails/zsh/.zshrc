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

# The user's files may have put their own folders in front; the wrappers lead PATH again, so
# rm and friends reach the guardrails before anything else of that name.
if [[ "$QUILLET_SESSION" == "1" && -n "$__QUILLET_GUARDRAILS_DIR" && -d "$__QUILLET_GUARDRAILS_DIR/bin" ]]; then
  typeset -a __quillet_path
  __quillet_path=("$__QUILLET_GUARDRAILS_DIR/bin")
  for __quillet_p in "${path[@]}"; do
    [[ "$__quillet_p" == "$__QUILLET_GUARDRAILS_DIR/bin" ]] || __quillet_path+=("$__quillet_p")
  done
  path=("${__quillet_path[@]}")
  unset __quillet_path __quillet_p
fi
