# quillet: read through BASH_ENV by every non-interactive bash of a session (`bash -c`, scripts,
# and `bash -l`/`bash -lc` once its login files have run; the system profile may have set PATH
# outright), so the guardrail command wrappers go back in front; then the user's own BASH_ENV
# file, if there was one, is read.

if [ "${QUILLET_SESSION-}" = "1" ] && [ -n "${HOME-}" ]; then
  __quillet_wrappers="$HOME/.config/quillet/guardrails/bin"
  case "${PATH-}" in
    "$__quillet_wrappers" | "$__quillet_wrappers":*) ;;
    *)
      __quillet_rest=""
      __quillet_ifs="$IFS"
      IFS=:
      set -f
      for __quillet_dir in ${PATH-}; do
        [ "$__quillet_dir" = "$__quillet_wrappers" ] || __quillet_rest="$__quillet_rest:$__quillet_dir"
      done
      set +f
      IFS="$__quillet_ifs"
      PATH="$__quillet_wrappers$__quillet_rest"
      export PATH
      unset __quillet_rest __quillet_ifs __quillet_dir
      ;;
  esac
  unset __quillet_wrappers
fi

if [ -n "${__QUILLET_USER_BASH_ENV-}" ] && [ -r "$__QUILLET_USER_BASH_ENV" ]; then
  . "$__QUILLET_USER_BASH_ENV"
fi
