#!/bin/bash
# The Claude CLI pre-execution hook, driven the way the CLI drives it: the installed program,
# one JSON object on stdin, at most one decision on stdout. A temporary HOME and workspace.
# Rewritten commands are then run (by bash and by zsh) and we look where the files went.
set -uo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/hook_harness.sh"
SETUP="$HOME/.config/quillet/setup.json"
mkdir -p "$WS/sub" "$HOME/.config/quillet"
echo outside >"$HOME/outside.txt"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run_hook <cwd> <json> [VAR=value...]: runs the hook with a session environment (boundary
# on, workspace $WS) overridden by the given assignments. Sets OUT, ERR, RC.
run_hook() {
  local cwd=$1 json=$2
  shift 2
  printf '%s' "$json" >"$tmp/stdin"
  OUT=$(cd "$cwd" && env QUILLET_SESSION=1 QUILLET_WORKSPACE="$WS" QUILLET_WORKSPACE_ONLY=1 "$@" \
    "$HOOK" <"$tmp/stdin" 2>"$tmp/stderr")
  RC=$?
  ERR=$(cat "$tmp/stderr")
}

call_json() {  # <tool> <command or file path>
  case $1 in
    Bash) jq -cn --arg c "$2" '{tool_name: "Bash", tool_input: {command: $c}}' ;;
    *) jq -cn --arg t "$1" --arg p "$2" '{tool_name: $t, tool_input: {file_path: $p}}' ;;
  esac
}

# check <name> <expect: none|deny|allow|error> <reason>: judges OUT/ERR/RC of the last run.
check() {
  local name=$1 expect=$2 reason=${3:-}
  case $expect in
    none)
      [ "$RC" = 0 ] && [ -z "$OUT" ] || fail "$name: expected no decision, got rc=$RC out=$OUT err=$ERR"
      ;;
    error)
      [ "$RC" != 0 ] && [ -z "$OUT" ] && [ -n "$ERR" ] ||
        fail "$name: expected an error exit without decision, got rc=$RC out=$OUT err=$ERR"
      ;;
    deny)
      local want got
      want=$(jq -cSn --arg r "$reason" '{hookSpecificOutput: {hookEventName: "PreToolUse",
        permissionDecision: "deny", permissionDecisionReason: $r}}')
      got=$(jq -cS -s 'if length == 1 then .[0] else "not exactly one object" end' <<<"$OUT" 2>&1)
      [ "$RC" = 0 ] && [ "$got" = "$want" ] || fail "$name: expected deny '$reason', got rc=$RC out=$OUT err=$ERR"
      ;;
    allow)
      local shape
      shape=$(jq -cS -s --arg r "$reason" 'length == 1 and (.[0] | (.hookSpecificOutput.updatedInput.command
        | type == "string" and length > 0) and (del(.hookSpecificOutput.updatedInput.command) ==
        {hookSpecificOutput: {hookEventName: "PreToolUse", permissionDecision: "allow",
          updatedInput: {}, permissionDecisionReason: $r}}))' <<<"$OUT" 2>&1)
      [ "$RC" = 0 ] && [ "$shape" = true ] || fail "$name: expected rewrite '$reason', got rc=$RC out=$OUT err=$ERR"
      ;;
  esac
}

# row <name> <boundary> <cwd> <tool> <command or path> <expect> [reason]
row() {
  run_hook "$3" "$(call_json "$4" "$5")" QUILLET_WORKSPACE_ONLY="$2"
  check "$1" "$6" "${7:-}"
}

SYS="— it's a system file"
OUTSIDE="— it's outside your workspace. Change this in Protections -> Workspace boundary"
RM_TRASH="quillet: redirected rm to Trash"

# ---------------------------------------------------------------------------------------
# The decision table.
#   name                                   boundary cwd    tool  input                     expect reason
row "rm in the workspace"                  1 "$WS"      Bash 'rm -rf build'             allow "$RM_TRASH"
row "rm of a system path"                  1 "$WS"      Bash 'rm -rf /etc/foo'          deny  "quillet: can't delete '/etc/foo' $SYS"
row "rm of a system path, boundary off"    0 "$WS"      Bash 'rm /usr/bin/tool'         deny  "quillet: can't delete '/usr/bin/tool' $SYS"
row "rm under /usr/local"                  0 "$WS"      Bash 'rm /usr/local/bin/tool'   allow "$RM_TRASH"
row "rm of ~/Library is not /Library"      0 "$WS"      Bash 'rm ~/Library/notes.txt'   allow "$RM_TRASH"
row "rm beside the workspace"              1 "$WS"      Bash 'rm ../outside.txt'        deny  "quillet: can't delete '../outside.txt' $OUTSIDE"
row "rm beside the workspace, boundary 0"  0 "$WS"      Bash 'rm ../outside.txt'        allow "$RM_TRASH"
row "rm, second file outside"              1 "$WS"      Bash 'rm a.txt /tmp/b.txt'      deny  "quillet: can't delete '/tmp/b.txt' $OUTSIDE"
row "rm of a home path outside"            1 "$WS"      Bash 'rm ~/Documents/x'         deny  "quillet: can't delete '~/Documents/x' $OUTSIDE"
row "rm of a \$HOME path outside"          1 "$WS"      Bash 'rm $HOME/Documents/x'     deny  "quillet: can't delete '\$HOME/Documents/x' $OUTSIDE"
row "rm of a quoted system path"           1 "$WS"      Bash 'rm "/etc/hosts"'          deny  "quillet: can't delete '\"/etc/hosts\"' $SYS"
row "rm, workspace itself"                 1 "$WS"      Bash "rm -r $WS"                allow "$RM_TRASH"
row "/bin/rm"                              1 "$WS"      Bash '/bin/rm -f a.txt'         allow "$RM_TRASH"
row "/usr/bin/rm (Debian's rm)"           1 "$WS"      Bash '/usr/bin/rm -rf build'    allow "$RM_TRASH"
row "/usr/bin/mv to /dev/null"            1 "$WS"      Bash '/usr/bin/mv a.txt /dev/null' allow "quillet: redirected mv /dev/null to Trash"
row "/bin/unlink"                         1 "$WS"      Bash '/bin/unlink a.txt'        allow "quillet: redirected unlink to Trash"
row "xargs /usr/bin/rm"                   1 "$WS"      Bash 'ls | xargs /usr/bin/rm'   deny  "quillet: piped deletion via xargs rm is not allowed — files must go to Trash"
row "find -exec /usr/bin/rm"              1 "$WS"      Bash 'find . -exec /usr/bin/rm {} +' deny "quillet: find with -delete or -exec rm is not allowed — files must go to Trash"
row "rm in /boot"                         0 "$WS"      Bash 'rm -f /boot/vmlinuz'      deny  "quillet: can't delete '/boot/vmlinuz' $SYS"
row "rm in /lib64"                        0 "$WS"      Bash 'rm /lib64/ld.so'          deny  "quillet: can't delete '/lib64/ld.so' $SYS"
row "Write into /lib"                     0 "$WS"      Write '/lib/x.conf'             deny  "quillet: can't modify '/lib/x.conf' $SYS"
row "command rm"                           1 "$WS"      Bash 'command   rm a.txt'       allow "$RM_TRASH"
row "backslash rm"                         1 "$WS"      Bash '\rm a.txt'                allow "$RM_TRASH"
row "rm with long options"                 1 "$WS"      Bash 'rm --recursive --force --interactive=never build' allow "$RM_TRASH"
row "rm with options only"                 1 "$WS"      Bash 'rm -rf'                   none
row "rm -- with a dash file outside"       1 "$WS"      Bash 'rm -- /tmp/-x'            deny  "quillet: can't delete '/tmp/-x' $OUTSIDE"
row "rm in a pipeline is left alone"       1 "$WS"      Bash 'ls | grep x | rm y'       none
row "rm of a command substitution"         1 "$WS"      Bash 'rm $(cat list)'           deny  "quillet: can't tell what '\$(cat list)' names — write the path out so that it can be checked"
row "rmdir outside"                        1 "$WS"      Bash 'rmdir /tmp/x'             deny  "quillet: can't delete '/tmp/x' $OUTSIDE"
row "compound: rm after cd not rewritten"  1 "$WS"      Bash 'cd sub && rm x'           none
row "compound: rm then echo not rewritten" 1 "$WS"      Bash 'rm -rf build && echo done' none
row "compound: words after ; not trashed"  1 "$WS"      Bash 'rm a; touch b'            none
row "rm with a comment not rewritten"      1 "$WS"      Bash 'rm a # tidy'              none
row "rm with a redirection not rewritten"  1 "$WS"      Bash 'rm -f a 2>/dev/null'      none
row "compound: system path still denied"   1 "$WS"      Bash 'cd /tmp; rm -rf /etc/foo' deny  "quillet: can't delete '/etc/foo' $SYS"
row "compound: outside path still denied"  1 "$WS"      Bash 'echo x && rm ../outside.txt' deny "quillet: can't delete '../outside.txt' $OUTSIDE"
row "compound: second rm checked"          1 "$WS"      Bash 'rm a.txt; rm /etc/x'      deny  "quillet: can't delete '/etc/x' $SYS"

row "mv to /dev/null"                      1 "$WS"      Bash 'mv a.txt b.txt /dev/null' allow "quillet: redirected mv /dev/null to Trash"
row "/bin/mv -f to /dev/null"              1 "$WS"      Bash '/bin/mv -f a.txt /dev/null' allow "quillet: redirected mv /dev/null to Trash"
row "mv to /dev/null after cd"             1 "$WS"      Bash 'cd sub && mv a /dev/null' deny  "quillet: 'mv /dev/null' inside a longer command is not allowed — run it as a command of its own (files go to Trash)"
row "echo mentioning mv /dev/null"         1 "$WS"      Bash 'echo mv x /dev/null; ls'  none

row "mv into a system location"            1 "$WS"      Bash 'mv a.txt /etc/'           deny  "quillet: can't move to '/etc/' — it's a system file location"
row "mv out of the workspace"              1 "$WS"      Bash 'mv -f a.txt b.txt /tmp/x' deny  "quillet: can't move to '/tmp/x' $OUTSIDE"
row "mv out, boundary off"                 0 "$WS"      Bash 'mv a.txt /tmp/x'          none
row "mv inside the workspace"              1 "$WS"      Bash 'mv a.txt sub/'            none
row "mv with one operand"                  1 "$WS"      Bash 'mv /tmp/x'                none

row "cp out of the workspace"              1 "$WS"      Bash 'cp notes.txt /tmp/'       deny  "quillet: can't copy to '/tmp/' $OUTSIDE"
row "cp to /etc, boundary off"             0 "$WS"      Bash 'cp notes.txt /etc/'       deny  "quillet: can't copy to '/etc/' — it's a system file location"
row "cp inside the workspace"              1 "$WS"      Bash '/bin/cp -r a sub'         none
row "cp in a pipeline"                     1 "$WS"      Bash 'cp a /tmp/ | cat'         deny  "quillet: can't copy to '/tmp/' $OUTSIDE"

row "unlink a system file"                 1 "$WS"      Bash 'unlink /etc/hosts'        deny  "quillet: can't delete '/etc/hosts' $SYS"
row "unlink outside"                       1 "$WS"      Bash '/usr/bin/unlink ../outside.txt' deny "quillet: can't delete '../outside.txt' $OUTSIDE"
row "unlink in the workspace"              1 "$WS"      Bash 'unlink a.txt'             allow "quillet: redirected unlink to Trash"
row "unlink after cd"                      1 "$WS"      Bash 'cd sub && unlink a.txt'   none

row "find -delete"                         1 "$WS"      Bash "find . -name '*.tmp' -delete" deny "quillet: find with -delete or -exec rm is not allowed — files must go to Trash"
row "find -exec rm"                        1 "$WS"      Bash 'find . -exec /bin/rm {} \;' deny "quillet: find with -delete or -exec rm is not allowed — files must go to Trash"
row "find without deletion"                1 "$WS"      Bash "find . -name '*.tmp'"     none

row "python os.remove"                     1 "$WS"      Bash "python3 -c 'import os; os.remove(\"a.txt\")'" deny "quillet: file deletion via Python is not allowed — use rm instead (files go to Trash)"
row "python Path.unlink"                   1 "$WS"      Bash "python -c 'import pathlib; pathlib.Path(\"a\").unlink()'" deny "quillet: file deletion via Python is not allowed — use rm instead (files go to Trash)"
row "python without deletion"              1 "$WS"      Bash 'python3 script.py'        none
row "node rmSync"                          1 "$WS"      Bash "node -e 'require(\"fs\").rmSync(\"x\")'" deny "quillet: file deletion via Node is not allowed — use rm instead (files go to Trash)"
row "deno fs.unlink"                       1 "$WS"      Bash "deno eval 'fs.unlink(1)'" deny "quillet: file deletion via Node is not allowed — use rm instead (files go to Trash)"
row "perl unlink"                          1 "$WS"      Bash "perl -e 'unlink \"a\"'"   deny  "quillet: file deletion via Perl is not allowed — use rm instead (files go to Trash)"
row "ruby FileUtils.rm"                    1 "$WS"      Bash "ruby -e 'FileUtils.rm_rf(\"x\")'" deny "quillet: file deletion via Ruby is not allowed — use rm instead (files go to Trash)"

row "xargs rm"                             1 "$WS"      Bash 'ls | xargs rm'            deny  "quillet: piped deletion via xargs rm is not allowed — files must go to Trash"
row "xargs -0 /bin/rm"                     1 "$WS"      Bash 'find . -print0 | xargs -0 /bin/rm' deny "quillet: piped deletion via xargs rm is not allowed — files must go to Trash"

row "redirect to /dev/null"                1 "$WS"      Bash 'cat a.txt > /dev/null'    none
row "redirect to a system file"            1 "$WS"      Bash 'echo hi > /etc/motd'      deny  "quillet: can't write to '/etc/motd' $SYS"
row "redirect inside double quotes"        1 "$WS"      Bash 'echo "x > /etc/motd"'     none
row "redirect inside single quotes"        1 "$WS"      Bash "echo 'x >> /etc/motd'"    none
row "quoted span across lines"             1 "$WS"      Bash $'cat <<EOF >out.txt\necho \'a\n> /etc/motd\'\nEOF' none
row "quotes removed, real redirect kept"   1 "$WS"      Bash "echo \"it's\" >> /etc/motd" deny "quillet: can't write to '/etc/motd' $SYS"
row "append outside"                       1 "$WS"      Bash 'echo hi >>/tmp/log'       deny  "quillet: can't write to '/tmp/log' $OUTSIDE"
row "append outside, boundary off"         0 "$WS"      Bash 'echo hi >>/tmp/log'       none
row "redirect inside the workspace"        1 "$WS"      Bash "echo hi > $WS/log"        none
row "/dev/null then a write outside"       1 "$WS"      Bash 'ls 2>/dev/null; echo x > /tmp/y' deny "quillet: can't write to '/tmp/y' $OUTSIDE"
row "/dev/null before a separator"         1 "$WS"      Bash 'ls 2>/dev/null; echo ok'  none
row "tee to a system file"                 1 "$WS"      Bash 'echo x | tee /etc/x'      deny  "quillet: can't write to '/etc/x' $SYS"
row "tee -a outside"                       1 "$WS"      Bash 'echo x | tee -a /tmp/x|cat' deny "quillet: can't write to '/tmp/x' $OUTSIDE"
row "tee to /dev/null"                     1 "$WS"      Bash 'echo x | tee /dev/null'   none

row "plain command"                        1 "$WS"      Bash 'ls -la'                   none
row "empty command"                        1 "$WS"      Bash ''                         none

row "Write to /Library"                    1 "$WS"      Write '/Library/Preferences/x.plist' deny "quillet: can't modify '/Library/Preferences/x.plist' $SYS"
row "Write to /dev/null"                   1 "$WS"      Write '/dev/null'               none
row "Edit outside"                         1 "$WS"      Edit  '/tmp/x.txt'              deny  "quillet: can't modify '/tmp/x.txt' $OUTSIDE"
row "Edit outside, boundary off"           0 "$WS"      Edit  '/tmp/x.txt'              none
row "Edit, relative, inside"               1 "$WS/sub"  Edit  'notes.txt'               none
row "Edit, relative, outside"              1 "$WS"      Edit  '../notes.txt'            deny  "quillet: can't modify '../notes.txt' $OUTSIDE"
row "Write with empty path"                1 "$WS"      Write ''                        none
row "Read is not ours"                     1 "$WS"      Read  '/etc/hosts'              none

# Only "1" means on for the environment's boundary flag.
row "boundary flag 'true' is off"          true "$WS"   Bash 'rm ../outside.txt'        allow "$RM_TRASH"

# ---------------------------------------------------------------------------------------
# Session test: outside quillet the hook never speaks.
for session in "" 0 true; do
  run_hook "$WS" "$(call_json Bash 'rm -rf /etc/foo')" QUILLET_SESSION="$session"
  check "session '$session'" none
done
OUT=$(cd "$WS" && env -u QUILLET_SESSION "$HOOK" <<<"$(call_json Bash 'rm -rf /etc/foo')")
RC=$?
ERR=""
check "session unset" none

# No tool name: let the call through. The program needs nothing on PATH.
run_hook "$WS" '{"tool_input":{"command":"rm /etc/x"}}'
check "no tool_name" none
mkdir -p "$tmp/empty-path"
run_hook "$WS" "$(call_json Bash 'rm -rf /etc/foo')" PATH="$tmp/empty-path"
check "empty PATH" deny "quillet: can't delete '/etc/foo' $SYS"

# Malformed input: a message, a non-zero status and no decision.
run_hook "$WS" '{"tool_name": "Bash", '
check "malformed input" error

# ---------------------------------------------------------------------------------------
# The setup file is read at every call and wins over the environment.
printf '{"completed": true, "preferences": {"workspaceOnly": "false"}}\n' >"$SETUP"
run_hook "$WS" "$(call_json Bash 'rm ../outside.txt')" QUILLET_WORKSPACE_ONLY=1
check "boundary off in the setup file, env 1" allow "$RM_TRASH"

printf '{"preferences": {"workspaceOnly": "true"}}\n' >"$SETUP"
run_hook "$WS" "$(call_json Bash 'rm ../outside.txt')" QUILLET_WORKSPACE_ONLY=0
check "boundary on in the setup file, env 0" deny "quillet: can't delete '../outside.txt' $OUTSIDE"

printf '{"preferences": {"workspaceOnly": "maybe"}}\n' >"$SETUP"
run_hook "$WS" "$(call_json Bash 'rm ../outside.txt')" QUILLET_WORKSPACE_ONLY=0
check "other setup value, env decides" allow "$RM_TRASH"

mkdir -p "$tmp/elsewhere"
printf '{"workspacePath": "%s"}\n' "$tmp/elsewhere" >"$SETUP"
run_hook "$WS" "$(call_json Bash 'rm a.txt')"
check "workspacePath in the setup file replaces the root" deny "quillet: can't delete 'a.txt' $OUTSIDE"
run_hook "$tmp/elsewhere" "$(call_json Bash 'rm a.txt')" QUILLET_WORKSPACE=""
check "workspacePath in the setup file with no env root" allow "$RM_TRASH"

printf '{"preferences": ' >"$SETUP"
run_hook "$WS" "$(call_json Bash 'ls')"
check "unparseable setup file" error
rm -f "$SETUP"

# ---------------------------------------------------------------------------------------
# Running the rewrites. rewrite_of <cwd> <command> prints the replacement command.
rewrite_of() {
  run_hook "$1" "$(call_json Bash "$2")"
  jq -r '.hookSpecificOutput.updatedInput.command' <<<"$OUT"
}

TRASH_FILES="$HOME/.local/share/Trash/files"  # where trash-cli puts things on Linux
FALLBACK="$HOME/.local/share/Trash/files"  # the guardrails' own move lands there too
printf '#!/bin/sh\nexit 1\n' >"$tmp/failing-trash"
chmod +x "$tmp/failing-trash"

reset_dirs() {
  rm -rf "$WS" "$HOME/.local/share/Trash"
  mkdir -p "$WS/sub"
}

# run_rewrite <shell> <cwd> <command> [failing]: runs the replacement as the CLI would;
# "failing" puts a Trash tool that always fails over /usr/bin/trash, in a private mount
# namespace, to reach the fallback move; the real tool is never touched.
run_rewrite() {
  local shell=$1 cwd=$2 replacement=$3
  local -a argv=(bash -c "$replacement")
  [ "$shell" = zsh ] && argv=(zsh -f -c "$replacement")
  if [ "${4:-}" = failing ]; then
    local -a unshare_args=(-m)
    [ "$(id -u)" = 0 ] || unshare_args=(-r -m)
    (cd "$cwd" && unshare "${unshare_args[@]}" --propagation private /bin/bash -c \
      'mount --bind "$1" /usr/bin/trash || exit 97; shift; exec "$@"' _ "$tmp/failing-trash" "${argv[@]}") \
      >"$tmp/run.out" 2>"$tmp/run.err"
  else
    (cd "$cwd" && "${argv[@]}") >"$tmp/run.out" 2>"$tmp/run.err"
  fi
  RUN_RC=$?
  RUN_ERR=$(cat "$tmp/run.err")
}

expect_gone() { [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$2: $1 is still there"; }
expect_there() { [ -e "$1" ] || fail "$2: $1 is missing"; }
expect_content() { [ "$(cat "$1" 2>/dev/null)" = "$2" ] || fail "$3: $1 does not hold '$2'"; }

shells=(bash)
command -v zsh >/dev/null 2>&1 && shells+=(zsh)

for sh in "${shells[@]}"; do
  t="[$sh]"

  # The Trash tool itself.
  reset_dirs
  mkdir -p "$WS/build/obj"
  echo n >"$WS/notes.txt"
  echo k >"$WS/keep.txt"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'rm -rf build notes.txt')"
  [ "$RUN_RC" = 0 ] || fail "$t rm -rf build notes.txt exited $RUN_RC: $RUN_ERR"
  expect_gone "$WS/build" "$t trash"
  expect_gone "$WS/notes.txt" "$t trash"
  expect_there "$TRASH_FILES/build/obj" "$t trash"
  expect_content "$TRASH_FILES/notes.txt" n "$t trash"
  expect_there "$WS/keep.txt" "$t trash"
  [ "$RUN_ERR" = $'quillet: moved build to Trash\nquillet: moved notes.txt to Trash' ] ||
    fail "$t trash messages: $RUN_ERR"

  # Patterns expand as they would have for rm; quoted names stay whole; -- and dash names.
  reset_dirs
  touch "$WS/a.log" "$WS/b.log" "$WS/c.txt" "$WS/my file.txt" "$WS/-draft"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'rm -f *.log "my file.txt" -- -draft')"
  [ "$RUN_RC" = 0 ] || fail "$t patterns exited $RUN_RC: $RUN_ERR"
  for f in a.log b.log "my file.txt" -draft; do
    expect_gone "$WS/$f" "$t patterns"
    expect_there "$TRASH_FILES/$f" "$t patterns"
  done
  expect_there "$WS/c.txt" "$t patterns"

  # No Trash tool: the fallback move into the freedesktop Trash, then a taken name, then a second one.
  reset_dirs
  echo 1 >"$WS/report.txt"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'rm report.txt')" failing
  [ "$RUN_RC" = 0 ] || fail "$t fallback exited $RUN_RC: $RUN_ERR"
  expect_content "$FALLBACK/report.txt" 1 "$t fallback"
  grep -qx "Path=$WS/report.txt" "$HOME/.local/share/Trash/info/report.txt.trashinfo" ||
    fail "$t fallback: no .trashinfo naming $WS/report.txt"
  [ "$RUN_ERR" = "quillet: moved report.txt to Trash" ] || fail "$t fallback message: $RUN_ERR"

  echo 2 >"$WS/report.txt"
  before=$(date +%s)
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'rm report.txt')" failing
  after=$(date +%s)
  expect_content "$FALLBACK/report.txt" 1 "$t first collision keeps the old item"
  found=""
  for s in $(seq "$before" "$after"); do
    [ -e "$FALLBACK/report.txt_$s" ] && found="$FALLBACK/report.txt_$s"
  done
  [ -n "$found" ] && expect_content "$found" 2 "$t first collision" ||
    fail "$t first collision: no report.txt_<seconds> in $(ls "$FALLBACK")"

  # Second collision: every report.txt_<seconds> the move could pick is a folder already in
  # the Trash; nothing may land inside one of them or replace it.
  reset_dirs
  mkdir -p "$FALLBACK/report.txt"
  now=$(date +%s)
  for s in $(seq $((now - 2)) $((now + 60))); do
    mkdir -p "$FALLBACK/report.txt_$s"
    echo old >"$FALLBACK/report.txt_$s/marker"
  done
  echo 3 >"$WS/report.txt"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'rm report.txt')" failing
  [ "$RUN_RC" = 0 ] || fail "$t second collision exited $RUN_RC: $RUN_ERR"
  expect_gone "$WS/report.txt" "$t second collision"
  for d in "$FALLBACK"/report.txt "$FALLBACK"/report.txt_*; do
    [ -d "$d" ] || continue
    [ "$(ls -A "$d")" = "$( [ "$d" = "$FALLBACK/report.txt" ] || echo marker)" ] ||
      fail "$t second collision: something moved into $d"
  done
  landed=$(grep -lx 3 "$FALLBACK"/report.txt_*_* 2>/dev/null | head -1)
  [ -n "$landed" ] || fail "$t second collision: the file is not in the Trash ($(ls "$FALLBACK"))"

  # Neither the Trash tool nor a Trash folder that can be written: the failure is reported and
  # the command stops.
  reset_dirs
  mkdir -p "$HOME/.local/share"
  echo blocker >"$HOME/.local/share/Trash"
  echo x >"$WS/a.txt"
  echo y >"$WS/b.txt"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'rm a.txt b.txt')" failing
  [ "$RUN_RC" = 1 ] || fail "$t no Trash: expected status 1, got $RUN_RC"
  [ "$RUN_ERR" = "quillet: failed to trash a.txt" ] || fail "$t no Trash message: $RUN_ERR"
  expect_content "$WS/a.txt" x "$t no Trash"
  expect_content "$WS/b.txt" y "$t no Trash"

  # mv … /dev/null and unlink.
  reset_dirs
  touch "$WS/a.txt" "$WS/b.txt" "$WS/c.txt"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'mv a.txt b.txt /dev/null')"
  [ "$RUN_RC" = 0 ] || fail "$t mv /dev/null exited $RUN_RC: $RUN_ERR"
  expect_there "$TRASH_FILES/a.txt" "$t mv /dev/null"
  expect_there "$TRASH_FILES/b.txt" "$t mv /dev/null"
  expect_there "$WS/c.txt" "$t mv /dev/null"
  [ -c /dev/null ] || fail "$t /dev/null is no longer a device"

  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'unlink c.txt')"
  [ "$RUN_RC" = 0 ] || fail "$t unlink exited $RUN_RC: $RUN_ERR"
  expect_gone "$WS/c.txt" "$t unlink"
  expect_there "$TRASH_FILES/c.txt" "$t unlink"
  [ "$RUN_ERR" = "quillet: moved c.txt to Trash" ] || fail "$t unlink message: $RUN_ERR"

  # unlink never expands a pattern: only the file literally named is affected.
  touch "$WS/x1" "$WS/x2"
  run_rewrite "$sh" "$WS" "$(rewrite_of "$WS" 'unlink x*')" failing
  [ "$RUN_RC" = 1 ] || fail "$t unlink x*: expected failure, got $RUN_RC"
  [ "$RUN_ERR" = "quillet: failed to trash x*" ] || fail "$t unlink x* message: $RUN_ERR"
  expect_there "$WS/x1" "$t unlink x*"
  expect_there "$WS/x2" "$t unlink x*"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "pre-tool-use hook: all passed"
