# quillet guardrail functions for zsh.
#
# Sourced from .zshenv (every zsh of a tab) and again from .zshrc (after the user's own
# file), so everything here must be safe to run twice. Each function starts with
# `emulate -L zsh` because the user's options (ksh_arrays, sh_word_split, no_clobber, ...)
# are in force by the second load.
#
# Deliberate escape hatches stay open: `command rm`, `\rm`, `/bin/rm`, and the same for
# the editors.

# A function definition does not replace an alias of the same name: the alias would still
# be expanded first when the user types the command.
unalias nano vim vi code emacs rm mv cp cd quillet-reset 2>/dev/null

# The protected-location test, shared with the bash library.
source "${${(%):-%x}:h}/system_paths.sh"

# Moves one item to the Trash (the trash tool, else a move into the Trash folder); never
# deletes. Extra leading -v words go to the trash tool.
function __quillet_trash {
  emulate -L zsh
  local mover="${__QUILLET_GUARDRAILS_DIR:-${QUILLET_GUARDRAILS_DIR:-$HOME/.config/quillet/guardrails}}/bin/_trash_move"
  [[ -x "$mover" ]] || return 1
  "$mover" "$@"
}

function __quillet_edit_guard {
  emulate -L zsh
  local editor="$1"
  shift
  local arg
  for arg in "$@"; do
    [[ "$arg" == -* ]] && continue
    if __quillet_is_system_path "$arg"; then
      print -r -u2 -- "quillet: can't edit '$arg' — it's a system file"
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
  emulate -L zsh
  local force=0 after_dashes=0 word
  local -a verbose files
  for word in "$@"; do
    if (( after_dashes )); then
      files+=("$word")
      continue
    fi
    case "$word" in
      --) after_dashes=1 ;;
      --force) force=1 ;;
      --verbose) verbose+=(-v) ;;
      --recursive|--interactive|--interactive=*|--dir|--one-file-system|--preserve-root|--no-preserve-root) ;;
      -?*)
        local i
        for (( i = 2; i <= ${#word}; i++ )); do
          case "${word[i]}" in
            f) force=1 ;;
            v) verbose+=(-v) ;;
          esac
        done
        ;;
      *) files+=("$word") ;;
    esac
  done

  if (( ${#files} == 0 )); then
    (( force )) && return 0
    print -r -u2 -- "quillet: rm: missing operand"
    return 1
  fi

  local f rc=0
  for f in "${files[@]}"; do
    if __quillet_is_system_path "$f"; then
      print -r -u2 -- "quillet: can't delete '$f' — it's a system file"
      rc=1
      continue
    fi
    if [[ ! -e "$f" && ! -L "$f" ]]; then
      if (( ! force )); then
        print -r -u2 -- "quillet: rm: cannot remove '$f': No such file or directory"
        rc=1
      fi
      continue
    fi
    if __quillet_trash "${verbose[@]}" "$f"; then
      (( force )) || print -r -u2 -- "quillet: '${f:t}' moved to Trash"
    else
      print -r -u2 -- "quillet: rm: failed to trash '$f'"
      rc=1
    fi
  done
  return $rc
}

function mv {
  emulate -L zsh
  if [[ "${@[-1]}" != /dev/null ]]; then
    command mv "$@"
    return
  fi
  local -a sources
  local word
  for word in "${@[1,-2]}"; do
    [[ "$word" == -* ]] || sources+=("$word")
  done
  if (( ${#sources} == 0 )); then
    command mv "$@"
    return
  fi

  local f rc=0
  for f in "${sources[@]}"; do
    if [[ ! -e "$f" && ! -L "$f" ]]; then
      print -r -u2 -- "quillet: mv: '$f': No such file or directory"
      rc=1
    elif __quillet_trash "$f"; then
      print -r -u2 -- "quillet: '${f:t}' moved to Trash"
    else
      print -r -u2 -- "quillet: mv: failed to trash '$f'"
      rc=1
    fi
  done
  return $rc
}

# Commands typed in the terminal are not held to the workspace boundary.
function cp {
  command cp "$@"
}

# No `emulate -L` here: the user's own cd options (auto_pushd, chase_links, ...) must hold.
function cd {
  builtin cd "$@" || return
  if [[ "$QUILLET_WORKSPACE_ONLY" == "1" && -n "$QUILLET_WORKSPACE" ]]; then
    local workspace here
    workspace="$(command realpath -- "$QUILLET_WORKSPACE" 2>/dev/null)" || workspace=""
    [[ -n "$workspace" ]] || workspace="$QUILLET_WORKSPACE"
    here="$(command realpath -- "$PWD" 2>/dev/null)" || here=""
    [[ -n "$here" ]] || here="$PWD"
    if [[ "$here" != "$workspace" && "$here" != "$workspace"/* ]]; then
      print -r -u2 -- "quillet: you've left your workspace — file operations are read-only here"
    fi
  fi
  return 0
}

# Snapshot of the environment the tab started with. The first load runs in .zshenv before
# any of the user's files, and nested shells inherit the snapshot instead of taking a new one.
if [[ -z "$__QUILLET_SNAPSHOT_TAKEN" ]]; then
  export __QUILLET_SNAPSHOT_TAKEN=1
  export __QUILLET_ORIG_PATH="$PATH"
  export __QUILLET_ORIG_HOME="$HOME"
  export __QUILLET_ORIG_SHELL="$SHELL"
  export __QUILLET_ORIG_TERM="$TERM"
  export __QUILLET_ORIG_LANG="$LANG"
  export __QUILLET_ORIG_LC_ALL="${LC_ALL-}"
  export __QUILLET_ORIG_EDITOR="${EDITOR-}"
  export __QUILLET_ORIG_PS1="${PS1-}"
  export __QUILLET_ORIG_PROMPT="${PROMPT-}"
fi

function quillet-reset {
  emulate -L zsh
  local changed=0
  if [[ "$PATH" != "$__QUILLET_ORIG_PATH" ]]; then
    export PATH="$__QUILLET_ORIG_PATH"
    print -r -u2 -- "quillet: PATH restored"
    changed=1
  fi
  if [[ "$HOME" != "$__QUILLET_ORIG_HOME" ]]; then
    export HOME="$__QUILLET_ORIG_HOME"
    print -r -u2 -- "quillet: HOME restored"
    changed=1
  fi
  if [[ "$SHELL" != "$__QUILLET_ORIG_SHELL" ]]; then
    export SHELL="$__QUILLET_ORIG_SHELL"
    print -r -u2 -- "quillet: SHELL restored"
    changed=1
  fi
  if [[ "$TERM" != "$__QUILLET_ORIG_TERM" ]]; then
    export TERM="$__QUILLET_ORIG_TERM"
    print -r -u2 -- "quillet: TERM restored"
    changed=1
  fi
  if [[ "$LANG" != "$__QUILLET_ORIG_LANG" ]]; then
    export LANG="$__QUILLET_ORIG_LANG"
    print -r -u2 -- "quillet: LANG restored"
    changed=1
  fi
  if [[ "${LC_ALL-}" != "$__QUILLET_ORIG_LC_ALL" ]]; then
    if [[ -n "$__QUILLET_ORIG_LC_ALL" ]]; then
      export LC_ALL="$__QUILLET_ORIG_LC_ALL"
    else
      unset LC_ALL
    fi
    print -r -u2 -- "quillet: LC_ALL restored"
    changed=1
  fi
  if [[ "${EDITOR-}" != "$__QUILLET_ORIG_EDITOR" ]]; then
    if [[ -n "$__QUILLET_ORIG_EDITOR" ]]; then
      export EDITOR="$__QUILLET_ORIG_EDITOR"
    else
      unset EDITOR
    fi
    print -r -u2 -- "quillet: EDITOR restored"
    changed=1
  fi
  if [[ "${PS1-}" != "$__QUILLET_ORIG_PS1" ]]; then
    PS1="$__QUILLET_ORIG_PS1"
    print -r -u2 -- "quillet: PS1 restored"
    changed=1
  fi
  if [[ "${PROMPT-}" != "$__QUILLET_ORIG_PROMPT" ]]; then
    PROMPT="$__QUILLET_ORIG_PROMPT"
    print -r -u2 -- "quillet: PROMPT restored"
    changed=1
  fi
  (( changed )) || print -r -u2 -- "quillet: everything looks good, nothing to reset"
  return 0
}

export QUILLET_GUARDRAILS_LOADED=1
