/*
 * Ties the setup record to its file: load() turns any read or decode failure into a default
 * record, and update() wraps load, change and atomic write in one lock.
 */
#include "setup/SetupStore.h"

#include <filesystem>

#include "platform/FileSystem.h"

namespace quillet::setup {

namespace {
constexpr mode_t kSetupFileMode = 0644;
constexpr mode_t kSetupFolderMode = 0755;
}  // namespace

SetupStore::SetupStore(std::string path) : path_(std::move(path)) {}

std::string SetupStore::setupConfigPath(const std::string& home) {
  return (std::filesystem::path(home) / ".config" / "quillet" / "setup.json").string();
}

// Static, so stores built separately for the same file still share one mutex.
std::mutex& SetupStore::fileLock() {
  static std::mutex mu;
  return mu;
}

SetupState SetupStore::load() const {
  auto text = platform::readFile(path_);
  if (!text) return {};
  auto state = decodeSetupState(*text);
  if (!state) return {};
  return std::move(*state);
}

Status SetupStore::ensureFolder() const {
  std::string folder = std::filesystem::path(path_).parent_path().string();
  if (folder.empty()) return ok();
  return platform::makeDirectories(folder, kSetupFolderMode);
}

// `change` runs with the lock held and must not call update() on any store: the mutex is not
// recursive.
Status SetupStore::update(const std::function<void(SetupState&)>& change) const {
  std::lock_guard lock(fileLock());
  SetupState state = load();
  change(state);
  return platform::writeFileAtomic(path_, encodeSetupState(state), kSetupFileMode);
}

}  // namespace quillet::setup
