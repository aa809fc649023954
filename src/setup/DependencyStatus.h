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

  // `sleep` paces the simulated checks; empty = really wait. `catalog` is the rows as this
  // platform names them (the catalogue as written when empty).
  DependencyStatus(EventSink& events, const DependencyChecker& checker, Sleeper sleep = {},
                   std::vector<Dependency> catalog = {});

  // Every catalogue row in order: "checking", then "installed" with its version or "missing".
  std::vector<Dependency> checkDependencies();
  DepsReadyStatus areDepsReady() const;

  // Mock mode: the same twenty events, 80 ms apart per row, every tool missing.
  std::vector<Dependency> mockCheckDependencies();
  DepsReadyStatus mockAreDepsReady() const;

 private:
  EventSink& events_;
  const DependencyChecker& checker_;
  Sleeper sleep_;
  std::vector<Dependency> catalog_;
};

}  // namespace quillet::setup
