/*
 * Installs the requested tools one after another on a background task and reports the steps as
 * events. start() admits one run at a time; runAll() walks the ordered ids, passes over tools
 * already found and those that depend on a failed package manager, and hands the rest to
 * installEntry(). That runs the command in a terminal under a clock, then finishEntry() decides
 * the result by looking for the tool again. mu_ guards running_ and current_, while Run::mu guards
 * the counters shared with the clock's thread.
 */
#include "setup/InstallQueue.h"

#include "setup/InstallClock.h"
#include "setup/InstallCommands.h"
#include "setup/InstallOrder.h"
#include "setup/InstallPromptAnswerer.h"
#include "setup/InstallerTerminal.h"
#include "setup/SetupTool.h"

namespace quillet::setup {

namespace {

std::string homebrewQuietNote(std::chrono::milliseconds quietAfter) {
  return "Homebrew " + quietForText(quietAfter) +
         " It is usually still downloading from GitHub or waiting for input. Press Enter in this terminal if it looks paused.";
}

std::string installerQuietNote(std::chrono::milliseconds quietAfter) {
  return "Installer output " + quietForText(quietAfter) +
         " The command may still be downloading or building in the background.";
}

}  // namespace

struct InstallQueue::Run {
  std::vector<std::string> ordered;
  std::string password;  // emptied after Homebrew and wiped when the run ends
  int totalEstimate = 0;
  bool packageManagerFailed = false;  // runner thread only

  mutable std::mutex mu;  // the counters below, shared with the progress ticker
  int completed = 0;
  int totalElapsed = 0;
  std::vector<std::string> failed;

  ~Run() { wipeSecret(password); }
};

struct InstallQueue::Entry {
  std::string id;
  std::string name;
  int estimate = 0;
  int elapsed = 0;  // under Run::mu
};

InstallQueue::InstallQueue(EventSink& events, terminal::TerminalService& terminal, const DependencyChecker& checker,
                           const InstallerEnvironment& environment, InstallQueueOptions options)
    : gate_(events),
      events_(gate_),
      terminal_(terminal),
      checker_(checker),
      environment_(environment),
      options_(std::move(options)) {}

std::string InstallQueue::displayName(const std::string& id) const {
  return installDisplayName(id, environment_.platform());
}

bool InstallQueue::start(const std::vector<std::string>& ids, std::string password) {
  auto run = std::make_shared<Run>();
  run->ordered = normalizeInstallOrder(ids);
  run->totalEstimate = totalInstallEstimate(run->ordered);
  run->password = std::move(password);
  // A moved-from string may still hold characters, so the parameter is wiped too.
  wipeSecret(password);
  {
    std::lock_guard lock(mu_);
    if (running_ || !gate_.isOpen()) {
      if (options_.logLine && running_) options_.logLine("install queue: a run is already going on; ignoring the new request");
      return false;
    }
    // Set before the task starts: a run that finished quickly would otherwise clear the flag first
    // and leave it stuck at true.
    running_ = true;
  }
  if (!tasks_.start([this, run](std::stop_token) { runAll(run); })) {
    std::lock_guard lock(mu_);
    running_ = false;
    return false;
  }
  return true;
}

bool InstallQueue::running() const {
  std::lock_guard lock(mu_);
  return running_;
}

void InstallQueue::shutdown() {
  // Closing the gate first ends the loop in runAll() and makes runEntryCommand() stop a terminal
  // it has just started. mu_ is released before stopAll(), because runAll() needs it to finish.
  gate_.close();
  {
    std::lock_guard lock(mu_);
    if (current_) current_->stop();
  }
  tasks_.stopAll();
}

InstallQueueProgress InstallQueue::snapshot(const Run& run, const Entry* entry, const std::string& status) const {
  std::lock_guard lock(run.mu);
  InstallQueueProgress p;
  // Without an entry, as in the final report, the current-tool fields keep their defaults.
  if (entry) {
    p.currentDepId = entry->id;
    p.currentDepName = entry->name;
    p.currentElapsed = entry->elapsed;
    p.currentEstimate = entry->estimate;
  }
  p.completedCount = run.completed;
  p.totalCount = static_cast<int>(run.ordered.size());
  p.totalElapsed = run.totalElapsed;
  p.totalEstimate = run.totalEstimate;
  p.status = status;
  p.failedDeps = run.failed;
  return p;
}

void InstallQueue::runAll(std::shared_ptr<Run> run) {
  const auto& platform = environment_.platform();
  for (size_t i = 0; i < run->ordered.size() && gate_.isOpen(); ++i) {
    Entry entry;
    entry.id = run->ordered[i];
    entry.name = displayName(entry.id);
    entry.estimate = installEstimate(entry.id);
    // A skipped entry counts as both failed and completed, so completedCount can still reach
    // totalCount.
    if (run->packageManagerFailed && installsThroughHomebrew(entry.id, platform)) {
      {
        std::lock_guard lock(run->mu);
        run->failed.push_back(entry.id);
        ++run->completed;
      }
      events_.installDone(kSetupInstallEvents, entry.id, false, "skipped: homebrew not available");
      events_.depStatus(entry.id, entry.name, "failed");
      entry.estimate = 0;
      // A skip in last place reports "error" at once, since no install follows: with three
      // entries, index 2 gives i + 1 == 3.
      events_.progress(snapshot(*run, &entry, i + 1 == run->ordered.size() ? "error" : "installing"));
      continue;
    }
    // A tool already present sends no progress event here; the next snapshot carries the raised
    // count.
    if (checker_.checkDep(entry.id).found) {
      events_.depStatus(entry.id, entry.name, "installed");
      std::lock_guard lock(run->mu);
      ++run->completed;
      continue;
    }
    installEntry(*run, entry);
  }
  if (gate_.isOpen()) {
    events_.progress(snapshot(*run, nullptr, run->failed.empty() ? "done" : "error"));
  }
  wipeSecret(run->password);
  // Cleared only after the last event, so a start() made in direct response to that event may
  // still be refused.
  std::lock_guard lock(mu_);
  running_ = false;
}

void InstallQueue::installEntry(Run& run, Entry& entry) {
  events_.depStatus(entry.id, entry.name, "installing");
  events_.progress(snapshot(run, &entry, "installing"));
  // Joined (by its destructor, at the end of runEntryCommand) before the entry's result is sent,
  // so no report of this entry comes after it.
  std::string error;
  bool ranToZero = false;
  {
    InstallClock clock(
        InstallClockTiming{options_.tick, options_.watchdogInterval, options_.quietAfter},
        [this, &run, &entry] {
          {
            // Released before snapshot(), which locks the same non-recursive mutex.
            std::lock_guard lock(run.mu);
            // Counts ticks, so it compares with the estimates in seconds only while the tick is
            // one second.
            ++entry.elapsed;
            ++run.totalElapsed;
          }
          events_.progress(snapshot(run, &entry, "installing"));
        },
        [this, &entry] {
          const bool mayWaitForReturn = toolDoes(entry.id, &SetupTool::answersContinuePrompt);
          events_.output(kSetupInstallEvents, yellowNote(mayWaitForReturn ? homebrewQuietNote(options_.quietAfter)
                                                                          : installerQuietNote(options_.quietAfter)));
        });
    ranToZero = runEntryCommand(run, entry, clock, error);
  }
  // After a shutdown the entry gets no result and is not counted.
  if (!gate_.isOpen()) return;
  finishEntry(run, entry, ranToZero, std::move(error));
}

bool InstallQueue::runEntryCommand(Run& run, const Entry& entry, InstallClock& clock, std::string& error) {
  const auto& platform = environment_.platform();
  const std::string& id = entry.id;
  const QueuedInstallCommand queued = getQueuedInstallCommand(id, run.password, platform, options_.sudoPath);
  // Tested before the command, which may be filled in even when it cannot run here.
  if (!queued.unavailable.empty()) {
    error = queued.unavailable;
    return false;
  }
  if (queued.command.empty()) {
    error = "unknown dependency";
    return false;
  }
  // The same condition by which getQueuedInstallCommand() puts the build tools in front, so their
  // row is reported as installing too.
  if (toolDoes(id, &SetupTool::installsBuildToolsFirst) && !(platform.toolsInstalled && platform.toolsInstalled())) {
    events_.output(kSetupInstallEvents, greyNote(platform.toolsFirstNote));
    events_.depStatus("xcode-tools", platform.toolsName, "installing");
  }
  events_.installStart(kSetupInstallEvents, id, queued.startMessage);
  auto started = InstallerTerminal::start(terminal_, environment_.launch("setup-" + id, queued.command));
  if (!started) {
    error = started.error().message;
    return false;
  }
  std::shared_ptr<InstallerTerminal> term = std::move(*started);
  {
    std::lock_guard lock(mu_);
    // Under mu_ there are two cases: shutdown() finds current_ set and stops it, or the gate is
    // already closed here and the terminal is stopped at once. No started installer slips between
    // them.
    if (!gate_.isOpen()) term->stop();
    current_ = term;
  }
  clock.setCommandRunning(true);
  platform::ExitStatus status;
  {
    // Gets the password only when the command begins with the sudo validation; the block ends the
    // answerer, and its copy, as soon as the command is over.
    InstallPromptAnswerer answerer(id, queued.usesPassword ? run.password : std::string(), *term, events_,
                                   options_.echoWait, options_.logLine);
    status = term->run([&](const std::string& piece) {
      clock.outputSeen();
      events_.output(kSetupInstallEvents, piece);
      answerer.onOutput(piece);
    });
  }
  clock.setCommandRunning(false);
  {
    std::lock_guard lock(mu_);
    current_.reset();
  }
  if (status.succeeded()) return true;
  error = status.describe();
  return false;
}

void InstallQueue::finishEntry(Run& run, const Entry& entry, bool ranToZero, std::string error) {
  const std::string& id = entry.id;
  // The tool's presence decides, not the exit status: a non-zero exit with the tool found is a
  // success and drops the error, while a zero exit without the tool gets its own message.
  const bool success = checker_.checkDep(id).found;
  if (success) {
    error.clear();
    if (id == "python" && options_.ensureVenv) {
      // A failed refresh is only logged; the entry remains a success.
      if (auto venv = options_.ensureVenv(); !venv && options_.logLine) {
        options_.logLine("python venv refresh: " + venv.error().message);
      }
    }
  } else if (ranToZero) {
    error = stillNotFoundText(entry.name, id);
  }
  // Later entries run without the sudo prefix and without password answers.
  if (toolDoes(id, &SetupTool::lastToUsePassword)) wipeSecret(run.password);
  events_.installDone(kSetupInstallEvents, id, success, error);
  if (success) {
    events_.depStatus(id, entry.name, "installed");
  } else {
    {
      std::lock_guard lock(run.mu);
      run.failed.push_back(id);
    }
    events_.depStatus(id, entry.name, "failed");
    // From here on runAll() skips the entries that install through Homebrew.
    if (toolDoes(id, &SetupTool::failureSkipsDependents)) run.packageManagerFailed = true;
  }
  std::lock_guard lock(run.mu);
  ++run.completed;
}

}  // namespace quillet::setup
