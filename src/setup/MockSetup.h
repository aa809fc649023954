// The simulated installs of mock mode: the same events, in the same order and at a believable
// pace, as the real installers, without touching the machine. Every simulated entry succeeds.
//
// Ends: stop() (or the destructor) interrupts every simulated run and joins it; nothing is sent
// afterwards and later calls start nothing.
// Thread rule: any thread, several calls at once.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/EventSink.h"
#include "core/GatedEventSink.h"
#include "core/Result.h"
#include "core/TaskGroup.h"
#include "platform/SetupPlatform.h"
#include "setup/SetupEvents.h"

namespace quillet::setup {

// The simulated installer output of an id, one line per entry (without line ends), in the
// words of `platform`'s installers: Homebrew's prefix and bottles, how the build tools and
// the font are installed there.
std::vector<std::string> getMockOutput(const std::string& id, const platform::SetupPlatform& platform);

// The elapsed values of one progress report of the simulated queue.
struct MockTick {
  size_t afterLine;  // sent after this output line (counted from 0)
  int currentElapsed;
  int totalElapsed;
};
// The reports of one simulated entry with `lineCount` output lines, given the ticks counted
// before it: one report whenever about a second of pauses has passed, and after the last line.
// The entry's own ticks are counted apart, so its elapsed time never goes below 1.
std::vector<MockTick> mockEntryTicks(size_t lineCount, int ticksBefore);
// The pause after each line: 5 s spread over the lines, but at least 40 ms.
std::chrono::milliseconds mockLinePause(size_t lineCount);

class MockSetup {
 public:
  // Waits the given time unless stopped first (false then). Tests pass one that does not wait.
  using Pace = std::function<bool(std::stop_token, std::chrono::milliseconds)>;
  // Display name of an id in the events.
  using NameFn = std::function<std::string(const std::string&)>;
  // The simulated output of an id (getMockOutput on the platform in use).
  using OutputFn = std::function<std::vector<std::string>(const std::string&)>;

  // Empty functions: the names and the output on the system this program was built for.
  MockSetup(EventSink& events, NameFn displayName, Pace pace = {}, OutputFn output = {});
  ~MockSetup() { stop(); }
  MockSetup(const MockSetup&) = delete;
  MockSetup& operator=(const MockSetup&) = delete;

  // Start event now, then the output lines 40 ms apart and a successful end event.
  Status runSetupInstall(const std::string& id);
  Status runAIToolInstall(const std::string& id);
  // The simulated queue, about five seconds per entry.
  void runQueuedInstalls(const std::vector<std::string>& ids);

  void stop() {
    gate_.close();
    tasks_.stopAll();
  }

 private:
  void playSingle(std::stop_token stop, const InstallEventNames& family, const std::string& id);
  void playQueue(std::stop_token stop, const std::vector<std::string>& ordered);

  GatedEventSink gate_;
  SetupEvents events_;
  NameFn displayName_;
  Pace pace_;
  OutputFn output_;
  TaskGroup tasks_;  // last: joined before the rest goes
};

}  // namespace quillet::setup
