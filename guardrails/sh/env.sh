# quillet: read through ENV by an interactive POSIX shell of a tab (sh, dash, ksh, ...) once its
# login files have run. The system profile may have set PATH outright, so the guardrail command
# wrappers go back in front; then the user's own ENV file, if there was one, is read.

if [ -n "${HOME-}" ] && [ -r "${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/sh/wrappers_first.sh" ]; then
  . "${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/sh/wrappers_first.sh"
fi

if [ -n "${__QUILLET_USER_ENV-}" ] && [ -r "$__QUILLET_USER_ENV" ]; then
  . "$__QUILLET_USER_ENV"
fi
