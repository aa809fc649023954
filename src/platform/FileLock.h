// An advisory lock on a file (flock), held while the object lives and released when it goes or
// when the process ends, however it ends. Two holders in one process conflict as well, since
// each lock opens the file anew.
#pragma once

#include <optional>
#include <string>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

class FileLock {
 public:
  // Takes the lock without waiting; nullopt when someone else holds it. The file is created
  // (0600) when missing and left in place afterwards. Error: "open <path>: <reason>".
  static Result<std::optional<FileLock>> tryLock(const std::string& path);

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quillet::platform
