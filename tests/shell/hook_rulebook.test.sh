#!/bin/bash
# The pre-execution hook's decisions over the shell grammar, fed through the installed program
# exactly as the Claude CLI calls it: one JSON object (tool_name, tool_input, cwd) on stdin, at
# most one decision on stdout. Each row gives the command, the cwd, the boundary setting and
# the expected decision; the rewritten commands are then run in real bash against real files
# and their victims looked for in the Trash.
set -uo pipefail

. "$(dirname "${BASH_SOURCE[0]}")/lib/hook_harness.sh"
TRASH="$HOME/.local/share/Trash/files"
mkdir -p "$WS/sub" "$WS/docs" "$HOME/notes"
ln -s /etc "$WS/etc-link"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

SYS="— it's a system file"
OUTSIDE="— it's outside your workspace. Change this in Protections -> Workspace boundary"
FIND="quillet: find with -delete or -exec rm is not allowed — files must go to Trash"
UNREAD="— it was not run; write it so that it can be checked"

# call <boundary> <cwd> <json>: runs the installed hook from / (the call's cwd is in the JSON).
call() {
  OUT=$(cd / && printf '%s' "$3" | env QUILLET_SESSION=1 QUILLET_WORKSPACE="$WS" QUILLET_WORKSPACE_ONLY="$1" \
    "$HOOK" 2>"$tmp/err")
  RC=$?
  ERR=$(cat "$tmp/err")
}

bash_json() { jq -cn --arg c "$1" --arg d "$2" '{tool_name: "Bash", tool_input: {command: $c}, cwd: $d}'; }
file_json() { jq -cn --arg t "$1" --arg p "$2" --arg d "$3" '{tool_name: $t, tool_input: {file_path: $p}, cwd: $d}'; }

# judge <name> <expect: none|allow|deny|error> [reason]
judge() {
  local name=$1 expect=$2 reason=${3:-} decision got_reason
  decision=$(jq -r '.hookSpecificOutput.permissionDecision // empty' <<<"$OUT" 2>/dev/null)
  got_reason=$(jq -r '.hookSpecificOutput.permissionDecisionReason // empty' <<<"$OUT" 2>/dev/null)
  case $expect in
    none) [ "$RC" = 0 ] && [ -z "$OUT" ] || fail "$name: expected no decision, got rc=$RC out=$OUT err=$ERR" ;;
    error) [ "$RC" != 0 ] && [ -z "$OUT" ] && [ -n "$ERR" ] || fail "$name: expected an error, got rc=$RC out=$OUT" ;;
    deny | allow)
      [ "$RC" = 0 ] && [ "$decision" = "$expect" ] || fail "$name: expected $expect, got rc=$RC out=$OUT err=$ERR"
      [ -z "$reason" ] || [ "$got_reason" = "$reason" ] || fail "$name: reason '$got_reason', expected '$reason'"
      ;;
  esac
}

# row <name> <boundary> <cwd> <command> <expect> [reason]
row() {
  call "$2" "$3" "$(bash_json "$4" "$3")"
  judge "$1" "$5" "${6:-}"
}

# ---------------------------------------------------------------------------------------
# Every construct of the grammar reaches the rules.
row "list"                    0 "$WS" 'echo a; rm -rf /etc/x'                  deny "quillet: can't delete '/etc/x' $SYS"
row "and-or"                  0 "$WS" 'true && false || rm /etc/x'             deny "quillet: can't delete '/etc/x' $SYS"
row "pipeline"                0 "$WS" 'ls | rm -f /etc/x | cat'                deny "quillet: can't delete '/etc/x' $SYS"
row "subshell"                0 "$WS" '(cd /; rm -rf etc)'                     deny "quillet: can't delete 'etc' $SYS"
row "brace group"             0 "$WS" '{ rm /boot/x; }'                        deny "quillet: can't delete '/boot/x' $SYS"
row "if"                      0 "$WS" 'if true; then rm /etc/x; fi'            deny "quillet: can't delete '/etc/x' $SYS"
row "while"                   0 "$WS" 'while true; do rm /etc/x; done'         deny "quillet: can't delete '/etc/x' $SYS"
row "for over a pattern"      0 "$WS" 'for f in /etc/host*; do rm "$f"; done'  deny "quillet: can't delete '\"\$f\"' $SYS"
row "case"                    0 "$WS" 'case x in x) rm /etc/x;; esac'          deny "quillet: can't delete '/etc/x' $SYS"
row "function"                0 "$WS" 'f() { rm -rf /usr/share/x; }; f'        deny "quillet: can't delete '/usr/share/x' $SYS"
row "command substitution"    0 "$WS" 'echo "$(rm /etc/x)"'                    deny "quillet: can't delete '/etc/x' $SYS"
row "backquotes"              0 "$WS" 'echo `rm /etc/x`'                       deny "quillet: can't delete '/etc/x' $SYS"
row "process substitution"    0 "$WS" 'diff <(rm /etc/x) a'                    deny "quillet: can't delete '/etc/x' $SYS"
row "here-document to sh"     0 "$WS" $'sh <<EOF\nrm -rf /etc/x\nEOF'          deny "quillet: can't delete '/etc/x' $SYS"
row "here-string to bash"     0 "$WS" "bash <<< 'rm /etc/x'"                   deny "quillet: can't delete '/etc/x' $SYS"
row "assignment then use"     0 "$WS" 'D=/etc/x; rm -rf "$D"'                  deny "quillet: can't delete '\"\$D\"' $SYS"
row "export then use"         0 "$WS" 'export D=/lib64; rm -rf $D/x'           deny "quillet: can't delete '\$D/x' $SYS"
row "plain command"           1 "$WS" 'ls -la && git status'                    none

# Every prefix that runs a command.
for p in "bash -c" "sh -c" "zsh -c" "bash -lc" "eval"; do
  row "$p"                    0 "$WS" "$p 'rm -rf /etc/x'"                     deny "quillet: can't delete '/etc/x' $SYS"
done
for p in "timeout 5" "nice -n 5" "nohup" "exec" "command" "builtin" "env" "env -i" "env -C / FOO=1" \
  "env -u HOME" "sudo" "sudo -u root" "doas" "time" "stdbuf -oL" "ionice -c 3" "setsid" "flock /tmp/l" \
  "watch -n 1" "chroot /"; do
  row "$p rm"                 0 "$WS" "$p rm -rf /etc/x"                       deny "quillet: can't delete '/etc/x' $SYS"
done
row "flock -c"                0 "$WS" "flock /tmp/l -c 'rm /etc/x'"            deny "quillet: can't delete '/etc/x' $SYS"
row "xargs rm"                0 "$WS" 'ls | xargs -0 rm'                       deny "quillet: piped deletion via xargs rm is not allowed — files must go to Trash"
row "xargs sh -c"             0 "$WS" "ls | xargs sh -c 'rm /etc/x'"           deny "quillet: can't delete '/etc/x' $SYS"
row "parallel rm"             0 "$WS" 'parallel rm ::: a b'                    deny
row "find -delete"            0 "$WS" 'find . -name "*.o" -delete'             deny "$FIND"
row "find -execdir"           0 "$WS" 'find . -execdir /bin/rm {} \;'          deny "$FIND"
row "find -ok"                0 "$WS" 'find . -ok unlink {} \;'                deny "$FIND"
row "find -exec sh -c"        0 "$WS" "find . -exec sh -c 'rm /etc/x' \\;"     deny "quillet: can't delete '/etc/x' $SYS"
row "sudo tee"                0 "$WS" 'echo x | sudo tee -a /etc/hosts'        deny "quillet: can't write to '/etc/hosts' $SYS"
row "tee --append"            1 "$WS" 'echo x | tee --append /tmp/x'           deny "quillet: can't write to '/tmp/x' $OUTSIDE"

# Deletion by program, whatever the spelling.
for spelling in rm /bin/rm /usr/bin/rm /usr/local/bin/rm "command -p rm" '\rm' "'rm'" unlink rmdir shred \
  "gio remove"; do
  row "$spelling at /etc"     0 "$WS" "$spelling /etc/x"                       deny "quillet: can't delete '/etc/x' $SYS"
done
row "truncate /etc"           0 "$WS" 'truncate -s 0 /etc/x'                   deny "quillet: can't write to '/etc/x' $SYS"
row "dd of="                  0 "$WS" 'dd if=/dev/zero of=/boot/x bs=1'        deny "quillet: can't write to '/boot/x' $SYS"
row "sed -i"                  0 "$WS" "sed -i 's/a/b/' /etc/hosts"             deny "quillet: can't write to '/etc/hosts' $SYS"
row "mv to /dev/null"         0 "$WS" 'mv /etc/x /dev/null'                    deny "quillet: can't delete '/etc/x' $SYS"
row "ln -sf /dev/null"        0 "$WS" 'ln -sf /dev/null /etc/x'                deny "quillet: can't write to '/etc/x' $SYS"
row "cp /dev/null"            0 "$WS" 'cp /dev/null /etc/x'                    deny "quillet: can't copy to '/etc/x' $SYS location"
row "install /dev/null"       0 "$WS" 'install /dev/null /usr/lib/x'           deny "quillet: can't write to '/usr/lib/x' $SYS"
echo keep >"$WS/kept.txt"
row "cp /dev/null over a file" 1 "$WS" 'cp /dev/null kept.txt'                 deny "quillet: emptying 'kept.txt' through /dev/null is not allowed — use rm instead (files go to Trash)"
row "git clean"               1 "$WS" 'git clean -fdx'                         deny "quillet: 'git clean' deletes files for good — use rm instead (files go to Trash)"
row "git clean -n"            1 "$WS" 'git clean -n'                           none
row "git reset --hard"        1 "$WS" 'git reset --hard HEAD~1'                deny
row "git checkout --"         1 "$WS" 'git checkout -- .'                      deny
row "git restore"             1 "$WS" 'git restore a.txt'                      deny
row "git restore --staged"    1 "$WS" 'git restore --staged a.txt'             none
row "trash-empty"             1 "$WS" 'trash-empty'                            deny
row "absolute rm in a list"   1 "$WS" 'ls && /bin/rm a'                        deny "quillet: use 'rm' instead of '/bin/rm' — quillet redirects rm to Trash"
row "sudo rm in the workspace" 1 "$WS" 'sudo rm a'                             deny "quillet: deletion through 'sudo' is not allowed — run rm as a command of its own (files go to Trash)"
row "bash -lc rm"             1 "$WS" "bash -lc 'rm a'"                        deny "quillet: deletion through 'a login shell' is not allowed — run rm as a command of its own (files go to Trash)"
row "bare rm in a list"       1 "$WS" 'ls && rm a'                             none
row "bash -c rm"              1 "$WS" "bash -c 'rm a'"                         none

# Interpreters' deletion calls, inline and as here-documents.
PY="quillet: file deletion via Python is not allowed — use rm instead (files go to Trash)"
row "python -c"               1 "$WS" "python3 -c 'import shutil; shutil.rmtree(\"d\")'" deny "$PY"
row "python -Ic"              1 "$WS" "python3 -Ic 'import os; os.unlink(\"a\")'" deny "$PY"
row "python here-document"    1 "$WS" $'python3 - <<\'EOF\'\nimport pathlib\npathlib.Path("a").unlink()\nEOF' deny "$PY"
row "python piped"            1 "$WS" "echo 'import os; os.remove(1)' | python3" deny "$PY"
row "node fs/promises"        1 "$WS" "node -e 'require(\"fs/promises\").rm(\"d\", {recursive: true})'" deny "quillet: file deletion via Node is not allowed — use rm instead (files go to Trash)"
row "perl File::Path"         1 "$WS" "perl -MFile::Path -e 'rmtree(\"d\")'"  deny "quillet: file deletion via Perl is not allowed — use rm instead (files go to Trash)"
row "perl -M… then -e"       1 "$WS" "perl -MFile::Path=rmtree -e 'rmtree(\"d\")'"  deny "quillet: file deletion via Perl is not allowed — use rm instead (files go to Trash)"
row "ruby -r… then -e"       1 "$WS" "ruby -rfileutils -e 'FileUtils.rm_rf(\"d\")'"  deny "quillet: file deletion via Ruby is not allowed — use rm instead (files go to Trash)"
row "ruby here-document"      1 "$WS" $'ruby <<EOF\nFile.delete("a")\nEOF'     deny "quillet: file deletion via Ruby is not allowed — use rm instead (files go to Trash)"
row "python reading a file"   1 "$WS" "python3 -c 'print(open(\"a\").read())'" none

# Paths are judged by what they name: cwd, cd, ~, $HOME, $PWD, patterns, links.
row "cwd of the call"         0 "/etc" 'rm hosts'                              deny "quillet: can't delete 'hosts' $SYS"
row "cd then relative"        0 "$WS" 'cd /usr/lib && rm -rf x'                deny "quillet: can't delete 'x' $SYS"
row "cd in a subshell only"   1 "$WS" '(cd /tmp); rm -rf build'                none
row "pattern /e*c/x"          0 "$WS" 'rm -rf /e*c/x'                          deny "quillet: can't delete '/e*c/x' $SYS"
row "pattern /*"              0 "$WS" 'rm -rf /*'                              deny "quillet: can't delete '/*' $SYS"
row "a link into /etc"        0 "$WS" 'rm -rf etc-link/'                       deny "quillet: can't delete 'etc-link/' $SYS"
row "a link itself"           0 "$WS" 'ls; rm etc-link'                        none
row "\$HOME outside"          1 "$WS" 'rm -rf "$HOME/notes"'                   deny "quillet: can't delete '\"\$HOME/notes\"' $OUTSIDE"
row "~ outside"               1 "$WS" 'ls; rm ~/notes/a'                       deny "quillet: can't delete '~/notes/a' $OUTSIDE"
row "\$PWD inside"            1 "$WS" 'ls; rm "$PWD/a"'                        none
row "unknown word"            1 "$WS" 'rm -rf "$1"'                            deny "quillet: can't tell what '\"\$1\"' names — write the path out so that it can be checked"
row "brace expansion"         0 "$WS" 'rm -rf /{etc,usr}/x'                    deny "quillet: can't tell what '/{etc,usr}/x' names — write the path out so that it can be checked"

# Redirections, quoted or not, after a cd (the boundary).
row "> quoted"                0 "$WS" 'echo x > "/etc/x"'                      deny "quillet: can't write to '\"/etc/x\"' $SYS"
row ">|"                      0 "$WS" 'echo x >| /etc/x'                       deny "quillet: can't write to '/etc/x' $SYS"
row "&>"                      0 "$WS" 'make &> /etc/log'                       deny "quillet: can't write to '/etc/log' $SYS"
row ">> after cd ~"           1 "$WS" 'cd ~ && echo x >> .bashrc'              deny "quillet: can't write to '.bashrc' $OUTSIDE"
row "> in the workspace"      1 "$WS" 'echo x > out.txt 2>&1'                  none
row "sed -i after cd"         1 "$WS" "cd ~ && sed -i 's/a/b/' .bashrc"        deny "quillet: can't write to '.bashrc' $OUTSIDE"
row "cp out"                  1 "$WS" 'cp a ../x'                              deny "quillet: can't copy to '../x' $OUTSIDE"
row "cp -t out"               1 "$WS" 'cp -t /tmp a b'                         deny "quillet: can't copy to '/tmp' $OUTSIDE"
row "mv out"                  1 "$WS" 'mv a ~/'                                deny "quillet: can't move to '~/' $OUTSIDE"
row "install out"             1 "$WS" 'install -m 644 a /tmp/b'                deny "quillet: can't write to '/tmp/b' $OUTSIDE"
row "ln out"                  1 "$WS" 'ln -s a ~/link'                         deny "quillet: can't write to '~/link' $OUTSIDE"
row "dd of= out"              1 "$WS" 'dd if=a of=/tmp/b'                      deny "quillet: can't write to '/tmp/b' $OUTSIDE"
row "truncate out"            1 "$WS" 'truncate -s 0 ../x'                     deny "quillet: can't write to '../x' $OUTSIDE"

# File tools: every one that edits, relative paths against the call's cwd.
for tool in Write Edit MultiEdit; do
  call 1 "$WS" "$(file_json "$tool" "$HOME/.bashrc" "$WS")"
  judge "$tool in HOME" deny "quillet: can't modify '$HOME/.bashrc' $OUTSIDE"
  call 1 "$WS/sub" "$(file_json "$tool" "../../.bashrc" "$WS/sub")"
  judge "$tool climbing out" deny "quillet: can't modify '../../.bashrc' $OUTSIDE"
  call 1 "$WS/sub" "$(file_json "$tool" "notes.md" "$WS/sub")"
  judge "$tool inside" none
done
call 1 "$WS" "$(jq -cn --arg p "$HOME/n.ipynb" --arg d "$WS" '{tool_name: "NotebookEdit", tool_input: {notebook_path: $p}, cwd: $d}')"
judge "NotebookEdit in HOME" deny "quillet: can't modify '$HOME/n.ipynb' $OUTSIDE"

# Bad input.
row "empty command"           1 "$WS" ''                                       none
{ printf 'echo '; head -c 1000000 /dev/zero | tr '\0' a; } >"$tmp/big"
call 1 "$WS" "$(jq -cn --rawfile c "$tmp/big" --arg d "$WS" '{tool_name: "Bash", tool_input: {command: $c}, cwd: $d}')"
judge "1 MB of command" none
row "unbalanced quotes"       1 "$WS" "rm 'a"                                  deny "quillet: can't read this command (unbalanced quotes) $UNREAD"
call 1 "$WS" '{"tool_name":"Bash","tool_input":{"command":"rm a\u0000b"},"cwd":"/"}'
judge "NUL byte" deny "quillet: can't read this command (it holds a NUL byte) $UNREAD"
call 1 "$WS" '{"tool_name":"Bash","tool_input":'
judge "invalid JSON" error
call 1 "$WS" '{"tool_name":"Bash"}'
judge "missing tool_input" none
call 1 "$WS" '[1, 2]'
judge "not an object" error

# ---------------------------------------------------------------------------------------
# The rewrites, run in real bash against real files: the victims are in the Trash and
# nothing else moved.
# rewrite_row <name> <setup: files and folders to make> <command> <victims> <kept>
rewrite_row() {
  local name=$1 make=$2 command=$3 victims=$4 kept=$5 replacement f
  rm -rf "$WS" "$HOME/.local/share/Trash"
  mkdir -p "$WS"
  for f in $make; do
    if [[ $f == */ ]]; then mkdir -p "$WS/$f"; else mkdir -p "$(dirname "$WS/$f")" && echo "$f" >"$WS/$f"; fi
  done
  call 1 "$WS" "$(bash_json "$command" "$WS")"
  judge "rewrite $name" allow
  replacement=$(jq -r '.hookSpecificOutput.updatedInput.command' <<<"$OUT")
  (cd "$WS" && bash -c "$replacement") >"$tmp/run.out" 2>"$tmp/run.err" ||
    fail "rewrite $name: the rewritten command failed: $(cat "$tmp/run.err")"
  for f in $victims; do
    [ ! -e "$WS/$f" ] || fail "rewrite $name: $f is still in the workspace"
    [ -e "$TRASH/$(basename -- "$f")" ] || fail "rewrite $name: $f is not in the Trash ($(ls "$TRASH" 2>&1))"
  done
  for f in $kept; do
    [ -e "$WS/$f" ] || fail "rewrite $name: $f went missing"
  done
}
rewrite_row "rm -rf"               "build/ a.txt keep.txt"  'rm -rf build a.txt'          "build a.txt"    "keep.txt"
rewrite_row "/usr/bin/rm"          "a.txt keep.txt"         '/usr/bin/rm -f a.txt'        "a.txt"          "keep.txt"
rewrite_row "command -p rm"        "a.txt keep.txt"         'command -p rm a.txt'         "a.txt"          "keep.txt"
rewrite_row "backslash rm"         "a.txt keep.txt"         '\rm a.txt'                   "a.txt"          "keep.txt"
rewrite_row "patterns and quotes"  "x.log y.log z.txt"      'rm -f *.log'                 "x.log y.log"    "z.txt"
rewrite_row "-- and a dash name"   "-draft keep.txt"        'rm -- -draft'                "-draft"         "keep.txt"
rewrite_row "rmdir"                "empty/ keep.txt"        'rmdir empty'                 "empty"          "keep.txt"
rewrite_row "shred -n 3 -u"        "secret.txt 3"           'shred -n 3 -u secret.txt'    "secret.txt"     "3"
rewrite_row "unlink --"            "a.txt keep.txt"         'unlink -- a.txt'             "a.txt"          "keep.txt"
rewrite_row "gio remove"           "a.txt keep.txt"         'gio remove a.txt'            "a.txt"          "keep.txt"
rewrite_row "mv to /dev/null"      "a.txt b.txt keep.txt"   'mv -f a.txt b.txt /dev/null' "a.txt b.txt"    "keep.txt"
rewrite_row "a folder's file"      "sub/a.txt sub/k.txt"    'rm sub/a.txt'                "sub/a.txt"      "sub/k.txt"
[ -c /dev/null ] || fail "/dev/null is no longer a device"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "hook rulebook: all passed"
