/*
 * Joins the header's constants with a caller's home folder or launch choices into full paths and
 * command lines, without looking at the disk.
 */
#include "aitools/ClaudeCli.h"

namespace quillet::aitools::claude {

std::vector<std::string> fallbackLocations(const std::string& home) {
  std::vector<std::string> out;
  for (std::string_view loc : kFallbackLocations) {
    if (loc.starts_with("~/")) {
      if (home.empty()) continue;
      // Dropping only the "~" keeps the slash: home "/home/u" and "~/.local/bin/claude" give
      // "/home/u/.local/bin/claude".
      out.push_back(home + std::string(loc.substr(1)));
    } else {
      out.emplace_back(loc);
    }
  }
  return out;
}

std::string interactiveCommand(bool skipPermissions, bool resume) {
  std::string cmd(skipPermissions ? kInteractiveSkipPermissions : kInteractiveDefault);
  if (resume) cmd += kResumeSuffix;
  return cmd;
}

std::string settingsPath(const std::string& home) { return home + "/.claude/settings.json"; }
std::string skillsDir(const std::string& home) { return home + "/.claude/skills"; }
std::string commandsDir(const std::string& home) { return home + "/.claude/commands"; }

}  // namespace quillet::aitools::claude
