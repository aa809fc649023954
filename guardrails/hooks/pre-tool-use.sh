#!/bin/bash
# quillet pre-execution hook for the Claude CLI.
#
# Registered in ~/.claude/settings.json for the Bash, Write and Edit tools. The CLI runs it
# before each such call with a JSON object on stdin; we answer with nothing (the call goes on
# under the CLI's own permission handling), a deny object, or an allow object that replaces
# the command (deletions rewritten into moves to the Trash).
#
# The settings file is the user's global one, so this runs for every Claude CLI on the
# machine; it only acts inside processes started by quillet (QUILLET_SESSION=1).
set -euo pipefail

[ "${QUILLET_SESSION:-}" = "1" ] || exit 0

# Without jq we cannot read the call; take it in and let it through rather than break the CLI.
if ! command -v jq >/dev/null 2>&1; then
  cat >/dev/null
  exit 0
fi

# --- the call and the workspace settings ------------------------------------------------
# One jq run reads the call from stdin and the setup file (read live at every call, so a
# change on the Protections screen applies mid-chat): each jq start costs more than all the
# rules together. A setup file jq cannot parse ends the hook here with jq's message.
setup_file="${HOME:-}/.config/quillet/setup.json"
if [ -n "${HOME:-}" ] && [ -e "$setup_file" ]; then
  setup_arg=(--slurpfile setup "$setup_file")
else
  setup_arg=(--argjson setup '[]')
fi
tool_name=""
cmd=""
file_path=""
unquoted=""
setup_ws_only=""
setup_ws_path=""
call_vars=$(jq -r "${setup_arg[@]}" '
  def text: if type == "string" then . else "" end;
  # Drops every span from one quote character to the next, left to right, as a scan for
  # q[^q]*q would; an unpaired last quote stays. split/join keeps this linear.
  def strip($q): split($q) as $p | ($p | length) as $n
    | ([range(0; $n; 2) as $i | $p[$i]] | join(""))
      + (if $n > 0 and $n % 2 == 0 then $q + $p[$n - 1] else "" end);
  # [...][0] turns "no such member" of any shape into null rather than no output at all.
  def member(f): [f][0];
  member($setup[0] | .preferences? | .workspaceOnly?) as $only
  | member($setup[0] | .workspacePath?) as $path
  | member(.tool_input? | .command?) as $cmd
  | ($cmd | text) as $cmd
  | "tool_name=\(member(.tool_name?) | text | @sh)"
    + " cmd=\($cmd | @sh)"
    + " file_path=\(member(.tool_input? | .file_path?) | text | @sh)"
    + " unquoted=\($cmd | strip("\u0027") | strip("\"") | @sh)"
    + " setup_ws_only=\(if $only == null then "" else ($only | tostring) end | @sh)"
    + " setup_ws_path=\($path | text | @sh)"
')
eval "$call_vars"

ws_only=${QUILLET_WORKSPACE_ONLY:-}
ws_root=${QUILLET_WORKSPACE:-}
case $setup_ws_only in
  false) ws_only=0 ;;
  true) ws_only=1 ;;
esac
if [ -n "$setup_ws_path" ]; then
  ws_root=$setup_ws_path
fi

[ -n "$tool_name" ] || exit 0

BOUNDARY_HINT="Change this in Protections -> Workspace boundary"

deny() {
  jq -cn --arg reason "$1" \
    '{hookSpecificOutput: {hookEventName: "PreToolUse", permissionDecision: "deny",
      permissionDecisionReason: $reason}}'
  exit 0
}

rewrite() {  # $1 = replacement command, $2 = reason
  jq -cn --arg command "$1" --arg reason "$2" \
    '{hookSpecificOutput: {hookEventName: "PreToolUse", permissionDecision: "allow",
      updatedInput: {command: $command}, permissionDecisionReason: $reason}}'
  exit 0
}

# --- path tests ------------------------------------------------------------------------
# Each sets RESOLVED rather than printing, to spare a subshell per test.

resolve() {
  local p=$1
  case $p in
    /*) ;;
    *) p="$PWD/$p" ;;
  esac
  RESOLVED=$(realpath "$p" 2>/dev/null) || RESOLVED=$p
}

# A path word taken from command text. The shell would drop the quotes and expand a leading
# ~ or $HOME before the command saw it, so test the path the command would actually reach.
# The last word resolved, kept because each rule asks two or three questions of one path.
resolved_word=""
resolved_word_path=""
resolve_word() {
  if [ -n "$resolved_word_path" ] && [ "$1" = "$resolved_word" ]; then
    RESOLVED=$resolved_word_path
    return 0
  fi
  local w=$1
  w=${w//\"/}
  w=${w//\'/}
  case $w in
    "~") w=${HOME:-} ;;
    "~/"*) w="${HOME:-}/${w#"~/"}" ;;
    '$HOME') w=${HOME:-} ;;
    '$HOME/'*) w="${HOME:-}/${w#'$HOME/'}" ;;
    '${HOME}') w=${HOME:-} ;;
    '${HOME}/'*) w="${HOME:-}/${w#'${HOME}/'}" ;;
  esac
  resolve "$w"
  resolved_word=$1
  resolved_word_path=$RESOLVED
}

is_protected_resolved() {
  case $RESOLVED in
    /etc | /etc/* | /private/etc | /private/etc/*) return 0 ;;
    /System | /System/*) return 0 ;;
    /Library | /Library/*) return 0 ;;
    /bin | /bin/* | /sbin | /sbin/*) return 0 ;;
    # Linux keeps its boot files and system libraries here (no such folders on macOS).
    /boot | /boot/* | /lib*) return 0 ;;
    /usr/local | /usr/local/*) return 1 ;;  # Homebrew lives here
    /usr | /usr/*) return 0 ;;
  esac
  return 1
}

ws_root_resolved=""
is_outside_resolved() {
  [ "$ws_only" = "1" ] || return 1
  [ -n "$ws_root" ] || return 1
  local path=$RESOLVED
  if [ -z "$ws_root_resolved" ]; then
    resolve "$ws_root"
    ws_root_resolved=$RESOLVED
    RESOLVED=$path
  fi
  [ "$path" = "$ws_root_resolved" ] && return 1
  case $path in
    "$ws_root_resolved"/*) return 1 ;;
  esac
  return 0
}

word_is_protected() { resolve_word "$1"; is_protected_resolved; }
word_is_outside() { resolve_word "$1"; is_outside_resolved; }
word_is_dev_null() { resolve_word "$1"; [ "$RESOLVED" = "/dev/null" ]; }

# --- the Trash move --------------------------------------------------------------------
# The replacement command must run in whatever shell the CLI uses (zsh on macOS, bash
# elsewhere), so it sticks to syntax both accept. The move itself is the guardrails' own
# _trash_move (the trash tool, else a move into the Trash folder the desktop shows; a taken
# name gets _<seconds>, then _<seconds>_<n>), so nothing is deleted for good.
hook_dir=${BASH_SOURCE[0]%/*}
[[ $hook_dir == /* ]] || hook_dir="$PWD/$hook_dir"
TRASH_MOVE="$hook_dir/../bin/_trash_move"
# The helper's path inside single quotes, as the replacement's shell must read it.
TRASH_MOVE_WORD="'${TRASH_MOVE//\'/\'\\\'\'}'"
TRASH_FN="__quillet_trash() { $TRASH_MOVE_WORD \"\$1\" || return 1; printf '%s\\n' \"quillet: moved \$1 to Trash\" >&2; }"

# $1 = the items, exactly as written in the command, joined by single spaces, so the shell
# expands patterns in them as it would have for the original command.
trash_loop() {
  printf '%s; for __f in %s; do __quillet_trash "$__f" || { printf '"'"'%%s\\n'"'"' "quillet: failed to trash $__f" >&2; exit 1; }; done' \
    "$TRASH_FN" "$1"
}

# unlink takes exactly one path and never expands it, hence the double quotes.
trash_one() {
  printf '%s; __quillet_trash "%s" || { printf '"'"'%%s\\n'"'"' "quillet: failed to trash %s" >&2; exit 1; }' \
    "$TRASH_FN" "$1" "$1"
}

# Split text at whitespace into WORDS, without expanding patterns.
split_words() {
  set -f
  # shellcheck disable=SC2206  # splitting is the point
  WORDS=($1)
  set +f
}

join_words() {
  local IFS=' '
  JOINED="$*"
}

# Characters that make a command more than one plain command. Such commands are never
# rewritten: a loop built from the words after rm would drop the commands around it and
# trash words that were never rm operands.
has_shell_syntax() {
  case $1 in
    *';'* | *'&'* | *'|'* | *'<'* | *'>'* | *'('* | *')'* | *'`'* | *$'\n'* | *$'\r'*) return 0 ;;
  esac
  case " $1" in
    *[[:space:]]'#'*) return 0 ;;  # a comment would swallow the rest of the loop
  esac
  return 1
}

# --- command rules ---------------------------------------------------------------------

# Debian keeps the programs in /usr/bin (and /bin is a link to it); macOS in /bin.
RM_FORM='(rm|/bin/rm|/usr/bin/rm|command[[:space:]]+rm|\\rm)[[:space:]]'
RM_TRIGGER="(^|[;&|]+[[:space:]]*)$RM_FORM"
RM_PLAIN="^$RM_FORM"

# Files named by the operands of one rm (rm's own option rules); result in FILES.
rm_files() {
  local w after_dashdash=0
  FILES=()
  split_words "$1"
  for w in "${WORDS[@]+"${WORDS[@]}"}"; do
    if [ "$after_dashdash" = 1 ]; then
      FILES+=("$w")
    elif [ "$w" = "--" ]; then
      after_dashdash=1
    elif [[ $w == -* ]]; then
      continue  # --recursive, --force, --interactive[=...], -rf and the like
    else
      FILES+=("$w")
    fi
  done
}

rule_rm() {
  [[ $cmd == *'|'* || $cmd == *'$('* || $cmd == *'`'* ]] && return 0
  [[ $cmd =~ $RM_TRIGGER ]] || return 0

  local f
  if ! has_shell_syntax "$cmd"; then
    # One plain rm command: the trigger matched at the very start.
    [[ $cmd =~ $RM_PLAIN ]] || return 0
    local operands=${cmd:${#BASH_REMATCH[0]}}
    rm_files "$operands"
    [ "${#FILES[@]}" -gt 0 ] || return 0
    for f in "${FILES[@]}"; do
      word_is_protected "$f" && deny "quillet: can't delete '$f' — it's a system file"
      word_is_outside "$f" && deny "quillet: can't delete '$f' — it's outside your workspace. $BOUNDARY_HINT"
    done
    join_words "${FILES[@]}"
    rewrite "$(trash_loop "$JOINED")" "quillet: redirected rm to Trash"
  fi

  # A compound command: test every rm in it, but leave it as written. It then runs under the
  # CLI's own permission handling, and its rm reaches the wrapper first on PATH.
  local segment segments first=1 w
  segments=${cmd//[;&$'\n']/$'\n'}
  while IFS= read -r segment; do
    if [ "$first" = 1 ]; then
      first=0
    else
      segment=${segment#"${segment%%[![:space:]]*}"}
    fi
    [[ $segment =~ $RM_PLAIN ]] || continue
    local words=() rest=${segment:${#BASH_REMATCH[0]}}
    split_words "$rest"
    for w in "${WORDS[@]+"${WORDS[@]}"}"; do
      [[ $w == '#'* ]] && break
      [[ $w == *[\<\>]* ]] && continue  # a redirection, not an operand
      words+=("$w")
    done
    join_words ${words[@]+"${words[@]}"}
    rm_files "$JOINED"
    for f in "${FILES[@]+"${FILES[@]}"}"; do
      word_is_protected "$f" && deny "quillet: can't delete '$f' — it's a system file"
      word_is_outside "$f" && deny "quillet: can't delete '$f' — it's outside your workspace. $BOUNDARY_HINT"
    done
  done <<<"$segments"
  return 0
}

rule_mv_dev_null() {
  local re_trigger='(mv|/bin/mv|/usr/bin/mv)[[:space:]].*[[:space:]]/dev/null'
  local re_plain='^(mv|/bin/mv|/usr/bin/mv)[[:space:]]+(.*[^[:space:]])[[:space:]]+/dev/null[[:space:]]*$'
  [[ $cmd =~ $re_trigger ]] || return 0
  # Only a plain `mv <files> /dev/null` is rewritten; anything else stays as written.
  has_shell_syntax "$cmd" && return 0
  [[ $cmd =~ $re_plain ]] || return 0
  local w files=()
  split_words "${BASH_REMATCH[2]}"
  for w in "${WORDS[@]}"; do
    [[ $w == -* ]] || files+=("$w")
  done
  [ "${#files[@]}" -gt 0 ] || return 0
  join_words "${files[@]}"
  rewrite "$(trash_loop "$JOINED")" "quillet: redirected mv /dev/null to Trash"
}

# The destination of a plain mv/cp: the last non-option word, given at least two. Sets DEST.
last_operand() {
  local w operands=()
  split_words "$1"
  for w in "${WORDS[@]:1}"; do
    [[ $w == -* ]] || operands+=("$w")
  done
  [ "${#operands[@]}" -ge 2 ] || return 1
  DEST=${operands[${#operands[@]} - 1]}
}

rule_mv_out() {
  local re='^(mv|/bin/mv|/usr/bin/mv)[[:space:]]'
  [[ $cmd =~ $re ]] || return 0
  [[ $cmd == *'|'* || $cmd == */dev/null* ]] && return 0
  last_operand "$cmd" || return 0
  local mv_dest=$DEST
  word_is_protected "$mv_dest" && deny "quillet: can't move to '$mv_dest' — it's a system file location"
  word_is_outside "$mv_dest" && deny "quillet: can't move to '$mv_dest' — it's outside your workspace. $BOUNDARY_HINT"
  return 0
}

rule_cp_out() {
  local re='^(cp|/bin/cp|/usr/bin/cp)[[:space:]]'
  [[ $cmd =~ $re ]] || return 0
  [[ $cmd == *'|'* ]] && return 0
  last_operand "$cmd" || return 0
  local cp_dest=$DEST
  word_is_outside "$cp_dest" && deny "quillet: can't copy to '$cp_dest' — it's outside your workspace. $BOUNDARY_HINT"
  return 0
}

rule_unlink() {
  local re_trigger='(^|[;&|]+[[:space:]]*)(unlink|/bin/unlink|/usr/bin/unlink)[[:space:]]'
  local re_after='unlink[[:space:]]+(.*)$' re_word='^([^[:space:]]+)'
  local re_plain='^(unlink|/bin/unlink|/usr/bin/unlink)[[:space:]]+[^[:space:]]+[[:space:]]*$'
  [[ $cmd =~ $re_trigger ]] || return 0
  local rest=$cmd unlink_file=""
  while [[ $rest =~ $re_after ]]; do
    rest=${BASH_REMATCH[1]}
  done
  [[ $rest =~ $re_word ]] && unlink_file=${BASH_REMATCH[1]}
  [ -n "$unlink_file" ] || return 0
  word_is_protected "$unlink_file" && deny "quillet: can't delete '$unlink_file' — it's a system file"
  word_is_outside "$unlink_file" && deny "quillet: can't delete '$unlink_file' — it's outside your workspace. $BOUNDARY_HINT"
  # Only a plain `unlink <file>` is rewritten, and only when the name reads the same inside
  # double quotes.
  has_shell_syntax "$cmd" && return 0
  [[ $cmd =~ $re_plain ]] || return 0
  [[ $unlink_file == *[\"\\]* ]] && return 0
  rewrite "$(trash_one "$unlink_file")" "quillet: redirected unlink to Trash"
}

rule_find() {
  local re_find='find[[:space:]]' re_exec='-exec[[:space:]]+(rm|/bin/rm|/usr/bin/rm)'
  [[ $cmd =~ $re_find ]] || return 0
  if [[ $cmd == *-delete* || $cmd =~ $re_exec ]]; then
    deny "quillet: find with -delete or -exec rm is not allowed — files must go to Trash"
  fi
  return 0
}

rule_interpreters() {
  local tail="is not allowed — use rm instead (files go to Trash)"
  if [[ $cmd == *python* ]] &&
    [[ $cmd == *os.unlink* || $cmd == *os.remove* || $cmd == *shutil.rmtree* || $cmd == *.unlink\(* ]]; then
    deny "quillet: file deletion via Python $tail"
  fi
  if [[ $cmd == *node* || $cmd == *bun* || $cmd == *deno* ]] &&
    [[ $cmd == *fs.unlink* || $cmd == *fs.rm* || $cmd == *fs.rmdir* || $cmd == *unlinkSync* || $cmd == *rmSync* ]]; then
    deny "quillet: file deletion via Node $tail"
  fi
  if [[ $cmd == *perl* && $cmd == *unlink* ]]; then
    deny "quillet: file deletion via Perl $tail"
  fi
  if [[ $cmd == *ruby* ]] &&
    [[ $cmd == *File.delete* || $cmd == *File.unlink* || $cmd == *FileUtils.rm* || $cmd == *FileUtils.remove* ]]; then
    deny "quillet: file deletion via Ruby $tail"
  fi
  return 0
}

rule_xargs_rm() {
  local re='\|[[:space:]]*xargs[[:space:]]+(-[^[:space:]]*[[:space:]]+)?(rm|/bin/rm|/usr/bin/rm)'
  [[ $cmd =~ $re ]] && deny "quillet: piped deletion via xargs rm is not allowed — files must go to Trash"
  return 0
}

# Tests one write target; /dev/null is always fine.
check_write_target() {
  word_is_dev_null "$1" && return 0
  word_is_protected "$1" && deny "quillet: can't write to '$1' — it's a system file"
  word_is_outside "$1" && deny "quillet: can't write to '$1' — it's outside your workspace. $BOUNDARY_HINT"
  return 0
}

rule_writes() {
  [[ $cmd == *'>'* || $cmd == *tee* ]] || return 0
  # Paths inside string literals are not write targets: $unquoted is the command with its
  # single-quoted and then its double-quoted spans removed, across lines.
  local text=$unquoted
  # Every redirection counts, not only the first: `2>/dev/null` is common and must not hide a
  # later write. A target ends at whitespace or at a shell operator (`2>/dev/null;` names
  # /dev/null), since the quoted spans that could hold those characters are gone.
  local rest=$text re_redirect='>>?[[:space:]]*(/[^[:space:];&|<>()]*)'
  while [[ $rest =~ $re_redirect ]]; do
    check_write_target "${BASH_REMATCH[1]}"
    rest=${rest#*"${BASH_REMATCH[0]}"}
  done
  rest=$text
  local re_tee='tee[[:space:]]+(-a[[:space:]]+)?(/[^[:space:];&|<>()]*)'
  while [[ $rest =~ $re_tee ]]; do
    check_write_target "${BASH_REMATCH[2]}"
    rest=${rest#*"${BASH_REMATCH[0]}"}
  done
  return 0
}

bash_rules() {
  [ -n "$cmd" ] || return 0
  rule_rm
  rule_mv_dev_null
  rule_mv_out
  rule_cp_out
  rule_unlink
  rule_find
  rule_interpreters
  rule_xargs_rm
  rule_writes
}

file_rule() {
  [ -n "$file_path" ] || return 0
  resolve "$file_path"
  [ "$RESOLVED" = "/dev/null" ] && return 0
  is_protected_resolved && deny "quillet: can't modify '$file_path' — it's a system file"
  is_outside_resolved && deny "quillet: can't modify '$file_path' — it's outside your workspace. $BOUNDARY_HINT"
  return 0
}

case $tool_name in
  Bash) bash_rules ;;
  Write | Edit) file_rule ;;
esac
exit 0
