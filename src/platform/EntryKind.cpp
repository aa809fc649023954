/*
 * Inspects, removes and creates single directory entries, judging each by the entry itself and
 * turning expected errno values into ordinary results.
 */
#include "platform/EntryKind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<EntryInfo> entryInfo(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    // ENOTDIR means a parent in the path is not a folder, so nothing can exist there.
    if (errno == ENOENT || errno == ENOTDIR) return EntryInfo{};
    return fail("stat " + path + ": " + errnoText(errno));
  }
  EntryInfo info;
  info.permissions = st.st_mode & 07777;
  if (S_ISLNK(st.st_mode)) {
    info.kind = EntryKind::Link;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = EntryKind::Directory;
  } else if (S_ISREG(st.st_mode)) {
    info.kind = EntryKind::File;
  } else {
    info.kind = EntryKind::Other;
  }
  return info;
}

Status removeEntry(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("remove " + path + ": " + errnoText(errno));
  return ok();
}

Result<bool> removeDirectoryIfEmpty(const std::string& path) {
  if (::rmdir(path.c_str()) == 0 || errno == ENOENT) return true;
  // Systems may report a non-empty folder with either code.
  if (errno == ENOTEMPTY || errno == EEXIST) return false;
  return fail("remove " + path + ": " + errnoText(errno));
}

Status makeDirectory(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return ok();
  // Saved because the lstat below can overwrite errno, and the message must give mkdir's reason.
  const int err = errno;
  if (err == EEXIST) {
    struct stat st{};
    // lstat does not follow links, so a link to a folder still fails with EEXIST.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ok();
  }
  return fail("mkdir " + path + ": " + errnoText(err));
}

}  // namespace quillet::platform
