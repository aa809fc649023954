# The guardrail zsh start-up files: chaining to the user's own files, keeping the wrappers
# first on PATH, the environment snapshot and quillet-reset.
source "$(dirname "$0")/lib/guardrails_harness.sh"

reset_path='export PATH=/usr/bin:/bin'
wrapper_rm="$GR_BIN/rm"
# Counts how often the wrapper directory appears on PATH.
count_wrappers='print -r -- ${#${(M)${(s.:.)PATH}:#'"$GR_BIN"'}}'

gr_trash_mode real
#      name                                 runner  setup                                  command                                       rc stderr  checks
gr_row "wrappers first on PATH"             zsh_tab ""                                     'whence -p rm'                                0  ""      "out:$wrapper_rm"
gr_row "user .zprofile resets PATH"         zsh_tab "echo '$reset_path' > ../.zprofile"     'print -r -- $PATH'                           0  ""      "out:$GR_BIN:/usr/bin:/bin"
gr_row "user .zshenv resets PATH"           zsh_tab "echo '$reset_path' > ../.zshenv"       'print -r -- $PATH'                           0  ""      "out:$GR_BIN:/usr/bin:/bin"
gr_row "wrappers on PATH only once"         zsh_tab "echo 'export PATH=\$PATH:/extra' > ../.zprofile" "$count_wrappers"               0  ""      out:1
gr_row "user .zshrc resets, wrappers lead"  zsh_tab "echo '$reset_path' > ../.zshrc"       'whence -p rm; zsh -c "whence -p rm"'         0  ""      "out:$wrapper_rm\n$wrapper_rm"
gr_row "AI-style zsh -lc sub-shell"         zsh_tab "echo '$reset_path' > ../.zprofile"     'zsh -lc "whence -p rm; whence -w rm"'        0  ""      "out:$wrapper_rm\nrm: function"
gr_row "bash from a tab finds the wrapper"  zsh_tab "echo '$reset_path' > ../.zprofile"     'bash -c "type -P rm"'                        0  ""      "out:$wrapper_rm"
gr_row "user files all chained"             zsh_tab "echo 'print -r -- env' > ../.zshenv; echo 'print -r -- profile' > ../.zprofile; echo 'print -r -- \"rc \$ZDOTDIR\"' > ../.zshrc; echo 'print -r -- login' > ../.zlogin" \
                                                                                            'print -r -- "after $ZDOTDIR"'                0  ""      "out:env\nprofile\nrc $HOME\nafter $GR_DIR/zsh"
gr_row "functions in non-interactive zsh"   zsh_tab ""                                     'zsh -c "whence -w rm mv cd quillet-reset; print -r -- \$QUILLET_GUARDRAILS_LOADED \$__QUILLET_GUARDRAILS_DIR"' 0 "" "out:rm: function\nmv: function\ncd: function\nquillet-reset: function\n1 $GR_DIR"
gr_row "user rm function is replaced"       zsh_tab "echo 'function rm { print -r -- user-rm; }' > ../.zshrc" 'whence -w rm; rm -f nothing' 0 ""      "out:rm: function"

# Snapshot: the environment the tab started with, taken before the user's files run.
gr_row "snapshot before user files"         zsh_tab "echo 'export EDITOR=vim LC_ALL=C' > ../.zshenv" 'print -r -- "$__QUILLET_ORIG_PATH|$__QUILLET_ORIG_EDITOR|$__QUILLET_ORIG_LC_ALL|$__QUILLET_SNAPSHOT_TAKEN"' 0 "" "out:$SESSION_PATH|||1"
gr_row "nested shells keep the snapshot"    zsh_tab ""                                     'export PATH=/usr/bin:$PATH; zsh -c "print -r -- \$__QUILLET_ORIG_PATH"' 0 "" "out:$SESSION_PATH"
gr_row "quillet-reset restores PATH"        zsh_tab ""                                     'export PATH=/usr/bin; quillet-reset; print -r -- $PATH; quillet-reset' 0 "quillet: PATH restored\nquillet: everything looks good, nothing to reset" "out:$SESSION_PATH"
gr_row "quillet-reset nothing to do"        zsh_tab ""                                     'quillet-reset'                               0  "quillet: everything looks good, nothing to reset"
gr_row "quillet-reset unsets new values"    zsh_tab ""                                     'export LC_ALL=C EDITOR=nano; quillet-reset; print -r -- "${LC_ALL-unset} ${EDITOR-unset}"' 0 "quillet: LC_ALL restored\nquillet: EDITOR restored" "out:unset unset"
gr_row "quillet-reset all in order"         zsh_tab ""                                     'h=$HOME; export PATH=/x HOME=/ SHELL=/bin/sh TERM=dumb LANG=C; quillet-reset; print -r -- "$HOME $SHELL $TERM $LANG"; [[ $h == $HOME ]]' 0 "quillet: PATH restored\nquillet: HOME restored\nquillet: SHELL restored\nquillet: TERM restored\nquillet: LANG restored" "out:$HOME /bin/zsh xterm-256color C.UTF-8"
gr_row "quillet-reset prompt"               zsh_tab ""                                     'orig=$PS1; PS1="broken> "; quillet-reset; [[ $PS1 == $orig ]] && print -r -- same' 0 "quillet: PS1 restored" out:same
GR_EXTRA_ENV=(EDITOR=vim LC_ALL=C.UTF-8)
gr_row "quillet-reset re-exports values"    zsh_tab ""                                     'unset EDITOR LC_ALL; quillet-reset; print -r -- "$LC_ALL $EDITOR"; printenv EDITOR' 0 "quillet: LC_ALL restored\nquillet: EDITOR restored" "out:C.UTF-8 vim\nvim"
GR_EXTRA_ENV=()

# Outside a session the start-up files leave PATH alone.
GR_EXTRA_ENV=(QUILLET_SESSION=)
gr_row "no session: user PATH stands"       zsh_tab "echo '$reset_path' > ../.zprofile"     'print -r -- $PATH'                           0  ""      "out:/usr/bin:/bin"
GR_EXTRA_ENV=()

# A missing library is skipped; the user's configuration alone still loads.
mv "$GR_DIR/guardrails.zsh" "$GR_TMP/guardrails.zsh.away"
gr_row "missing library is skipped"         zsh_tab "echo 'print -r -- user-rc' > ../.zshrc" 'whence -w rm; print -r -- ${QUILLET_GUARDRAILS_LOADED:-none}' 0 "" "out:user-rc\nrm: command\nnone"
mv "$GR_TMP/guardrails.zsh.away" "$GR_DIR/guardrails.zsh"

gr_finish
