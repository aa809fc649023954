# quillet: read through BASH_ENV by every non-interactive bash of a session (`bash -c`, scripts,
# and `bash -l`/`bash -lc` once its login files have run; the system profile may have set PATH
# outright), so the guardrail command wrappers go back in front; then the user's own BASH_ENV
# file, if there was one, is read.

if [ -n "${HOME-}" ] && [ -r "${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/sh/wrappers_first.sh" ]; then
  . "${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/sh/wrappers_first.sh"
fi

if [ -n "${__QUILLET_USER_BASH_ENV-}" ] && [ -r "$__QUILLET_USER_BASH_ENV" ]; then
  . "$__QUILLET_USER_BASH_ENV"
fi
