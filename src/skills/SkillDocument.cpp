/*
 * Turns the text of a skill document into the names it is registered under and the slash command
 * rendered from it. One function finds the front matter; name lookup and stripping both build on
 * it. The name found there is the first choice for the invocation name, which in turn leads the
 * list of folder names. frontMatter and stripMarkdownFrontmatter return views into the caller's
 * text, so that text must outlive them.
 */
#include "skills/SkillDocument.h"

#include "core/Strings.h"

namespace quillet::skills {

namespace {

// Must keep beginning with exactly the bytes of kCommandHeader. commandFileOwnership compares a
// file's start with that header, so a different opening here would make our own command files
// count as the user's.
constexpr std::string_view kCommandPreamble =
    "## User Request\n"
    "\n"
    "- $ARGUMENTS\n"
    "\n"
    "## Help Mode\n"
    "\n"
    "If the request is empty, `help`, `--help`, or `?`, return a concise help menu before doing anything "
    "else. Include what the skill does, the exact managed command paths, three example requests, and key "
    "failure modes.\n"
    "\n"
    "## Rules\n"
    "\n"
    "- Read the installed `SKILL.md` first.\n"
    "- Do not say the skill is missing if it exists in the quillet-managed skill directories.\n"
    "- Treat DNS, auth, browser, and permission errors as runtime blockers, not missing-skill errors.\n"
    "\n"
    "Follow the instructions below to complete the user's request.\n"
    "\n";

// The part both our own rendering and the set-up scripts' shorter form begin with.
constexpr std::string_view kCommandHeader = "## User Request\n\n- $ARGUMENTS\n\n## Help Mode\n\n";

// Plain ASCII ranges, so the answer does not depend on the locale and the bytes of multi-byte
// UTF-8 characters are refused.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

bool isSafeSkillName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  const char first = name.front();
  if (first == '.' || first == '_' || first == '-') return false;
  for (char c : name) {
    if (!isNameChar(c)) return false;
  }
  return true;
}

std::optional<std::string_view> frontMatter(std::string_view text) {
  if (!text.starts_with("---\n")) return std::nullopt;
  // The search starts past the opening marker, whose own line feed at index 3 could otherwise
  // begin the closing one. In "---\n---\nbody" a match at 3 would make the length below, close -
  // 4, wrap around.
  const size_t close = text.find("\n---\n", 4);
  if (close == std::string_view::npos) return std::nullopt;
  // For "---\nname: x\n---\nbody" close is 11, so the 7 characters "name: x" are returned; the
  // body starts at 11 + 5 = 16.
  return text.substr(4, close - 4);
}

std::string_view stripMarkdownFrontmatter(std::string_view text) {
  if (!frontMatter(text)) return text;
  return text.substr(text.find("\n---\n", 4) + 5);
}

std::string frontMatterName(std::string_view content) {
  auto block = frontMatter(content);
  if (!block) return {};
  for (auto line : splitString(*block, '\n')) {
    auto trimmed = trimSpace(line);
    // The line is already trimmed, so an indented "name:" matches too. A line whose value turns
    // out empty does not end the search.
    if (!trimmed.starts_with("name:")) continue;
    auto value = trimSpace(trimmed.substr(5));
    while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
    if (!value.empty()) return std::string(value);
  }
  return {};
}

std::string commandFileStem(std::string_view commandFile) {
  if (const size_t slash = commandFile.rfind('/'); slash != std::string_view::npos) {
    commandFile.remove_prefix(slash + 1);
  }
  // Only the last extension goes: "a/pdf.tool.md" gives "pdf.tool", and ".md" gives "".
  if (const size_t dot = commandFile.rfind('.'); dot != std::string_view::npos) {
    commandFile = commandFile.substr(0, dot);
  }
  return std::string(commandFile);
}

std::string skillInvocationName(std::string_view content, std::string_view commandFile, std::string_view skillId) {
  if (std::string name = frontMatterName(content); isSafeSkillName(name)) return name;
  // Neither the stem nor the id is checked here; skillDirNamesForContent filters them before they
  // become folder names.
  if (std::string stem = commandFileStem(commandFile); !stem.empty()) return stem;
  return std::string(skillId);
}

std::vector<std::string> skillDirNamesForContent(std::string_view content, std::string_view skillId,
                                                 std::string_view commandFile) {
  std::vector<std::string> names;
  auto add = [&](std::string name) {
    if (!isSafeSkillName(name)) return;
    for (const auto& n : names) {
      if (n == name) return;
    }
    names.push_back(std::move(name));
  };
  add(skillInvocationName(content, commandFile, skillId));
  add(std::string(skillId));
  add(commandFileStem(commandFile));
  return names;
}

std::string_view claudeCommandHeader() { return kCommandHeader; }

std::string renderClaudeCommand(std::string_view content) {
  std::string out(kCommandPreamble);
  out += trimSpace(stripMarkdownFrontmatter(content));
  out += '\n';
  return out;
}

}  // namespace quillet::skills
