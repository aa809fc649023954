#include "terminal/SlashCommands.h"

#include <algorithm>

#include "core/Home.h"
#include "core/Strings.h"
#include "platform/PathOps.h"
#include "platform/RegularFile.h"

namespace quillet::terminal {

namespace {

constexpr std::string_view kSuffix = ".md";
constexpr size_t kDescriptionPieces = 10;

// The skills render their command files with a fixed header of instructions for the CLI; it
// begins and ends with these lines and says nothing about the command itself.
constexpr std::string_view kRenderedHeaderStart = "## User Request\n";
constexpr std::string_view kRenderedHeaderEnd =
    "\nFollow the instructions below to complete the user's request.\n";

// Front matter: the text starts with "---\n" and "\n---\n" follows later. Returns the part
// between the markers and the text after them, or nothing.
bool splitFrontMatter(std::string_view text, std::string_view& front, std::string_view& body) {
  if (!text.starts_with("---\n")) return false;
  auto close = text.find("\n---\n", 4);
  if (close == std::string_view::npos) return false;
  front = text.substr(4, close - 4);
  body = text.substr(close + 5);
  return true;
}

std::string_view unquote(std::string_view value) {
  value = trimSpace(value);
  while (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.remove_suffix(1);
  return value;
}

std::string firstPlainLine(std::string_view text) {
  auto lines = splitString(text, '\n');
  // At most ten pieces: the tenth holds the rest of the text, line breaks and all.
  if (lines.size() > kDescriptionPieces) {
    const auto* restStart = lines[kDescriptionPieces - 1].data();
    lines.resize(kDescriptionPieces);
    lines.back() = text.substr(static_cast<size_t>(restStart - text.data()));
  }
  for (std::string_view piece : lines) {
    std::string_view trimmed = trimSpace(piece);
    if (!trimmed.empty() && !trimmed.starts_with('#')) return std::string(trimmed);
  }
  return {};
}

// The last element of a slash-separated name, as a path's base name: trailing slashes dropped,
// "." for nothing at all.
std::string_view baseName(std::string_view name) {
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  if (name.empty()) return ".";
  if (name == "/") return "/";
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string commandDescription(std::string_view text) {
  std::string_view front;
  std::string_view body = text;
  if (splitFrontMatter(text, front, body)) {
    for (std::string_view line : splitString(front, '\n')) {
      std::string_view trimmed = trimSpace(line);
      if (!trimmed.starts_with("description:")) continue;
      std::string_view value = unquote(trimmed.substr(12));
      if (!value.empty()) return std::string(value);
    }
  }
  if (body.starts_with(kRenderedHeaderStart)) {
    if (auto end = body.find(kRenderedHeaderEnd); end != std::string_view::npos) {
      body.remove_prefix(end + kRenderedHeaderEnd.size());
    }
  }
  return firstPlainLine(body);
}

std::string slashCommandDir() {
  const std::string home = homeDir();
  return home.empty() ? "" : home + "/.claude/commands";
}

std::vector<CommandInfo> listSlashCommands() {
  std::vector<CommandInfo> out;
  const std::string dir = slashCommandDir();
  if (dir.empty()) return out;
  auto entries = platform::readDirectory(dir);
  if (!entries) return out;
  std::sort(entries->begin(), entries->end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : *entries) {
    if (entry.isDir || !entry.name.ends_with(kSuffix) || entry.name.size() == kSuffix.size()) continue;
    auto text = platform::readRegularFile(dir + "/" + entry.name);
    if (!text) continue;
    std::string id = entry.name.substr(0, entry.name.size() - kSuffix.size());
    out.push_back({id, id, commandDescription(*text)});
  }
  return out;
}

Result<std::string> readSlashCommand(std::string_view name) {
  const std::string dir = slashCommandDir();
  if (dir.empty()) return fail("$HOME is not defined");
  const std::string element(baseName(name));
  const bool usable = element != "/" && element.find('\0') == std::string::npos;
  if (usable) {
    if (auto text = platform::readRegularFile(dir + "/" + element + std::string(kSuffix))) return *text;
  }
  return fail("command not found: " + element);
}

}  // namespace quillet::terminal
