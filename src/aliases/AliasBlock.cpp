/*
 * Splits a start-up file's text into the lines before, inside and after the marked block, and
 * joins them again around a single block. A change runs parseAliasBlock, edits `inside` by way of
 * parseAliasLine and buildAliasLine, and ends in assembleAliasFile. Marker lines are not kept in
 * the parsed form, so assembling writes them anew. buildAliasLine checks nothing itself, which is
 * why both validators belong before it.
 */
#include "aliases/AliasBlock.h"

#include <algorithm>

#include "core/Strings.h"

namespace quillet::aliases {

AliasBlock parseAliasBlock(std::string_view text) {
  AliasBlock block;
  bool inBlock = false;
  for (std::string_view line : splitString(text, '\n')) {
    std::string_view trimmed = trimSpace(line);
    if (trimmed == kBeginMarker) {
      inBlock = true;
      block.found = true;
      continue;
    }
    if (trimmed == kEndMarker) {
      inBlock = false;
      continue;
    }
    // Lines between two blocks land in `after`, so a file with two blocks is rewritten with one
    // merged block at the place of the first.
    auto& list = inBlock ? block.inside : (block.found ? block.after : block.before);
    list.emplace_back(line);
  }
  return block;
}

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // Stepping over the inserted text is what ends the loop: the escaped form of a quote contains
  // quotes itself and would be found again.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
}

constexpr std::string_view kEscapedQuote = "'\\''";

}  // namespace

std::optional<AliasLine> parseAliasLine(std::string_view line) {
  std::string_view rest = trimSpace(line);
  if (!rest.starts_with("alias ")) return std::nullopt;
  rest.remove_prefix(6);
  auto eq = rest.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  AliasLine out{std::string(rest.substr(0, eq)), std::string(rest.substr(eq + 1))};
  std::string& cmd = out.command;
  // A lone quote is both first and last character, so the length test keeps it from being taken
  // for a pair.
  if (cmd.size() >= 2 && ((cmd.front() == '\'' && cmd.back() == '\'') ||
                          (cmd.front() == '"' && cmd.back() == '"'))) {
    cmd = cmd.substr(1, cmd.size() - 2);
  }
  replaceAll(cmd, kEscapedQuote, "'");
  return out;
}

std::string buildAliasLine(std::string_view name, std::string_view command) {
  std::string quoted(command);
  replaceAll(quoted, "'", kEscapedQuote);
  return "alias " + std::string(name) + "='" + quoted + "'";
}

std::string assembleAliasFile(const AliasBlock& block) {
  std::vector<std::string> lines = block.before;
  // Text "a" without a final newline gets an empty line here; "a\n" already splits into "a" and
  // "", so nothing is added.
  if (!block.found && !lines.empty() && !trimSpace(lines.back()).empty()) lines.emplace_back();
  lines.emplace_back(kBeginMarker);
  lines.insert(lines.end(), block.inside.begin(), block.inside.end());
  lines.emplace_back(kEndMarker);
  lines.insert(lines.end(), block.after.begin(), block.after.end());
  std::string text = joinStrings(lines, "\n");
  if (!text.ends_with('\n')) text += '\n';
  return text;
}

const std::vector<std::string_view>& reservedAliasNames() {
  static const std::vector<std::string_view> names = {
      "cd", "exit", "source", "exec", "eval", "alias", "unalias", "export", "readonly", "set",
      "unset", "shift", "trap", "rm", "mv", "cp", "sudo", "su", "chmod", "chown", "kill",
      "shutdown", "reboot",
      // The guardrails define these as functions or wrappers; an alias would switch them off.
      "nano", "vim", "vi", "code", "emacs", "quillet-reset", "env", "python", "python3", "unlink"};
  return names;
}

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isNameChar(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

Status validateAliasName(std::string_view name) {
  if (name.empty()) return fail("alias name cannot be empty");
  if (name.size() > kMaxAliasNameBytes) return fail("alias name too long (max 50 characters)");
  // front() needs the empty check above.
  if (!isAsciiLetter(name.front()) || !std::all_of(name.begin(), name.end(), isNameChar)) {
    return fail(
        "alias name must start with a letter and contain only letters, numbers, hyphens, or "
        "underscores");
  }
  const auto& reserved = reservedAliasNames();
  if (std::find(reserved.begin(), reserved.end(), name) != reserved.end()) {
    return fail("'" + std::string(name) + "' is a reserved command and cannot be used as an alias");
  }
  return ok();
}

Status validateAliasCommand(std::string_view command) {
  if (trimSpace(command).empty()) return fail("alias command cannot be empty");
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  if (command.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return fail("alias command cannot contain line breaks");
  }
  return ok();
}

}  // namespace quillet::aliases
