// The install queue: installs the requested tools one after another, each on its own
// pseudo-terminal whose output the page shows live, answering the sudo password prompt (at
// most twice per entry, and only while the terminal does not echo) and Homebrew's request to
// press Return, reporting progress every second against fixed estimates, warning once when an
// installer has been quiet for a while, deciding success by detecting the tool again, and
// skipping the Homebrew-based tools once Homebrew itself failed.
//
// One run at a time: a start while a run is going on is ignored (the page follows the running
// queue's events). The typed password lives only for the run, goes only to the configured sudo
// and is wiped when the run ends.
//
// Ends: a run ends by itself after its final report; shutdown() (or the destructor) kills the
// current installer, starts no later entry, sends nothing more and joins every thread.
// Thread rule: any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/EventSink.h"
#include "core/GatedEventSink.h"
#include "core/Result.h"
#include "core/TaskGroup.h"
#include "setup/DependencyChecker.h"
#include "setup/InstallerEnvironment.h"
#include "setup/SetupEvents.h"
#include "terminal/TerminalService.h"

namespace quillet::setup {

struct InstallQueueOptions {
  std::string sudoPath = "/usr/bin/sudo";
  std::chrono::milliseconds tick{1000};             // progress report interval
  std::chrono::milliseconds watchdogInterval{5000}; // how often quietness is checked
  std::chrono::milliseconds quietAfter{25000};      // silence that earns the one warning
  std::chrono::milliseconds echoWait{1000};         // how long an answer waits for echo to go off
  std::function<void(const std::string&)> logLine;
  // Refreshes the managed Python environment after Python was installed.
  std::function<Status()> ensureVenv;
};

class InstallQueue {
 public:
  InstallQueue(EventSink& events, terminal::TerminalService& terminal, const DependencyChecker& checker,
               const InstallerEnvironment& environment, InstallQueueOptions options = {});
  ~InstallQueue() { shutdown(); }
  InstallQueue(const InstallQueue&) = delete;
  InstallQueue& operator=(const InstallQueue&) = delete;

  // Starts a run in the background and returns at once; false (nothing started) while a run
  // is going on or after shutdown.
  bool start(const std::vector<std::string>& ids, std::string password);
  bool running() const;
  void shutdown();

 private:
  struct Run;
  struct Entry;
  void runAll(std::shared_ptr<Run> run);
  void installEntry(Run& run, Entry& entry);
  // Runs the entry's command on its terminal; true when it exited with status 0, else `error` says why.
  bool runEntryCommand(Run& run, const Entry& entry, class InstallClock& clock, std::string& error);
  void finishEntry(Run& run, const Entry& entry, bool ranToZero, std::string error);
  InstallQueueProgress snapshot(const Run& run, const Entry* entry, const std::string& status) const;
  std::string displayName(const std::string& id) const;

  GatedEventSink gate_;
  SetupEvents events_;
  terminal::TerminalService& terminal_;
  const DependencyChecker& checker_;
  const InstallerEnvironment& environment_;
  InstallQueueOptions options_;

  mutable std::mutex mu_;
  bool running_ = false;
  std::shared_ptr<class InstallerTerminal> current_;  // the installer running now, for shutdown
  TaskGroup tasks_;  // last: joined first
};

}  // namespace quillet::setup
