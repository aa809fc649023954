// The events the guided setup sends to the page while it checks and installs tools, and the
// progress record of the install queue. Every sender (the queue, the single installs, mock
// mode) goes through these, so the payloads stay identical.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/EventSink.h"

namespace quillet::setup {

// One "setup:queue-progress" report.
struct InstallQueueProgress {
  std::string currentDepId;
  std::string currentDepName;
  int completedCount = 0;
  int totalCount = 0;
  int currentElapsed = 0;
  int currentEstimate = 0;
  int totalElapsed = 0;
  int totalEstimate = 0;
  std::string status;                // "installing", "done", "error"
  std::vector<std::string> failedDeps;  // null in JSON while empty
};

void to_json(nlohmann::json& j, const InstallQueueProgress& p);

// The two families of install events: dependency installs and AI-tool installs.
struct InstallEventNames {
  const char* start;
  const char* output;
  const char* done;
};
inline constexpr InstallEventNames kSetupInstallEvents{"setup:install-start", "setup:output",
                                                       "setup:install-done"};
inline constexpr InstallEventNames kAIInstallEvents{"setup:ai-install-start", "setup:ai-output",
                                                    "setup:ai-install-done"};

// Terminal notes written into an installer's output stream.
std::string greyNote(std::string_view text);
std::string yellowNote(std::string_view text);

class SetupEvents {
 public:
  explicit SetupEvents(EventSink& sink) : sink_(sink) {}

  // A row with id, name and status only (rows sent by the installers).
  void depStatus(const std::string& id, const std::string& name, const std::string& status);
  void progress(const InstallQueueProgress& p);
  void installStart(const InstallEventNames& family, const std::string& id, const std::string& message);
  void output(const InstallEventNames& family, std::string text);
  void installDone(const InstallEventNames& family, const std::string& id, bool success,
                   const std::string& error);

 private:
  EventSink& sink_;
};

}  // namespace quillet::setup
