// Installs of one tool at a time, each on its own pseudo-terminal: a dependency
// (RunSetupInstall, "setup-<id>", the "setup:install-*" events) or an AI tool
// (RunAIToolInstall, "setup-ai-<id>", the "setup:ai-*" events). The commands run as the table
// gives them: no sudo prefix, no prompt answering; the user types into the terminal view.
// Also the start-up update of the Claude CLI, and the check of the administrator password.
//
// Ends: shutdown() (or the destructor) kills every running installer and the Claude update,
// sends nothing more and joins every thread.
// Thread rule: any thread, several installs at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/EventSink.h"
#include "core/GatedEventSink.h"
#include "core/Result.h"
#include "core/TaskGroup.h"
#include "platform/ProcessRunner.h"
#include "setup/DependencyChecker.h"
#include "setup/InstallerEnvironment.h"
#include "setup/SetupEvents.h"
#include "terminal/TerminalService.h"

namespace quillet::setup {

struct SingleInstallOptions {
  std::string sudoPath = "/usr/bin/sudo";
  std::chrono::milliseconds sudoCheckLimit{10000};
  std::chrono::milliseconds claudeUpdateLimit{60000};
  // How long after autoUpdateClaude() the update begins; a shutdown before then skips it.
  std::chrono::milliseconds claudeUpdateDelay{0};
  std::function<void(const std::string&)> logLine;
  std::function<Status()> ensureVenv;
};

class SingleInstalls {
 public:
  SingleInstalls(EventSink& events, terminal::TerminalService& terminal, const DependencyChecker& checker,
                 const InstallerEnvironment& environment, const platform::ProcessRunner& runner,
                 SingleInstallOptions options = {});
  ~SingleInstalls() { shutdown(); }
  SingleInstalls(const SingleInstalls&) = delete;
  SingleInstalls& operator=(const SingleInstalls&) = delete;

  // Errors: "unknown dependency: <id>" (nothing sent); "failed to start install pty: <cause>"
  // (after the end event); the platform's reason when the tool cannot be installed here.
  Status runSetupInstall(const std::string& id);
  Status runAIToolInstall(const std::string& id);

  // Whether `password` opens sudo: the configured sudo validates it with its cached credential
  // discarded, within the time limit. The password goes to sudo's standard input only.
  bool validateSudoPassword(const std::string& password) const;

  // Brings the Claude CLI up to date in the background when it is installed; problems are one
  // line through logLine ("auto-update claude: ...").
  void autoUpdateClaude();

  void shutdown();

 private:
  Status startInstall(const InstallEventNames& family, const std::string& sessionPrefix, const std::string& id,
                      bool ai);
  void updateClaude(std::stop_token stop);

  GatedEventSink gate_;
  SetupEvents events_;
  terminal::TerminalService& terminal_;
  const DependencyChecker& checker_;
  const InstallerEnvironment& environment_;
  const platform::ProcessRunner& runner_;
  SingleInstallOptions options_;

  std::mutex mu_;
  std::set<std::shared_ptr<class InstallerTerminal>> running_;
  TaskGroup tasks_;  // last: joined first
};

}  // namespace quillet::setup
