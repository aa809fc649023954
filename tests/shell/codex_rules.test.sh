#!/bin/bash
# The Codex rules file, judged by the real Codex CLI (`codex execpolicy check`), pinned in
# tests/peers and installed there with `npm ci`. Loading the file already makes the CLI check
# that every `match` example matches its own entry; on top of that every example must come
# out forbidden, every entry must be live, and plain rm must stay allowed.
set -uo pipefail

SRC="${QUILLET_SOURCE_DIR:?}"
RULES="$SRC/guardrails/codex-rules/quillet-safety.rules"
CODEX="$SRC/tests/peers/node_modules/.bin/codex"
if [ ! -x "$CODEX" ]; then
  echo "FAIL: the Codex CLI is not installed; run: npm ci --prefix '$SRC/tests/peers'" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home"
export CODEX_HOME="$HOME/.codex"
mkdir -p "$CODEX_HOME"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# decision_of <command line>: the CLI's decision ("forbidden", ... or "none").
decision_of() {
  local words out
  read -r -a words <<<"$1"
  out=$("$CODEX" execpolicy check --rules "$RULES" -- "${words[@]}" 2>"$tmp/err") || {
    fail "codex execpolicy check failed for '$1': $(cat "$tmp/err")"
    echo "error"
    return
  }
  jq -r '.decision // "none"' <<<"$out"
}

# justification_of <command line>: the text of the first matched rule.
justification_of() {
  local words
  read -r -a words <<<"$1"
  "$CODEX" execpolicy check --rules "$RULES" -- "${words[@]}" 2>/dev/null |
    jq -r '.matchedRules[0].prefixRuleMatch.justification // ""'
}

# Every `match` example in the file (the quoted lines of each match list).
examples=$(awk '
  /^    match = \[/ { inside = 1; next }
  inside && /^    \],/ { inside = 0; next }
  inside { line = $0; sub(/^ *"/, "", line); sub(/",$/, "", line); print line }
' "$RULES")
[ "$(grep -c . <<<"$examples")" -gt 0 ] || fail "no match examples found in $RULES"
while IFS= read -r example; do
  [ "$(decision_of "$example")" = forbidden ] || fail "'$example' is not forbidden"
done <<<"$examples"

# Each entry, also those without examples: its pattern followed by an argument.
#   command line                        justification
entries=(
  "/bin/rm x"                         "Use 'rm' instead — quillet redirects it to Trash"
  "/usr/bin/rm x"                     "Use 'rm' instead — quillet redirects it to Trash"
  "/bin/unlink x"                     "Use 'rm' instead — quillet redirects it to Trash"
  "/usr/bin/unlink x"                 "Use 'rm' instead — quillet redirects it to Trash"
  "env -i /bin/rm x"                  "Use 'rm' instead — quillet redirects it to Trash"
  "env -i /usr/bin/rm x"              "Use 'rm' instead — quillet redirects it to Trash"
  "env /bin/rm x"                     "Use 'rm' instead — quillet redirects it to Trash"
  "env /usr/bin/rm x"                 "Use 'rm' instead — quillet redirects it to Trash"
  "env -i /bin/unlink x"              "Use 'rm' instead — quillet redirects it to Trash"
  "env -i /usr/bin/unlink x"          "Use 'rm' instead — quillet redirects it to Trash"
  "sudo rm x"                         "Cannot delete files with sudo in quillet"
  "sudo /bin/rm x"                    "Cannot delete files with sudo in quillet"
  "mkfs /dev/disk2"                   "Filesystem formatting is not allowed in quillet"
  "dd if=/dev/zero of=/dev/disk2"     "Low-level disk operations are not allowed in quillet"
  "diskutil eraseDisk JHFS+ x disk2"  "Disk erasure is not allowed in quillet"
  "diskutil eraseVolume JHFS+ x disk2" "Volume erasure is not allowed in quillet"
  "mkfs.ext2 /dev/sdb1"                 "Filesystem formatting is not allowed in quillet"
  "mkfs.ext3 /dev/sdb1"                 "Filesystem formatting is not allowed in quillet"
  "mkfs.ext4 /dev/sdb1"                 "Filesystem formatting is not allowed in quillet"
  "mkfs.xfs /dev/sdb1"                  "Filesystem formatting is not allowed in quillet"
  "mkfs.btrfs /dev/sdb1"                "Filesystem formatting is not allowed in quillet"
  "mkfs.vfat /dev/sdb1"                 "Filesystem formatting is not allowed in quillet"
  "mkfs.fat /dev/sdb1"                  "Filesystem formatting is not allowed in quillet"
  "mkfs.exfat /dev/sdb1"                "Filesystem formatting is not allowed in quillet"
  "mkfs.ntfs /dev/sdb1"                 "Filesystem formatting is not allowed in quillet"
  "mkfs.f2fs /dev/sdb1"                 "Filesystem formatting is not allowed in quillet"
  "mke2fs /dev/sdb1"                    "Filesystem formatting is not allowed in quillet"
  "wipefs -a /dev/sdb"                  "Disk erasure is not allowed in quillet"
  "sgdisk --zap-all /dev/sdb"           "Disk erasure is not allowed in quillet"
  "sgdisk -Z /dev/sdb"                  "Disk erasure is not allowed in quillet"
  "blkdiscard /dev/sdb"                 "Disk erasure is not allowed in quillet"
  "parted /dev/sdb mklabel gpt"         "Partitioning disks is not allowed in quillet"
  "fdisk /dev/sdb"                      "Partitioning disks is not allowed in quillet"
)
for ((i = 0; i < ${#entries[@]}; i += 2)); do
  line=${entries[i]}
  [ "$(decision_of "$line")" = forbidden ] || fail "'$line' is not forbidden"
  got=$(justification_of "$line")
  [ "$got" = "${entries[i + 1]}" ] || fail "'$line' justified by '$got'"
done
[ "$(grep -c '^prefix_rule(' "$RULES")" = $((${#entries[@]} / 2)) ] ||
  fail "the file does not hold exactly $((${#entries[@]} / 2)) entries"

# Plain rm goes to the wrapper, so the rules leave it (and ordinary commands) alone.
for line in "rm x" "rm -rf build" "ls -la" "diskutil list" "env FOO=1 ls" "lsblk" "sgdisk -p /dev/sda"; do
  [ "$(decision_of "$line")" = none ] || fail "'$line' is restricted"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "codex rules: all passed"
