// What the guided setup runs to install each tool: one shell command line per id (run by
// `/bin/zsh -l -c` in a pseudo-terminal), the start message shown beside it, the display names
// and time estimates of the progress reports, and how the install queue adapts a command once
// the user has typed the administrator password.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillet::setup {

struct InstallCommand {
  std::string id;
  std::string command;
  std::string startMessage;
};

// Thirteen rows: the ten catalogue ids in catalogue order, then "claude", "codex", "opencode".
const std::vector<InstallCommand>& installCommandTable();
// The row of `id`, or nothing for an id outside the table.
std::optional<InstallCommand> findInstallCommand(const std::string& id);

// Installs the Command Line Tools through the software-update tool, without the system dialog;
// does nothing when they are present.
const std::string& xcodeToolsInstallScript();

// The name shown for an id; an id outside the table is shown as itself.
std::string installDisplayName(const std::string& id);
const std::map<std::string, std::string>& installDisplayNames();

// Expected install time in whole seconds, per id (the thirteen of the table).
const std::map<std::string, int>& installEstimates();
// The estimate of one id; 30 for an id outside the table.
int installEstimate(const std::string& id);

struct QueuedInstallCommand {
  std::string command;       // "" for an unknown id
  std::string startMessage;  // "" for an unknown id
  bool usesPassword = false; // the command starts by asking sudo to validate the typed password
};

// The command the install queue runs for `id`. Homebrew gets the Command Line Tools installed
// first when they are missing (`xcodeInstalled` is asked only then) and runs unattended when a
// password was given; Homebrew and the Homebrew-installed tools start with a sudo validation the
// queue answers.
QueuedInstallCommand getQueuedInstallCommand(const std::string& id, const std::string& password,
                                             const std::function<bool()>& xcodeInstalled);

}  // namespace quillet::setup
