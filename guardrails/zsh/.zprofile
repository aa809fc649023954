# quillet: read by login shells. Chains to the user's ~/.zprofile, then puts the guardrail
# command wrappers back in front, since path_helper and `brew shellenv` reorder PATH.

if [[ -f "$HOME/.zprofile" ]]; then
  source "$HOME/.zprofile"
fi

if [[ "$QUILLET_SESSION" == "1" ]]; then
  __quillet_wrappers="${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/bin"
  export PATH="$__quillet_wrappers:${PATH//"$__quillet_wrappers:"/}"
  unset __quillet_wrappers
fi
