#include "setup/InstallQueue.h"

#include <atomic>
#include <thread>

#include "setup/InstallCommands.h"
#include "setup/InstallOrder.h"
#include "setup/InstallPrompts.h"
#include "setup/InstallerTerminal.h"

namespace quillet::setup {

namespace {

constexpr const char* kSudoAnsweredNote = "Supplying sudo credentials...";
constexpr const char* kHomebrewContinuedNote = "Continuing Homebrew installer...";
constexpr const char* kHomebrewQuietNote =
    "Homebrew has been quiet for 25s. It is usually still downloading from GitHub or waiting for input. "
    "Press Enter in this terminal if it looks paused.";
constexpr const char* kInstallerQuietNote =
    "Installer output has been quiet for 25s. The command may still be downloading or building in the background.";
// How often the answerer looks whether the terminal stopped echoing.
constexpr std::chrono::milliseconds kEchoPoll{10};
// A password prompt is answered at most this often per entry; a third one waits for the user.
constexpr int kMaxPasswordAnswers = 2;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits until the terminal stops echoing (a program is reading a password); false when it still
// echoes after `limit`.
bool waitUntilNotEchoing(const InstallerTerminal& term, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!term.echoing()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kEchoPoll);
  }
}

}  // namespace

struct InstallQueue::Run {
  std::vector<std::string> ordered;
  std::string password;  // emptied after Homebrew and wiped when the run ends
  int totalEstimate = 0;
  bool homebrewFailed = false;  // runner thread only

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
  std::atomic<int64_t> lastOutputNs{0};
  std::atomic<bool> commandRunning{false};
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
  wipeSecret(password);
  {
    std::lock_guard lock(mu_);
    if (running_ || !gate_.isOpen()) {
      if (options_.logLine && running_) options_.logLine("install queue: a run is already going on; ignoring the new request");
      return false;
    }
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
    if (run->homebrewFailed && installsThroughHomebrew(entry.id, platform)) {
      {
        std::lock_guard lock(run->mu);
        run->failed.push_back(entry.id);
        ++run->completed;
      }
      events_.installDone(kSetupInstallEvents, entry.id, false, "skipped: homebrew not available");
      events_.depStatus(entry.id, entry.name, "failed");
      entry.estimate = 0;
      events_.progress(snapshot(*run, &entry, i + 1 == run->ordered.size() ? "error" : "installing"));
      continue;
    }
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
  std::lock_guard lock(mu_);
  running_ = false;
}

void InstallQueue::installEntry(Run& run, Entry& entry) {
  const auto& platform = environment_.platform();
  const std::string& id = entry.id;
  events_.depStatus(id, entry.name, "installing");
  events_.progress(snapshot(run, &entry, "installing"));

  // The progress ticker and the quiet-output watchdog share one clock thread; it is joined
  // before the entry's result is sent, so no report of this entry comes after it.
  std::jthread clock([this, &run, &entry](std::stop_token tickStop) {
    bool warned = false;
    std::chrono::milliseconds sinceCheck{0};
    while (sleepUnlessStopped(tickStop, options_.tick)) {
      {
        std::lock_guard lock(run.mu);
        ++entry.elapsed;
        ++run.totalElapsed;
      }
      events_.progress(snapshot(run, &entry, "installing"));
      sinceCheck += options_.tick;
      if (sinceCheck < options_.watchdogInterval) continue;
      sinceCheck = std::chrono::milliseconds{0};
      const auto quietFor = std::chrono::nanoseconds(nowNs() - entry.lastOutputNs.load());
      if (!warned && entry.commandRunning.load() && quietFor >= options_.quietAfter) {
        warned = true;
        events_.output(kSetupInstallEvents, yellowNote(entry.id == "homebrew" ? kHomebrewQuietNote : kInstallerQuietNote));
      }
    }
  });

  const QueuedInstallCommand queued = getQueuedInstallCommand(id, run.password, platform, options_.sudoPath);
  std::string error;
  bool ranToZero = false;
  if (!queued.unavailable.empty()) {
    error = queued.unavailable;
  } else if (queued.command.empty()) {
    error = "unknown dependency";
  } else {
    if (id == "homebrew" && !(platform.toolsInstalled && platform.toolsInstalled())) {
      events_.output(kSetupInstallEvents, greyNote(platform.toolsFirstNote));
      events_.depStatus("xcode-tools", platform.toolsName, "installing");
    }
    events_.installStart(kSetupInstallEvents, id, queued.startMessage);
    auto started = InstallerTerminal::start(terminal_, environment_.launch("setup-" + id, queued.command));
    if (!started) {
      error = started.error().message;
    } else {
      std::shared_ptr<InstallerTerminal> term = std::move(*started);
      {
        std::lock_guard lock(mu_);
        if (!gate_.isOpen()) term->stop();
        current_ = term;
      }
      entry.lastOutputNs.store(nowNs());
      entry.commandRunning.store(true);

      std::string password = queued.usesPassword ? run.password : std::string();
      int passwordsSent = 0;
      bool continued = false;
      std::string recent;
      auto status = term->run([&](const std::string& piece) {
        entry.lastOutputNs.store(nowNs());
        events_.output(kSetupInstallEvents, piece);
        const bool canAnswerPassword = !password.empty() && passwordsSent < kMaxPasswordAnswers;
        const bool canContinue = id == "homebrew" && !continued;
        if (!canAnswerPassword && !canContinue) return;
        const std::string text = appendSetupRecentOutput(recent, piece);
        // Only while the terminal does not echo: a line that merely looks like a prompt must
        // never get the password printed on the screen (or read by the wrong program).
        if (canAnswerPassword && shouldAutoSendSudoPassword(text) && waitUntilNotEchoing(*term, options_.echoWait)) {
          recent.clear();
          events_.output(kSetupInstallEvents, greyNote(kSudoAnsweredNote));
          std::string answer = password + "\n";
          auto written = term->write(answer);
          wipeSecret(answer);
          if (!written && options_.logLine) options_.logLine("setup sudo autofill: " + written.error().message);
          ++passwordsSent;
        }
        if (canContinue && shouldAutoContinueHomebrew(id, text)) {
          events_.output(kSetupInstallEvents, greyNote(kHomebrewContinuedNote));
          auto written = term->write("\r");
          if (!written && options_.logLine) options_.logLine("setup homebrew autofill: " + written.error().message);
          continued = true;
        }
      });
      wipeSecret(password);
      entry.commandRunning.store(false);
      {
        std::lock_guard lock(mu_);
        current_.reset();
      }
      ranToZero = status.exitedNormally() && status.code == 0;
      if (!ranToZero) error = status.describe();
    }
  }
  clock.request_stop();
  clock.join();
  if (!gate_.isOpen()) return;

  const bool success = checker_.checkDep(id).found;
  if (success) {
    error.clear();
    if (id == "python" && options_.ensureVenv) {
      if (auto venv = options_.ensureVenv(); !venv && options_.logLine) {
        options_.logLine("python venv refresh: " + venv.error().message);
      }
    }
  } else if (ranToZero) {
    error = stillNotFoundText(entry.name, id);
  }
  // Later entries run without the sudo prefix and without password answers.
  if (id == "homebrew") wipeSecret(run.password);
  events_.installDone(kSetupInstallEvents, id, success, error);
  if (success) {
    events_.depStatus(id, entry.name, "installed");
  } else {
    std::lock_guard lock(run.mu);
    run.failed.push_back(id);
  }
  if (!success) {
    events_.depStatus(id, entry.name, "failed");
    if (id == "homebrew") run.homebrewFailed = true;
  }
  std::lock_guard lock(run.mu);
  ++run.completed;
}

}  // namespace quillet::setup
