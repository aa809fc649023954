# Shared set-up for the guardrail shell tests (sourced by tests/shell/guardrails_*.test.sh).
#
# Installs the guardrail tree into a temporary HOME the way the app does (directories 0755,
# files under bin/ and *.sh 0755, the rest 0644), then starts real zsh and bash with the
# environment a terminal tab gets: ZDOTDIR, QUILLET_SESSION=1, QUILLET_WORKSPACE(_ONLY) and
# PATH with the wrapper directory first.
#
# Each table row runs in a fresh workspace and a fresh, empty Trash and checks three things:
# the exact standard error, the exit status, and where every named file ended up.
#
# The trash tool's path is fixed (/usr/bin/trash), so the rows that need it missing or failing
# run in a private mount namespace (unshare) in which a stand-in is bind-mounted over it. The
# real /usr/bin/trash is never touched.

set -u

GR_SOURCE_DIR="${QUILLET_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)}"
GR_TMP="$(mktemp -d)"
trap '/bin/rm -rf "$GR_TMP"' EXIT

export HOME="$GR_TMP/home"
GR_DIR="$HOME/.config/quillet/guardrails"
GR_BIN="$GR_DIR/bin"
WS="$HOME/quillet"
XDG_TRASH="$HOME/.local/share/Trash/files"
MAC_TRASH="$HOME/.Trash"
FAKE_TRASH="$GR_TMP/fake-trash"
FAKE_TRASH_LOG="$GR_TMP/fake-trash.log"
mkdir -p "$HOME" "$GR_TMP/tmp" "$GR_TMP/stand-ins"
unset XDG_DATA_HOME

GR_FAILURES=0
GR_ROWS=0

# Copies one source tree into the guardrail directory with the installer's permission rule.
gr_install() {
  local src="$1" rel dest
  mkdir -p -m 0755 "$GR_DIR"
  while IFS= read -r -d '' rel; do
    rel="${rel#./}"
    dest="$GR_DIR/$rel"
    if [ -d "$src/$rel" ]; then
      mkdir -p -m 0755 "$dest"
      continue
    fi
    if [ -e "$dest" ]; then
      cat "$src/$rel" > "$dest"
    elif [[ "$rel" == bin/* || "$rel" == *.sh || ( "$rel" == hooks/* && "${rel#hooks/}" != *[./]* ) ]]; then
      install -m 0755 "$src/$rel" "$dest"
    else
      install -m 0644 "$src/$rel" "$dest"
    fi
  done < <(cd "$src" && find . -mindepth 1 -print0 | sort -z)
}
gr_install "$GR_SOURCE_DIR/guardrails"
# What the build makes from the rulebook (the shell libraries' protected-location test, the hook).
gr_install "${QUILLET_BUILD_DIR:-$GR_SOURCE_DIR/build}/guardrails-generated"

# PATH as the terminal service builds it: the wrappers, the common tool directories, then a
# plain system path (the test runner's own PATH may hold version-manager shims tied to the real HOME).
GR_SYSTEM_PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
SESSION_PATH="$GR_BIN:$HOME/quillet/venv/bin:$HOME/.config/quillet/bin:$HOME/.local/bin:$HOME/.bun/bin:$HOME/.npm/bin:$HOME/.cargo/bin:$HOME/go/bin:/opt/homebrew/bin:/opt/homebrew/sbin:$GR_SYSTEM_PATH"

# Environment of a terminal child; later NAME=value words override earlier ones.
gr_env() {
  local shell="$1"
  shift
  local -a base=(
    "HOME=$HOME" "USER=$(id -un)" "LOGNAME=$(id -un)" "SHELL=$shell"
    "TERM=xterm-256color" "COLORTERM=truecolor" "LANG=C.UTF-8" "TMPDIR=$GR_TMP/tmp"
    "QUILLET_WORKSPACE=$WS" "QUILLET_WORKSPACE_ONLY=1" "QUILLET_SESSION=1" "PATH=$SESSION_PATH"
  )
  [ "${shell##*/}" = zsh ] && base+=("ZDOTDIR=$GR_DIR/zsh")
  printf '%s\0' "${base[@]}" "$@"
}

# Stand-ins for /usr/bin/trash inside a mount namespace.
#   absent: not executable, so the scripts see no trash tool
#   fail:   always exits 1, so the fallback move into the freedesktop Trash is taken
#   record: logs its arguments and HOME, then moves the path into $FAKE_TRASH
printf '#!/bin/sh\nexit 0\n' > "$GR_TMP/stand-ins/absent"
chmod 0644 "$GR_TMP/stand-ins/absent"
printf '#!/bin/sh\nexit 1\n' > "$GR_TMP/stand-ins/fail"
chmod 0755 "$GR_TMP/stand-ins/fail"
cat > "$GR_TMP/stand-ins/record" <<EOF
#!/bin/sh
printf 'args=%s home=%s\n' "\$*" "\${HOME:-}" >> '$FAKE_TRASH_LOG'
for last in "\$@"; do :; done
exec /bin/mv -- "\$last" '$FAKE_TRASH/'
EOF
chmod 0755 "$GR_TMP/stand-ins/record"

# Runs "$@" with /usr/bin/trash replaced by a stand-in. Needs a private mount namespace:
# plain unshare as root, a user namespace otherwise.
gr_with_trash() {
  local mode="$1"
  shift
  local -a unshare_args=(-m)
  [ "$(id -u)" = 0 ] || unshare_args=(-r -m)
  unshare "${unshare_args[@]}" --propagation private /bin/bash -c \
    'mount --bind "$1" /usr/bin/trash || exit 97; shift; exec "$@"' _ "$GR_TMP/stand-ins/$mode" "$@"
}

gr_require_namespaces() {
  if [ ! -e /usr/bin/trash ]; then
    echo "FAIL: /usr/bin/trash is missing (install trash-cli)" >&2
    exit 1
  fi
  if ! gr_with_trash fail /bin/true; then
    echo "FAIL: cannot create a mount namespace (unshare -m) to stand in for /usr/bin/trash" >&2
    exit 1
  fi
}

# Fresh workspace and empty Trash folders for one row.
gr_reset() {
  /bin/rm -rf "$WS" "$HOME/.local/share/Trash" "$MAC_TRASH" "$FAKE_TRASH" "$FAKE_TRASH_LOG" \
    "$HOME/.zshrc" "$HOME/.zshenv" "$HOME/.zprofile" "$HOME/.zlogin" "$HOME/Library" "$HOME/.local/bin" \
    "$HOME/.bashrc" "$HOME/.profile" "$HOME/.bash_profile" "$HOME/.bash_login"
  mkdir -p "$WS" "$FAKE_TRASH"
}

gr_fail() {
  echo "FAIL [$GR_ROW_NAME]: $*" >&2
  GR_FAILURES=$((GR_FAILURES + 1))
}

# Checks where files ended up, relative to the workspace. Each word is kind:path.
#   kept:P     P is still there
#   trashed:P  P is gone from the workspace and its last component is in $GR_TRASH
#   gone:P     P is gone and in no Trash at all (deleted for good)
#   left:P     P is gone from the workspace (where it went is checked by the caller)
#   trash:N    the Trash holds an entry named N (for collision names)
#   out:TEXT   standard output is exactly TEXT (printf %b escapes allowed)
#   outhas:TEXT standard output contains TEXT
#   log:TEXT   the stand-in trash tool logged exactly TEXT
gr_check_places() {
  local word kind path name
  for word in "$@"; do
    kind="${word%%:*}"
    path="${word#*:}"
    name="${path##*/}"
    case "$kind" in
      kept)
        [ -e "$WS/$path" ] || [ -L "$WS/$path" ] || gr_fail "$path should still be in the workspace"
        ;;
      trashed)
        if [ -e "$WS/$path" ] || [ -L "$WS/$path" ]; then
          gr_fail "$path should have left the workspace"
        fi
        [ -e "$GR_TRASH/$name" ] || [ -L "$GR_TRASH/$name" ] || gr_fail "$name should be in $GR_TRASH"
        if [ "$GR_TRASH" = "$XDG_TRASH" ]; then
          gr_check_trashinfo "$name" "$WS/$path"
        fi
        ;;
      gone)
        if [ -e "$WS/$path" ] || [ -L "$WS/$path" ]; then
          gr_fail "$path should have been deleted"
        fi
        local t
        for t in "$XDG_TRASH" "$MAC_TRASH" "$FAKE_TRASH"; do
          if [ -e "$t/$name" ] || [ -L "$t/$name" ]; then
            gr_fail "$name should not be in $t"
          fi
        done
        ;;
      left)
        if [ -e "$WS/$path" ] || [ -L "$WS/$path" ]; then
          gr_fail "$path should have left the workspace"
        fi
        ;;
      trash)
        [ -e "$GR_TRASH/$path" ] || [ -L "$GR_TRASH/$path" ] || gr_fail "$GR_TRASH should hold $path"
        ;;
      out)
        local got_out
        got_out="$(cat "$GR_OUT")"
        [ "$got_out" = "$(printf '%b' "$path")" ] || gr_fail "stdout is '$got_out', want '$path'"
        ;;
      outhas)
        grep -qF -- "$path" "$GR_OUT" || gr_fail "stdout lacks '$path': $(cat "$GR_OUT")"
        ;;
      log)
        local got_log
        got_log="$(cat "$FAKE_TRASH_LOG" 2>/dev/null)"
        [ "$got_log" = "$(printf '%b' "$path")" ] || gr_fail "trash tool log is '$got_log', want '$path'"
        ;;
      *)
        gr_fail "unknown place check $word"
        ;;
    esac
  done
}

# One table row.
#   gr_row NAME RUNNER SETUP COMMAND RC STDERR PLACES...
# RUNNER is a function that runs the command string with stdout in $GR_OUT and stderr in
# $GR_ERR; SETUP runs in the fresh workspace (bash) before it; STDERR is the exact expected
# standard error, lines joined with "\n" (printf %b), or "*" to skip that check.
gr_row() {
  GR_ROW_NAME="${GR_NAME_PREFIX:-}$1"
  local runner="$2" setup="$3" command="$4" want_rc="$5" want_err="$6"
  shift 6
  GR_ROWS=$((GR_ROWS + 1))
  gr_reset
  (cd "$WS" && eval "$setup") || { gr_fail "setup failed"; return; }
  GR_OUT="$GR_TMP/out"
  GR_ERR="$GR_TMP/err"
  "$runner" "$command"
  local rc=$?
  if [ "$rc" != "$want_rc" ]; then
    gr_fail "exit status $rc, want $want_rc (stderr: $(cat "$GR_ERR"))"
  fi
  if [ "$want_err" != "*" ]; then
    local expected actual
    expected="$(printf '%b' "$want_err")"
    actual="$(cat "$GR_ERR")"
    if [ "$actual" != "$expected" ]; then
      gr_fail "stderr differs
--- want
$expected
--- got
$actual"
    fi
  fi
  gr_check_places "$@"
}

# The freedesktop record beside a trashed item: info/ENTRY.trashinfo naming the item's original
# absolute path (percent-encoded) and a deletion date.
gr_check_trashinfo() {
  local entry="$1" original="$2" info="$HOME/.local/share/Trash/info/$1.trashinfo"
  local dir="${original%/*}" base="${original##*/}"
  original="$(cd "$dir" 2>/dev/null && pwd -P)/$base"
  local encoded
  encoded="$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="/-._~"))' "$original")"
  if [ ! -f "$info" ]; then
    gr_fail "no $info"
    return
  fi
  [ "$(sed -n 1p "$info")" = "[Trash Info]" ] || gr_fail "$info does not start with [Trash Info]"
  grep -qxF "Path=$encoded" "$info" || gr_fail "$info lacks Path=$encoded: $(cat "$info")"
  grep -qE '^DeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$' "$info" ||
    gr_fail "$info has no DeletionDate=YYYY-MM-DDThh:mm:ss: $(cat "$info")"
}

# Which /usr/bin/trash the next rows see, and so where trashed files must end up:
#   real    the installed trash tool (files land in the freedesktop Trash)
#   absent  no trash tool: the guardrails' own move into the freedesktop Trash
#   fail    a trash tool that always fails: the same move
#   record  a stand-in that logs its arguments and moves into $FAKE_TRASH
gr_trash_mode() {
  GR_TRASH_MODE="$1"
  case "$1" in
    real) GR_TRASH="$XDG_TRASH" ;;
    absent|fail) GR_TRASH="$XDG_TRASH" ;;
    record) GR_TRASH="$FAKE_TRASH" ;;
  esac
}
gr_trash_mode real

# Extra NAME=value words for the next rows' environment (they override the defaults).
GR_EXTRA_ENV=()

# gr_run_shell SHELL COMMAND FLAGS...: runs SHELL FLAGS... COMMAND in the tab environment.
gr_run_shell() {
  local shell="$1" command="$2"
  shift 2
  local -a envv
  mapfile -d '' envv < <(gr_env "$shell" ${GR_EXTRA_ENV[@]+"${GR_EXTRA_ENV[@]}"})
  local -a argv=(/usr/bin/env -i "${envv[@]}" "$shell" "$@" "$command")
  if [ "$GR_TRASH_MODE" = real ]; then
    (cd "$WS" && "${argv[@]}") </dev/null >"$GR_OUT" 2>"$GR_ERR"
  else
    (cd "$WS" && gr_with_trash "$GR_TRASH_MODE" "${argv[@]}") </dev/null >"$GR_OUT" 2>"$GR_ERR"
  fi
}

# Runners: zsh and bash as a tab runs them with a start-up command (a login interactive zsh; a
# bash reading the guardrails' rc file), and a plain `bash -c`, as an AI tool runs a command.
GR_BASH_RC="$GR_DIR/bash/bashrc"
zsh_tab() { gr_run_shell /bin/zsh "$1" -lic; }
# An interactive bash without a terminal says so on standard error before anything else.
bash_tab() {
  gr_run_shell /bin/bash "$1" --rcfile "$GR_BASH_RC" -ic
  local rc=$?
  sed -i -e '1{/^bash: cannot set terminal process group (.*): Inappropriate ioctl for device$/d}' \
    -e '/^bash: no job control in this shell$/d' "$GR_ERR"
  return "$rc"
}

# A tab's shell on a real pseudo-terminal, as a tab without a start-up command runs it: the
# command is typed, then `exit`. Output and errors share the terminal, so they land in $GR_OUT
# (with the terminal's control sequences); $GR_ERR only holds what `script` itself reports.
gr_run_pty() {
  local shell="$1" command="$2"
  shift 2
  local -a envv
  mapfile -d '' envv < <(gr_env "$shell" ${GR_EXTRA_ENV[@]+"${GR_EXTRA_ENV[@]}"})
  local line
  printf -v line '%q ' /usr/bin/env -i "${envv[@]}" "$shell" "$@"
  (cd "$WS" && printf '%s\nexit\n' "$command" | timeout 60 script -qec "$line" /dev/null) >"$GR_OUT" 2>"$GR_ERR"
}
zsh_pty() { gr_run_pty /bin/zsh "$1" -l; }
bash_pty() { gr_run_pty /bin/bash "$1" --rcfile "$GR_BASH_RC" -i; }
bash_tool() { gr_run_shell /bin/bash "$1" -c; }

# After a first collision in the Trash: NAME there still holds OLD, and exactly one
# NAME_<seconds> beside it holds NEW.
gr_check_stamped_once() {
  local name="$1" old="$2" new="$3"
  local pattern="^${name//./\\.}_[0-9]+\$"
  [ "$(cat "$XDG_TRASH/$name")" = "$old" ] || gr_fail "the item already in the Trash was overwritten"
  local stamped=("$XDG_TRASH/$name"_*)
  if [ "${#stamped[@]}" -ne 1 ] || [[ ! "${stamped[0]##*/}" =~ $pattern ]] || [ "$(cat "${stamped[0]}")" != "$new" ]; then
    gr_fail "want one ${name}_<seconds> holding '$new', got: ${stamped[*]}"
  fi
}

gr_finish() {
  if [ "$GR_FAILURES" -ne 0 ]; then
    echo "$GR_FAILURES failure(s) in $GR_ROWS rows" >&2
    exit 1
  fi
  echo "ok: $GR_ROWS rows"
}
