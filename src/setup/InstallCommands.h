// What the guided setup runs to install each tool, as views of the tools' table (SetupTool.h):
// one shell command line per id (run by a login shell in a pseudo-terminal), the start message
// shown beside it, the display names and time estimates of the progress reports, and how the
// install queue adapts a command once the user has typed the administrator password.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/SetupPlatform.h"
#include "setup/SetupTool.h"

namespace quillet::setup {

struct InstallCommand {
  std::string id;
  std::string command;
  std::string startMessage;
  // Set when the command cannot run on this machine (no package manager, Homebrew as root):
  // the reason, shown as the install's error instead of running anything.
  std::string unavailable;
};

// Thirteen rows: the ten catalogue ids in catalogue order, then "claude", "codex", "opencode".
const std::vector<InstallCommand>& installCommandTable();
// The row of `id`, or nothing for an id outside the table.
std::optional<InstallCommand> findInstallCommand(const std::string& id);
// The row of `id` as run on `platform`: the build-tools and font rows are the platform's, and
// Homebrew carries the platform's refusal, if any.
std::optional<InstallCommand> findInstallCommand(const std::string& id, const platform::SetupPlatform& platform);

// The name shown for an id; an id outside the table is shown as itself.
std::string installDisplayName(const std::string& id);
// The same with the platform's name for the build-tools row.
std::string installDisplayName(const std::string& id, const platform::SetupPlatform& platform);
const std::map<std::string, std::string>& installDisplayNames();

// Expected install time in whole seconds, per id (the thirteen of the table).
const std::map<std::string, int>& installEstimates();
// The estimate of one id; 30 for an id outside the table.
int installEstimate(const std::string& id);

struct QueuedInstallCommand {
  std::string command;       // "" for an unknown id
  std::string startMessage;  // "" for an unknown id
  bool usesPassword = false; // the command starts by asking sudo to validate the typed password
  std::string unavailable;   // see InstallCommand
};

// The command the install queue runs for `id` on `platform`. Homebrew gets the build tools
// installed first when they are missing (asked only then) and runs unattended when a password
// was given; Homebrew, the Homebrew-installed tools and (where they need sudo) the build tools
// start with a sudo validation the queue answers. That validation always runs `sudoPath`, never
// whatever `sudo` comes first on the widened PATH, and leaves the credential cached so the
// installer's own sudo calls (Homebrew checks with `sudo -n`) pass without asking again.
QueuedInstallCommand getQueuedInstallCommand(const std::string& id, const std::string& password,
                                             const platform::SetupPlatform& platform,
                                             const std::string& sudoPath);

// The error of an install whose command finished but whose tool is still not found.
std::string stillNotFoundText(const std::string& displayName, const std::string& id);

// Whether `id` is installed through Homebrew on `platform` (then it gets the password and is
// skipped when Homebrew failed).
bool installsThroughHomebrew(const std::string& id, const platform::SetupPlatform& platform);

// The prefix that validates the typed password with `sudoPath` and caches the credential.
std::string sudoValidationPrefix(const std::string& sudoPath);

}  // namespace quillet::setup
