// The clock of one installing queue entry: a progress tick every `tick`, and a quietness check
// every `watchdogInterval` that fires once when the installer has printed nothing for
// `quietAfter` while its command runs. Both run on one thread, so a tick and a warning never
// race each other.
//
// Ends: stop() or the destructor, which joins the thread; nothing is reported after that.
// Thread rule: outputSeen() and setCommandRunning() from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quillet::setup {

struct InstallClockTiming {
  std::chrono::milliseconds tick{1000};
  std::chrono::milliseconds watchdogInterval{5000};
  std::chrono::milliseconds quietAfter{25000};
};

class InstallClock {
 public:
  // `onTick` runs at every tick, `onQuiet` at most once; both on the clock's thread.
  InstallClock(InstallClockTiming timing, std::function<void()> onTick, std::function<void()> onQuiet);
  ~InstallClock() { stop(); }
  InstallClock(const InstallClock&) = delete;
  InstallClock& operator=(const InstallClock&) = delete;

  void outputSeen();
  void setCommandRunning(bool running);
  void stop();

 private:
  void loop(std::stop_token stop);

  InstallClockTiming timing_;
  std::function<void()> onTick_;
  std::function<void()> onQuiet_;
  std::atomic<int64_t> lastOutputNs_;
  std::atomic<bool> commandRunning_{false};
  std::jthread thread_;  // last: started once everything above is set
};

// "<what> has been quiet for <N>s." with N the configured quiet time in whole seconds (at least 1).
std::string quietForText(std::chrono::milliseconds quietAfter);

}  // namespace quillet::setup
