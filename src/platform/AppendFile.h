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
  // Creates the file or opens an existing one; `truncate` empties it. Its permission bits
  // become exactly `mode`. Never opens through a symbolic link and only ever a regular file
  // (a planted link or FIFO is an error, not a redirection).
  static Result<AppendFile> open(const std::string& path, bool truncate, mode_t mode);

  Status append(std::string_view bytes);
  bool isOpen() const { return static_cast<bool>(fd_); }
  void close() { fd_.reset(); }

 private:
  AppendFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  UniqueFd fd_;
  std::string path_;
};

}  // namespace quillet::platform
