#!/usr/bin/env bash
# Registers a skill's SKILL.md with the AI tools: ~/.claude/skills, ~/.agents/skills and
# ~/.codex/skills under the skill id, its front-matter name and its command alias, plus a Claude
# slash command. Folders and command files that quillet did not create are left alone.
set -euo pipefail

if [[ $# -lt 3 ]]; then
  echo "usage: register_ai_skill.sh <skill-id> <command-file> <skill-md-path>" >&2
  exit 1
fi

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
skill_id="$1"
command_file="$2"
skill_md="$3"
MARKER=".quillet-skill"

case "$skill_md" in
  "~") skill_md="$HOME" ;;
  "~/"*) skill_md="$HOME/${skill_md#"~/"}" ;;
esac

safe_name() {
  [[ "$1" =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$ ]]
}

if ! safe_name "$skill_id"; then
  echo "invalid skill name: $skill_id" >&2
  exit 1
fi
if [[ -n "$command_file" ]] && ! safe_name "$command_file"; then
  echo "invalid skill name: $command_file" >&2
  exit 1
fi
if [[ ! -f "$skill_md" ]]; then
  echo "canonical SKILL.md not found at $skill_md" >&2
  exit 1
fi

# The value of the first "name:" line inside the leading front-matter block.
front_matter_name() {
  local first=1 line value
  while IFS= read -r line || [[ -n "$line" ]]; do
    if [[ $first -eq 1 ]]; then
      [[ "$line" == "---" ]] || return 0
      first=0
      continue
    fi
    [[ "$line" == "---" ]] && return 0
    if [[ "$line" =~ ^[[:space:]]*name:[[:space:]]*(.*)$ ]]; then
      value="${BASH_REMATCH[1]}"
      value="${value%"${value##*[![:space:]]}"}"
      value="${value#[\"\']}"
      value="${value%[\"\']}"
      printf '%s' "$value"
      return 0
    fi
  done <"$1"
}

doc_name="$(front_matter_name "$skill_md")"
safe_name "$doc_name" || doc_name=""
command_alias="${command_file%.md}"

# Ours: our marker, empty, or only SKILL.md/AGENTS.md/CLAUDE.md with our front-matter name.
folder_is_ours() {
  local dir="$1" entry base has_doc=0
  [[ -L "$dir" ]] && return 1
  [[ -e "$dir" ]] || return 0
  [[ -d "$dir" ]] || return 1
  [[ -f "$dir/$MARKER" && ! -L "$dir/$MARKER" ]] && return 0
  shopt -s nullglob dotglob
  local entries=("$dir"/*)
  shopt -u nullglob dotglob
  [[ ${#entries[@]} -eq 0 ]] && return 0
  for entry in "${entries[@]}"; do
    base="${entry##*/}"
    case "$base" in
      SKILL.md | AGENTS.md | CLAUDE.md) ;;
      *) return 1 ;;
    esac
    [[ -f "$entry" && ! -L "$entry" ]] || return 1
    [[ "$base" == "SKILL.md" ]] && has_doc=1
  done
  [[ $has_doc -eq 1 && -n "$doc_name" && "$(front_matter_name "$dir/SKILL.md")" == "$doc_name" ]]
}

# Replaces a file through a temporary copy and a rename, never writing through a link.
put_file() { # source target
  local tmp
  tmp="$(mktemp "$(dirname "$2")/.register.XXXXXX")"
  cat "$1" >"$tmp"
  chmod 644 "$tmp"
  mv -fT "$tmp" "$2"
}

install_dir() {
  local dir="$1"
  if ! folder_is_ours "$dir"; then
    echo "skipped $dir: not created by quillet" >&2
    return 0
  fi
  mkdir -p "$dir"
  printf 'Registered by quillet; removed with the skill.\n' >"$dir/.marker.tmp"
  mv -fT "$dir/.marker.tmp" "$dir/$MARKER"
  put_file "$skill_md" "$dir/SKILL.md"
  local doc
  for doc in AGENTS.md CLAUDE.md; do
    if [[ -f "$SCRIPT_DIR/$doc" ]]; then
      put_file "$SCRIPT_DIR/$doc" "$dir/$doc"
    fi
  done
}

roots=("$HOME/.claude/skills" "$HOME/.agents/skills" "$HOME/.codex/skills")
names=("$skill_id")
for alias_name in "$doc_name" "$command_alias"; do
  [[ -z "$alias_name" || "$alias_name" == "$skill_id" ]] && continue
  [[ " ${names[*]} " == *" $alias_name "* ]] && continue
  names+=("$alias_name")
done
for name in "${names[@]}"; do
  for root in "${roots[@]}"; do
    install_dir "$root/$name"
  done
done

[[ -z "$command_file" ]] && exit 0

command_dir="$HOME/.claude/commands"
command_path="$command_dir/$command_file"
mkdir -p "$command_dir"
if [[ -L "$command_path" ]] || { [[ -e "$command_path" ]] && [[ "$(head -n 3 "$command_path")" != $'## User Request\n\n- $ARGUMENTS' ]]; }; then
  echo "skipped $command_path: not created by quillet" >&2
  exit 0
fi

tmp="$(mktemp "$command_dir/.register.XXXXXX")"
{
  printf '## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n'
  printf 'If the request is empty, `help`, `--help`, or `?`, return a concise help menu first.\n\n'
  printf "Follow the instructions below to complete the user's request.\n\n"
  awk 'NR == 1 && $0 == "---" { inside = 1; next } inside && $0 == "---" { inside = 0; next } !inside { print }' "$skill_md"
} >"$tmp"
chmod 644 "$tmp"
mv -fT "$tmp" "$command_path"
