#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<AppendFile> AppendFile::open(const std::string& path, bool truncate, mode_t mode) {
  // O_NONBLOCK keeps a planted FIFO from blocking the open; it means nothing for a regular file.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  UniqueFd fd(::open(path.c_str(), flags, mode));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail("stat " + path + ": " + errnoText(errno));
  if (!S_ISREG(st.st_mode)) return fail("open " + path + ": not a regular file");
  // Only now, once it is known to be our regular file, is an existing file emptied.
  if (truncate && ::ftruncate(fd.get(), 0) != 0) return fail("truncate " + path + ": " + errnoText(errno));
  if ((st.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0) {
    return fail("chmod " + path + ": " + errnoText(errno));
  }
  return AppendFile(std::move(fd), path);
}

Status AppendFile::append(std::string_view bytes) { return writeAll(fd_.get(), bytes, path_); }

}  // namespace quillet::platform
