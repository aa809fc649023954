/*
 * Carries out the guided setup's stored operations on top of SetupStore. A store is built from the
 * home path on each call, so no record is cached here between calls. The writers create the folder
 * first, because update() does not, and then pass a lambda that edits only its own fields of the
 * freshly loaded record. Workspace and time are worked out before that lambda, so the store's
 * process-wide lock is not held meanwhile.
 */
#include "setup/SetupService.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/PathOps.h"
#include "setup/Workspace.h"

namespace quillet::setup {

// The sign is taken before labs(), so the divisions work on a positive number. An offset of -12600
// seconds gives '-', 12600 / 3600 = 3 and 3600 % 3600... the remainder 1800 / 60 = 30, so the
// suffix is "-03:30".
std::string formatRfc3339Local(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(stamp) + "Z";
  char zone[16];
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset);
  int hours = static_cast<int>(offset / 3600 % 100);
  int minutes = static_cast<int>(offset % 3600 / 60);
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", sign, hours, minutes);
  return std::string(stamp) + zone;
}

SetupService::SetupService(HomeFn home, LogFn logLine, ClockFn clock)
    : home_(std::move(home)), logLine_(std::move(logLine)), clock_(std::move(clock)) {}

SetupStore SetupService::store() const { return SetupStore(SetupStore::setupConfigPath(home_())); }

std::string SetupService::nowText() const { return formatRfc3339Local(clock_()); }

std::string SetupService::ensureWorkspacePath(const std::string& path) const {
  return setup::ensureWorkspacePath(path, home_(), logLine_);
}

bool SetupService::isSetupComplete() const { return store().load().completed; }

Status SetupService::completeOnboarding(const std::string& workspace,
                                        const std::vector<std::string>& aiTools, bool depsSkipped) {
  SetupStore s = store();
  if (auto made = s.ensureFolder(); !made) return fail("failed to create config dir", made.error());
  // The path that comes back is what gets stored, not the caller's argument.
  std::string ws = ensureWorkspacePath(workspace);
  std::string now = nowText();
  return s.update([&](SetupState& state) {
    state.completed = true;
    state.completedAt = now;
    state.workspacePath = ws;
    state.aiTools = aiTools;
    state.depsSkipped = depsSkipped;
  });
}

Status SetupService::completeSetup() {
  SetupStore s = store();
  if (auto made = s.ensureFolder(); !made) return fail("failed to create config dir", made.error());
  std::string ws = ensureWorkspacePath("");
  std::string now = nowText();
  return s.update([&](SetupState& state) {
    state.completed = true;
    state.completedAt = now;
    state.workspacePath = ws;
  });
}

Status SetupService::resetSetup() { return platform::removeFile(store().path()); }

// The resolved path is returned but not written back to the setup file.
std::string SetupService::getSetupWorkspace() {
  return ensureWorkspacePath(store().load().workspacePath);
}

Status SetupService::saveWorkspace(const std::string& path) {
  std::string ws = ensureWorkspacePath(path);
  SetupStore s = store();
  if (auto made = s.ensureFolder(); !made) return made;
  return s.update([&](SetupState& state) { state.workspacePath = ws; });
}

Status SetupService::savePreference(const std::string& key, const std::string& value) {
  SetupStore s = store();
  if (auto made = s.ensureFolder(); !made) return made;
  return s.update([&](SetupState& state) { state.preferences[key] = value; });
}

// A key stored with empty text and a missing key look the same to the caller.
std::string SetupService::getPreference(const std::string& key) const {
  SetupState state = store().load();
  auto it = state.preferences.find(key);
  return it == state.preferences.end() ? std::string() : it->second;
}

}  // namespace quillet::setup
