#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail("open " + path + ": " + errnoText(errno));
  if (!S_ISREG(st.st_mode)) return fail(path + ": not a regular file");
  if (static_cast<std::size_t>(st.st_size) > maxBytes) return fail(path + ": too large");
  return readAll(fd.get(), path);
}

}  // namespace quillet::platform
