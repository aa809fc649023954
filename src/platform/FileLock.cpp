/*
 * Takes an exclusive flock without blocking and hands the open descriptor to the returned
 * FileLock, whose lifetime is the lock's.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<std::optional<FileLock>> FileLock::tryLock(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A lock held elsewhere is a successful result with an empty optional, distinct from an error.
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    return fail("lock " + path + ": " + errnoText(errno));
  }
  return std::optional<FileLock>(FileLock(std::move(fd)));
}

}  // namespace quillet::platform
