// The dependency step's two questions: check every catalogue tool while the page watches
// (one "setup:dep-status" event before and one after each check), and, quietly, is everything
// ready. Each has a simulated twin for mock mode that touches nothing on the machine.
//
// Thread rule: any thread; a check runs on the caller's thread and lasts as long as the checks.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "core/EventSink.h"
#include "setup/DependencyCatalog.h"
#include "setup/DependencyChecker.h"

namespace quillet::setup {

class DependencyStatus {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  // `sleep` paces the simulated checks; empty = really wait.
  DependencyStatus(EventSink& events, const DependencyChecker& checker, Sleeper sleep = {});

  // Every catalogue row in order: "checking", then "installed" with its version or "missing".
  std::vector<Dependency> checkDependencies();
  DepsReadyStatus areDepsReady() const;

  // Mock mode: the same twenty events, 80 ms apart per row, every tool missing.
  std::vector<Dependency> mockCheckDependencies();
  static DepsReadyStatus mockAreDepsReady();

 private:
  EventSink& events_;
  const DependencyChecker& checker_;
  Sleeper sleep_;
};

}  // namespace quillet::setup
