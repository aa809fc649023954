/*
 * Walks the tool catalogue and reports which tools are present, either as live row events around
 * each check or as one quiet summary. The constructor settles the rows and the sleeper once, and
 * the queries then go through those rows in their order. The event sink and the checker are held
 * by reference and must outlive the object.
 */
#include "setup/DependencyStatus.h"

#include <thread>

namespace quillet::setup {

namespace {
constexpr const char* kDepStatusEvent = "setup:dep-status";
// How long each simulated check appears to take: long enough to see the row change.
constexpr std::chrono::milliseconds kMockCheckPause{80};
}  // namespace

DependencyStatus::DependencyStatus(EventSink& events, const DependencyChecker& checker, Sleeper sleep,
                                   std::vector<Dependency> catalog)
    : events_(events), checker_(checker), sleep_(std::move(sleep)), catalog_(std::move(catalog)) {
  if (catalog_.empty()) catalog_ = dependencyCatalog();
  if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

std::vector<Dependency> DependencyStatus::checkDependencies() {
  // Works on a copy, so the statuses and versions of one run never reach catalog_ or the next run.
  std::vector<Dependency> rows = catalog_;
  for (auto& row : rows) {
    row.status = "checking";
    events_.emit(kDepStatusEvent, row);
    auto found = checker_.checkDep(row.id);
    if (found.found) {
      row.status = "installed";
      row.version = found.version;
    } else {
      row.status = "missing";
    }
    events_.emit(kDepStatusEvent, row);
  }
  return rows;
}

DepsReadyStatus DependencyStatus::areDepsReady() const {
  DepsReadyStatus status;
  for (const auto& row : catalog_) {
    // Only presence matters here, so no version is asked for.
    auto found = checker_.checkDep(row.id, Detect::PresenceOnly);
    if (row.id == "xcode-tools") status.xcodeInstalled = found.found;
    if (!found.found) status.missing.push_back(row.id);
  }
  // One absent tool is enough to make this false; an empty list gives true.
  status.ready = status.missing.empty();
  return status;
}

std::vector<Dependency> DependencyStatus::mockCheckDependencies() {
  std::vector<Dependency> rows = catalog_;
  for (auto& row : rows) {
    row.status = "checking";
    events_.emit(kDepStatusEvent, row);
    sleep_(kMockCheckPause);
    row.status = "missing";
    events_.emit(kDepStatusEvent, row);
  }
  return rows;
}

DepsReadyStatus DependencyStatus::mockAreDepsReady() const {
  DepsReadyStatus status;
  for (const auto& row : catalog_) status.missing.push_back(row.id);
  return status;
}

}  // namespace quillet::setup
