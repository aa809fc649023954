// A file opened for appending, closed when it goes out of scope. For diagnostics traces.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/Result.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

class AppendFile {
 public:
  // Creates the file (with `mode` before the process's file-creation mask) or opens it;
  // `truncate` empties an existing one. Without `followLink` a link at `path` is refused, so a
  // link planted under a predictable name cannot redirect the writes.
  static Result<AppendFile> open(const std::string& path, bool truncate, mode_t mode,
                                 bool followLink = true);

  Status append(std::string_view bytes);
  bool isOpen() const { return static_cast<bool>(fd_); }
  void close() { fd_.reset(); }

 private:
  explicit AppendFile(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quillet::platform
