// The guided setup's own state: completion, the chosen AI tools, the workspace folder and the
// user's preferences, all kept in the setup file (see SetupStore for how it is written).
//
// Mock mode is the caller's business: these operations always act on the real files.
// Thread rule: any thread, several at once.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "setup/SetupStore.h"

namespace quillet::setup {

class SetupService {
 public:
  using HomeFn = std::function<std::string()>;
  using LogFn = std::function<void(const std::string&)>;
  using ClockFn = std::function<std::chrono::system_clock::time_point()>;

  // `home` is asked on every call (it may be unknown: ""); `logLine` takes the one-line reports
  // of workspace failures that never fail an operation.
  SetupService(HomeFn home, LogFn logLine, ClockFn clock = std::chrono::system_clock::now);

  // The store for the current home directory; its lock is shared by every store.
  SetupStore store() const;

  // The stored completion flag; false when the file is missing or malformed.
  bool isSetupComplete() const;

  // Marks onboarding finished: completed, completedAt now, the (default) workspace created, the
  // tools and the deps-skipped flag; preferences kept.
  // Errors: "failed to create config dir: ...", or the write's error unchanged.
  Status completeOnboarding(const std::string& workspace, const std::vector<std::string>& aiTools,
                            bool depsSkipped);

  // Like completeOnboarding without tools: completed, completedAt, workspace; all else kept.
  Status completeSetup();

  // Deletes the setup file; the deletion error is returned, also for a missing file.
  Status resetSetup();

  // Always the default workspace; creates it and restores missing companion documents.
  std::string getSetupWorkspace();

  // Stores the (default) workspace. Errors: the folder creation's or the write's, unchanged.
  Status saveWorkspace(const std::string& path);

  // Sets one preference, keeping everything else. Errors as for saveWorkspace.
  Status savePreference(const std::string& key, const std::string& value);

  // The stored value, or "" when the file, the table or the key is missing.
  std::string getPreference(const std::string& key) const;

  std::string ensureWorkspacePath(const std::string& path) const;

 private:
  std::string nowText() const;

  HomeFn home_;
  LogFn logLine_;
  ClockFn clock_;
};

// Local time in RFC 3339 form with whole seconds and the zone offset ("Z" for UTC),
// e.g. "2026-03-01T14:05:09+01:00".
std::string formatRfc3339Local(std::chrono::system_clock::time_point when);

}  // namespace quillet::setup
