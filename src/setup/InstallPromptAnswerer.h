// Answers the two prompts that stall an unattended queue install: sudo asking for the password
// (at most twice per entry, and only once the terminal has stopped echoing, so the password is
// never printed or read by the wrong program) and the Homebrew installer asking to press Return
// (once, only for a row that answers it). It watches the installer's output piece by piece.
//
// The password copy lives as long as the answerer and is wiped when it ends.
// Thread rule: onOutput() from the installer's reader thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "setup/InstallerTerminal.h"
#include "setup/SetupEvents.h"

namespace quillet::setup {

class InstallPromptAnswerer {
 public:
  // An empty `password` answers no password prompt.
  InstallPromptAnswerer(std::string id, std::string password, InstallerTerminal& term, SetupEvents& events,
                        std::chrono::milliseconds echoWait, std::function<void(const std::string&)> logLine);
  ~InstallPromptAnswerer();
  InstallPromptAnswerer(const InstallPromptAnswerer&) = delete;
  InstallPromptAnswerer& operator=(const InstallPromptAnswerer&) = delete;

  void onOutput(const std::string& piece);

 private:
  bool waitUntilNotEchoing() const;
  void log(const std::string& line) const;

  std::string id_;
  bool answersContinuePrompt_;  // the row answers "Press RETURN" (SetupTool)
  std::string password_;
  InstallerTerminal& term_;
  SetupEvents& events_;
  std::chrono::milliseconds echoWait_;
  std::function<void(const std::string&)> logLine_;
  int passwordsSent_ = 0;
  bool continued_ = false;
  std::string recent_;
};

}  // namespace quillet::setup
