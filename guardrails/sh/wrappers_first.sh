# quillet: puts the guardrail command wrappers first on PATH, once (the system profile of a login
# shell may have set PATH outright). Read by the POSIX and bash start-up files; plain sh, no
# functions left behind.

if [ "${QUILLET_SESSION-}" = "1" ] && [ -n "${HOME-}" ]; then
  __quillet_wrappers="${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}/bin"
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
