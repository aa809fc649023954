#include "platform/InstallFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

Status writeFileInPlace(const std::string& path, std::string_view bytes, mode_t createMode) {
  // The mode only applies when O_CREAT creates the file; an existing one keeps its bits.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, createMode));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  if (auto status = writeAll(fd.get(), bytes, path); !status) return status;
  if (::close(fd.release()) != 0) return fail("write " + path + ": " + errnoText(errno));
  return ok();
}

bool entryExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> currentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    if (errno != ERANGE) return fail("getwd: " + errnoText(errno));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace quillet::platform
