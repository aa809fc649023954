/*
 * Runs one installer at a time per call in its own terminal and reports it as start, output and
 * done events, outside the install queue. A call returns once the terminal has started; the
 * outcome follows from a background task. Running terminals are kept in running_ under mu_, so
 * that shutdown() can stop them. The sudo password check and the background update of Claude use
 * the process runner instead of a terminal.
 */
#include "setup/SingleInstalls.h"

#include "platform/CommandEnv.h"
#include "platform/CommandLookup.h"
#include "platform/ThreadPriority.h"
#include "setup/InstallCommands.h"
#include "setup/InstallerTerminal.h"

namespace quillet::setup {

// events_ keeps a reference to gate_, so gate_ must be constructed first and outlive it.
SingleInstalls::SingleInstalls(EventSink& events, terminal::TerminalService& terminal, const DependencyChecker& checker,
                               const InstallerEnvironment& environment, const platform::ProcessRunner& runner,
                               SingleInstallOptions options)
    : gate_(events),
      events_(gate_),
      terminal_(terminal),
      checker_(checker),
      environment_(environment),
      runner_(runner),
      options_(std::move(options)) {}

Status SingleInstalls::runSetupInstall(const std::string& id) {
  return startInstall(kSetupInstallEvents, "setup-", id, false);
}

Status SingleInstalls::runAIToolInstall(const std::string& id) {
  return startInstall(kAIInstallEvents, "setup-ai-", id, true);
}

// Once installStart is sent, the early failures below also send installDone, so the page is not
// left waiting. An unknown id fails before any event. An ok result means only that the installer
// was started; with id "git" its session is "setup-git".
Status SingleInstalls::startInstall(const InstallEventNames& family, const std::string& sessionPrefix,
                                    const std::string& id, bool ai) {
  auto row = findInstallCommand(id, environment_.platform());
  if (!row) return fail("unknown dependency: " + id);
  events_.installStart(family, id, row->startMessage);
  if (!row->unavailable.empty()) {
    events_.installDone(family, id, false, row->unavailable);
    return fail(row->unavailable);
  }
  auto started = InstallerTerminal::start(terminal_, environment_.launch(sessionPrefix + id, row->command));
  if (!started) {
    events_.installDone(family, id, false, started.error().message);
    return fail("failed to start install pty", started.error());
  }
  std::shared_ptr<InstallerTerminal> term = std::move(*started);
  {
    // shutdown() closes the gate before it takes mu_. Checking the gate and inserting under the
    // same lock means that either this call sees the closed gate or shutdown() finds the terminal
    // in running_.
    std::lock_guard lock(mu_);
    if (!gate_.isOpen()) return ok();  // shutting down: the terminal is stopped as it goes
    running_.insert(term);
  }
  const std::string name = installDisplayName(id, environment_.platform());
  bool queued = tasks_.start([this, term, family, id, name, ai](std::stop_token) {
    auto status = term->run([&](const std::string& piece) { events_.output(family, piece); });
    {
      std::lock_guard lock(mu_);
      running_.erase(term);
    }
    // After shutdown the recheck, the venv refresh and the done event are all skipped.
    if (!gate_.isOpen()) return;
    const bool exitedZero = status.succeeded();
    std::string error = exitedZero ? "" : status.describe();
    bool success = exitedZero;
    // Exit status 0 is not enough for an AI tool: if the checker still cannot find it, the install
    // is reported as failed with its own text.
    if (ai && exitedZero && !checker_.checkDep(id).found) {
      success = false;
      error = stillNotFoundText(name, id);
    }
    // A failed venv refresh is only logged; the Python install itself still counts as successful.
    if (!ai && exitedZero && id == "python" && options_.ensureVenv) {
      if (auto venv = options_.ensureVenv(); !venv && options_.logLine) {
        options_.logLine("python venv refresh: " + venv.error().message);
      }
    }
    events_.installDone(family, id, success, error);
  });
  // Without a task nothing else would take the terminal out of running_.
  if (!queued) {
    std::lock_guard lock(mu_);
    running_.erase(term);
  }
  return ok();
}

// -S reads the password from standard input, which is why a newline is added, and -v checks it
// without running a command. -k ignores cached credentials, so a wrong password cannot pass on an
// earlier login.
bool SingleInstalls::validateSudoPassword(const std::string& password) const {
  platform::ProcessSpec spec;
  spec.argv = {options_.sudoPath, "-S", "-k", "-v"};
  spec.env = environment_.environment();
  spec.stdinData = password + "\n";
  spec.stdoutMode = platform::OutputMode::Discard;
  spec.stderrMode = platform::OutputMode::Discard;
  spec.timeout = options_.sudoCheckLimit;
  auto result = runner_.run(spec);
  // Done before the result is judged, so the copy is wiped after a failed run too.
  wipeSecret(spec.stdinData);
  return result && result->succeeded();
}

void SingleInstalls::autoUpdateClaude() {
  // Updates only an existing install; without a `claude` command no task is started.
  if (platform::lookupCommand("claude", {.commonFolders = true}).empty()) return;
  tasks_.start([this](std::stop_token stop) {
    // Nobody waits for this update: the installer and all it starts yield to the user's work.
    if (!platform::beginBackgroundChore(stop, options_.claudeUpdateDelay)) return;
    updateClaude(stop);
  });
}

void SingleInstalls::updateClaude(std::stop_token stop) {
  platform::ProcessSpec spec;
  EnvList env = environment_.environment();
  // PATH is read from `env` here, before the next line moves the list away.
  spec.argv = environment_.platform().shellCommand("claude install", envValue(env, "PATH"));
  spec.env = std::move(env);
  // Its progress goes to our own standard error, as a terminal launch would show it.
  spec.stdoutMode = platform::OutputMode::ParentStderr;
  spec.stderrMode = platform::OutputMode::ParentStderr;
  spec.timeout = options_.claudeUpdateLimit;
  spec.stop = std::move(stop);
  spec.newSession = true;  // the installer's own children end with it
  auto result = runner_.run(spec);
  if (!options_.logLine) return;
  if (!result) {
    // A run ended by the stop token is not logged, since it is no failure of the update.
    options_.logLine("auto-update claude: " + result.error().message);
  } else if (!result->stopped && !result->succeeded()) {
    options_.logLine("auto-update claude: " + result->describe());
  }
}

// The order matters: the closed gate keeps new terminals out, and stopping the running ones lets
// their tasks finish. stopAll() comes after mu_ is released, because install tasks need mu_ to
// leave running_.
void SingleInstalls::shutdown() {
  gate_.close();
  {
    std::lock_guard lock(mu_);
    for (const auto& term : running_) term->stop();
  }
  tasks_.stopAll();
}

}  // namespace quillet::setup
