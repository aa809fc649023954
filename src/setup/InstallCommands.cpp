/*
 * Derives install commands, names and estimates from the setup tools' table, then adapts them to
 * the platform and the typed password. The plain lookups read tables built once, while the
 * platform overloads pass the tool through onPlatform() first. getQueuedInstallCommand() starts
 * from the platform's row and may put the build tools and a sudo validation in front of its
 * command. A command that cannot run carries its reason in `unavailable`, which is empty
 * otherwise.
 */
#include "setup/InstallCommands.h"

#include "core/Strings.h"
#include "setup/DependencyCatalog.h"
#include "setup/SetupTool.h"

namespace quillet::setup {

const std::vector<InstallCommand>& installCommandTable() {
  // Built on first use, which C++ makes thread-safe for a local static; the returned reference
  // stays valid until static objects are destroyed at exit.
  static const std::vector<InstallCommand> table = [] {
    std::vector<InstallCommand> rows;
    for (const auto& tool : setupTools()) rows.push_back({tool.id, tool.installCommand, tool.startMessage, ""});
    return rows;
  }();
  return table;
}

std::optional<InstallCommand> findInstallCommand(const std::string& id) {
  for (const auto& row : installCommandTable()) {
    if (row.id == id) return row;
  }
  return std::nullopt;
}

const std::map<std::string, std::string>& installDisplayNames() {
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> out;
    for (const auto& tool : setupTools()) out[tool.id] = tool.name;
    return out;
  }();
  return names;
}

std::optional<InstallCommand> findInstallCommand(const std::string& id, const platform::SetupPlatform& platform) {
  const SetupTool* tool = findSetupTool(id);
  if (!tool) return std::nullopt;
  const SetupTool here = onPlatform(*tool, platform);
  InstallCommand row{here.id, here.installCommand, here.startMessage, ""};
  if (here.platformPart == PlatformPart::BuildTools) {
    // On failure the row keeps the table's command, so callers must test `unavailable` before they
    // run `command`.
    if (auto command = platform.toolsInstallCommand()) {
      row.command = *command;
    } else {
      row.unavailable = command.error().message;
    }
  } else if (here.platformPart == PlatformPart::PackageManager && platform.homebrewRefusal) {
    row.unavailable = platform.homebrewRefusal();
  }
  return row;
}

std::string installDisplayName(const std::string& id, const platform::SetupPlatform& platform) {
  const SetupTool* tool = findSetupTool(id);
  return tool ? onPlatform(*tool, platform).name : id;
}

std::string installDisplayName(const std::string& id) {
  const auto& names = installDisplayNames();
  auto it = names.find(id);
  return it == names.end() ? id : it->second;
}

const std::map<std::string, int>& installEstimates() {
  static const std::map<std::string, int> estimates = [] {
    std::map<std::string, int> out;
    for (const auto& tool : setupTools()) out[tool.id] = tool.estimateSeconds;
    return out;
  }();
  return estimates;
}

int installEstimate(const std::string& id) {
  // An id without an estimate counts as an ordinary Homebrew formula would.
  constexpr int kDefaultEstimateSeconds = 30;
  const auto& estimates = installEstimates();
  auto it = estimates.find(id);
  return it == estimates.end() ? kDefaultEstimateSeconds : it->second;
}

std::string stillNotFoundText(const std::string& displayName, const std::string& id) {
  return displayName + " finished, but the `" + id + "` command still wasn't found";
}

bool installsThroughHomebrew(const std::string& id, const platform::SetupPlatform& platform) {
  const SetupTool* tool = findSetupTool(id);
  return tool && onPlatform(*tool, platform).throughHomebrew;
}

std::string sudoValidationPrefix(const std::string& sudoPath) {
  // -k first forgets any cached credential, so the typed password is really checked; the
  // validation that follows caches it again for the installer's own sudo calls.
  const std::string sudo = shellWord(sudoPath);
  // -S reads the password from standard input, and each && needs the step before it to succeed, so
  // a rejected password stops at the validation.
  return sudo + " -k && " + sudo + " -S -v && ";
}

QueuedInstallCommand getQueuedInstallCommand(const std::string& id, const std::string& password,
                                             const platform::SetupPlatform& platform,
                                             const std::string& sudoPath) {
  auto row = findInstallCommand(id, platform);
  // An unknown id gives empty strings. Past this point the id is in the table, so findSetupTool()
  // below returns a row.
  if (!row) return {};
  QueuedInstallCommand out{row->command, row->startMessage, false, row->unavailable};
  if (!out.unavailable.empty()) return out;
  const SetupTool* tool = findSetupTool(id);
  const bool packageManager = tool->platformPart == PlatformPart::PackageManager;
  // Replaces the row's command with the variant for whether a password was given.
  if (packageManager) out.command = homebrewInstallCommand(!password.empty());
  if (tool->installsBuildToolsFirst) {
    // Its installer needs the build tools; install them first in the same terminal.
    if (!(platform.toolsInstalled && platform.toolsInstalled())) {
      auto tools = platform.toolsInstallCommand();
      if (!tools) {
        out.unavailable = tools.error().message;
        return out;
      }
      // The parentheses make the tools' command one unit, so the && tests the exit status of that
      // whole part.
      out.command = "(" + *tools + ") && " + out.command;
    }
  }
  const bool brewBased = installsThroughHomebrew(id, platform) && platform.formulasNeedSudo;
  const bool sudoTools = tool->platformPart == PlatformPart::BuildTools && platform.toolsNeedSudo;
  // Added last so that the validation comes before everything else. With the build tools missing,
  // the line reads: sudo -k && sudo -S -v && (tools) && installer. Without a password nothing is
  // added and usesPassword stays false, so the queue hands no password to the prompt answerer.
  if (!password.empty() && (packageManager || brewBased || sudoTools)) {
    out.command = sudoValidationPrefix(sudoPath) + out.command;
    out.usesPassword = true;
  }
  return out;
}

}  // namespace quillet::setup
