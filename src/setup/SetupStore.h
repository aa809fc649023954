// Reads and rewrites the setup file. Every change is one load-change-store: read the whole
// file, decode it (an empty record on any failure), change only what the caller names, encode
// the whole record and replace the file.
//
// Concurrency: one lock for the whole process serialises every load-change-store, whichever
// SetupStore object runs it, so two preferences saved at the same moment both persist. Anything
// else that rewrites the setup file must go through update() for the same reason.
// Crash safety: the new content goes to a temporary file in the same folder that is renamed over
// the old one, so a crash or a full disk leaves the previous file, never a truncated one (which
// would read as an empty record and silently reset the user's onboarding). Readers therefore
// need no lock.
//
// Thread rule: any thread, several at once.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "core/Result.h"
#include "setup/SetupState.h"

namespace quillet::setup {

class SetupStore {
 public:
  // `path` is the setup file, normally setupConfigPath(home).
  explicit SetupStore(std::string path);

  // <home>/.config/quillet/setup.json; relative when `home` is empty.
  static std::string setupConfigPath(const std::string& home);

  const std::string& path() const { return path_; }

  // The stored record; an empty record when the file is missing, unreadable or malformed.
  SetupState load() const;

  // Creates the file's folder and its parents (0755). Error: the file system's, unchanged.
  Status ensureFolder() const;

  // Load, apply `change`, write the whole record back (mode 0644) under the process-wide lock.
  // The folder is not created here. Error: the write's, unchanged.
  Status update(const std::function<void(SetupState&)>& change) const;

 private:
  static std::mutex& fileLock();

  std::string path_;
};

}  // namespace quillet::setup
