#include "platform/AppendFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<AppendFile> AppendFile::open(const std::string& path, bool truncate, mode_t mode,
                                    bool followLink) {
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0) |
              (followLink ? 0 : O_NOFOLLOW | O_NONBLOCK);
  UniqueFd fd(::open(path.c_str(), flags, mode));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  return AppendFile(std::move(fd));
}

Status AppendFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write: " + errnoText(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

}  // namespace quillet::platform
