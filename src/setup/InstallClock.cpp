/*
 * Runs one thread that ticks at a fixed pace and, at a coarser pace, compares the current time
 * with the last output seen. Other threads feed it through two atomics, so the loop needs no lock.
 */
#include "setup/InstallClock.h"

#include <algorithm>

#include "core/TaskGroup.h"

namespace quillet::setup {

namespace {
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

InstallClock::InstallClock(InstallClockTiming timing, std::function<void()> onTick, std::function<void()> onQuiet)
    : timing_(timing), onTick_(std::move(onTick)), onQuiet_(std::move(onQuiet)), lastOutputNs_(nowNs()) {
  thread_ = std::jthread([this](std::stop_token stop) { loop(stop); });
}

void InstallClock::outputSeen() { lastOutputNs_.store(nowNs()); }

void InstallClock::setCommandRunning(bool running) {
  // Stored before the flag, so a check that sees the command running cannot count the idle time
  // before it.
  if (running) outputSeen();  // quietness counts from the command's start
  commandRunning_.store(running);
}

// Must not be called from onTick or onQuiet, which run on the thread being joined. A second call
// returns at once.
void InstallClock::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void InstallClock::loop(std::stop_token stop) {
  bool warned = false;
  std::chrono::milliseconds sinceCheck{0};
  while (sleepUnlessStopped(stop, timing_.tick)) {
    onTick_();
    sinceCheck += timing_.tick;
    // With the defaults every fifth tick checks: output last seen at 2.5 s passes at 25 s (22.5 s
    // quiet) and warns at 30 s.
    if (sinceCheck < timing_.watchdogInterval) continue;
    sinceCheck = std::chrono::milliseconds{0};
    const auto quietFor = std::chrono::nanoseconds(nowNs() - lastOutputNs_.load());
    if (!warned && commandRunning_.load() && quietFor >= timing_.quietAfter) {
      warned = true;
      onQuiet_();
    }
  }
}

std::string quietForText(std::chrono::milliseconds quietAfter) {
  const auto seconds = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(quietAfter).count());
  return "has been quiet for " + std::to_string(seconds) + "s.";
}

}  // namespace quillet::setup
