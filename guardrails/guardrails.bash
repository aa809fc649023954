# quillet guardrail functions for bash: the same commands and messages as the zsh library.
#
# Sourced by the tab's start-up file before the system's and the user's files, and again after
# them, so that these functions replace any alias or function of the same name that those files
# defined (alias rm='rm -i', for one). Everything here must be safe to run twice, and must not
# trip over options the user sets (nounset, for one).
#
# Deliberate escape hatches stay open: `/bin/rm`, and `command vim` and the like for the
# editors.

# A function definition does not replace an alias of the same name: the alias would still be
# expanded first when the user types the command.
unalias nano vim vi code emacs rm mv cp cd quillet-reset 2>/dev/null

# The protected-location test, shared with the zsh library.
source "${BASH_SOURCE[0]%/*}/system_paths.sh"

# The last path component, as zsh's ${f:t} gives it.
function __quillet_tail {
  local p="$1"
  while [[ "${#p}" -gt 1 && "$p" == */ ]]; do
    p="${p%/}"
  done
  if [[ "$p" == / ]]; then
    printf '%s\n' /
  else
    printf '%s\n' "${p##*/}"
  fi
}

# Moves one item to the Trash (the trash tool, else a move into the Trash folder); never
# deletes. Extra leading -v words go to the trash tool.
function __quillet_trash {
  local mover="${__QUILLET_GUARDRAILS_DIR:-${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}}/bin/_trash_move"
  [[ -x "$mover" ]] || return 1
  "$mover" "$@"
}

function __quillet_edit_guard {
  local editor="$1" arg
  shift
  for arg in "$@"; do
    [[ "$arg" == -* ]] && continue
    if __quillet_is_system_path "$arg"; then
      printf '%s\n' "quillet: can't edit '$arg' — it's a system file" >&2
      return 1
    fi
  done
  command "$editor" "$@"
}

function nano  { __quillet_edit_guard nano "$@"; }
function vim   { __quillet_edit_guard vim "$@"; }
function vi    { __quillet_edit_guard vi "$@"; }
function code  { __quillet_edit_guard code "$@"; }
function emacs { __quillet_edit_guard emacs "$@"; }

# Without a trash tool the move into the Trash folder still happens: a missing tool never
# turns rm into a permanent delete.
function rm {
  local force=0 after_dashes=0 word i
  local -a verbose=() files=()
  for word in "$@"; do
    if [[ "$after_dashes" == 1 ]]; then
      files+=("$word")
      continue
    fi
    case "$word" in
      --) after_dashes=1 ;;
      --force) force=1 ;;
      --verbose) verbose+=(-v) ;;
      --recursive|--interactive|--interactive=*|--dir|--one-file-system|--preserve-root|--no-preserve-root) ;;
      -?*)
        for (( i = 1; i < ${#word}; i++ )); do
          case "${word:i:1}" in
            f) force=1 ;;
            v) verbose+=(-v) ;;
          esac
        done
        ;;
      *) files+=("$word") ;;
    esac
  done

  if [[ "${#files[@]}" == 0 ]]; then
    [[ "$force" == 1 ]] && return 0
    printf '%s\n' "quillet: rm: missing operand" >&2
    return 1
  fi

  local f rc=0
  for f in "${files[@]}"; do
    if __quillet_is_system_path "$f"; then
      printf '%s\n' "quillet: can't delete '$f' — it's a system file" >&2
      rc=1
      continue
    fi
    if [[ ! -e "$f" && ! -L "$f" ]]; then
      if [[ "$force" != 1 ]]; then
        printf '%s\n' "quillet: rm: cannot remove '$f': No such file or directory" >&2
        rc=1
      fi
      continue
    fi
    if __quillet_trash "${verbose[@]}" "$f"; then
      [[ "$force" == 1 ]] || printf '%s\n' "quillet: '$(__quillet_tail "$f")' moved to Trash" >&2
    else
      printf '%s\n' "quillet: rm: failed to trash '$f'" >&2
      rc=1
    fi
  done
  return "$rc"
}

function mv {
  if [[ "$#" == 0 || "${!#}" != /dev/null ]]; then
    command mv "$@"
    return
  fi

  local -a sources=()
  local word
  for word in "${@:1:$#-1}"; do
    [[ "$word" == -* ]] || sources+=("$word")
  done
  if [[ "${#sources[@]}" == 0 ]]; then
    command mv "$@"
    return
  fi

  local f rc=0
  for f in "${sources[@]}"; do
    if [[ ! -e "$f" && ! -L "$f" ]]; then
      printf '%s\n' "quillet: mv: '$f': No such file or directory" >&2
      rc=1
    elif __quillet_trash "$f"; then
      printf '%s\n' "quillet: '$(__quillet_tail "$f")' moved to Trash" >&2
    else
      printf '%s\n' "quillet: mv: failed to trash '$f'" >&2
      rc=1
    fi
  done
  return "$rc"
}

# Commands typed in the terminal are not held to the workspace boundary.
function cp {
  command cp "$@"
}

function cd {
  builtin cd "$@" || return
  if [[ "${QUILLET_WORKSPACE_ONLY-}" == "1" && -n "${QUILLET_WORKSPACE-}" ]]; then
    local workspace here
    workspace="$(command realpath -- "$QUILLET_WORKSPACE" 2>/dev/null)" || workspace=""
    [[ -n "$workspace" ]] || workspace="$QUILLET_WORKSPACE"
    here="$(command realpath -- "$PWD" 2>/dev/null)" || here=""
    [[ -n "$here" ]] || here="$PWD"
    if [[ "$here" != "$workspace" && "$here" != "$workspace"/* ]]; then
      printf '%s\n' "quillet: you've left your workspace — file operations are read-only here" >&2
    fi
  fi
  return 0
}

# Snapshot of the environment the tab started with. The first load runs before any system or
# user file, and nested shells inherit the snapshot instead of taking a new one.
if [[ -z "${__QUILLET_SNAPSHOT_TAKEN-}" ]]; then
  export __QUILLET_SNAPSHOT_TAKEN=1
  export __QUILLET_ORIG_PATH="${PATH-}"
  export __QUILLET_ORIG_HOME="${HOME-}"
  export __QUILLET_ORIG_SHELL="${SHELL-}"
  export __QUILLET_ORIG_TERM="${TERM-}"
  export __QUILLET_ORIG_LANG="${LANG-}"
  export __QUILLET_ORIG_LC_ALL="${LC_ALL-}"
  export __QUILLET_ORIG_EDITOR="${EDITOR-}"
  export __QUILLET_ORIG_PS1="${PS1-}"
  export __QUILLET_ORIG_PROMPT="${PROMPT-}"
fi

# Restores one exported variable from its snapshot; an empty snapshot unsets it when
# `unset_empty` is given.
function __quillet_restore {
  local name="$1" saved="$2" mode="${3-}"
  if [[ "$mode" == assign ]]; then
    printf -v "$name" '%s' "$saved"
  elif [[ "$mode" == unset_empty && -z "$saved" ]]; then
    unset "$name"
  else
    export "$name=$saved"
  fi
  printf '%s\n' "quillet: $name restored" >&2
}

function quillet-reset {
  local changed=0
  if [[ "${PATH-}" != "${__QUILLET_ORIG_PATH-}" ]]; then __quillet_restore PATH "${__QUILLET_ORIG_PATH-}"; changed=1; fi
  if [[ "${HOME-}" != "${__QUILLET_ORIG_HOME-}" ]]; then __quillet_restore HOME "${__QUILLET_ORIG_HOME-}"; changed=1; fi
  if [[ "${SHELL-}" != "${__QUILLET_ORIG_SHELL-}" ]]; then __quillet_restore SHELL "${__QUILLET_ORIG_SHELL-}"; changed=1; fi
  if [[ "${TERM-}" != "${__QUILLET_ORIG_TERM-}" ]]; then __quillet_restore TERM "${__QUILLET_ORIG_TERM-}"; changed=1; fi
  if [[ "${LANG-}" != "${__QUILLET_ORIG_LANG-}" ]]; then __quillet_restore LANG "${__QUILLET_ORIG_LANG-}"; changed=1; fi
  if [[ "${LC_ALL-}" != "${__QUILLET_ORIG_LC_ALL-}" ]]; then __quillet_restore LC_ALL "${__QUILLET_ORIG_LC_ALL-}" unset_empty; changed=1; fi
  if [[ "${EDITOR-}" != "${__QUILLET_ORIG_EDITOR-}" ]]; then __quillet_restore EDITOR "${__QUILLET_ORIG_EDITOR-}" unset_empty; changed=1; fi
  if [[ "${PS1-}" != "${__QUILLET_ORIG_PS1-}" ]]; then __quillet_restore PS1 "${__QUILLET_ORIG_PS1-}" assign; changed=1; fi
  if [[ "${PROMPT-}" != "${__QUILLET_ORIG_PROMPT-}" ]]; then __quillet_restore PROMPT "${__QUILLET_ORIG_PROMPT-}" assign; changed=1; fi
  [[ "$changed" == 1 ]] || printf '%s\n' "quillet: everything looks good, nothing to reset" >&2
  return 0
}

export QUILLET_GUARDRAILS_LOADED=1
