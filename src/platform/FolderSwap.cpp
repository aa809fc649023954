/*
 * Supplies the steps for replacing a folder: exchange or rename it, remove the old tree, and check
 * beforehand that the user may do so. Each function is a stateless wrapper over system calls, and
 * their order is left to the caller.
 */
#include "platform/FolderSwap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileSystem.h"

namespace quillet::platform {

// Separates "cannot exchange here" (false) from a real failure such as a missing path (error), so
// a caller falls back only in the first case.
Result<bool> exchangePaths(const std::string& a, const std::string& b) {
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  // Older kernels and some file systems (network mounts, overlays) do not support it.
  if (errno == ENOSYS || errno == EINVAL || errno == ENOTSUP) return false;
  return fail("exchange " + a + " " + b + ": " + errnoText(errno));
}

Status renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return fail("rename " + from + " " + to + ": " + errnoText(errno));
  return ok();
}

Status removeTree(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports failures through `ec` instead of throwing; a missing path sets
  // no error.
  std::filesystem::remove_all(path, ec);
  if (ec) return fail("remove " + path + ": " + ec.message());
  return ok();
}

bool isWritableFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool isOwnedByUser(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

}  // namespace quillet::platform
