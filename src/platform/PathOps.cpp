/*
 * Thin wrappers over POSIX calls that turn errno into an error text naming the step and the path.
 * Outcomes a caller is expected to handle, such as a path that is absent or already taken, come
 * back as plain values instead. The functions share no state.
 */
#include "platform/PathOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

Result<bool> checkExists(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return true;
  // ENOTDIR means a parent is not a folder: for "a/b" where "a" is a regular file, nothing can
  // exist there.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail("stat " + path + ": " + errnoText(errno));
}

Result<bool> createFileExclusive(const std::string& path, std::string_view bytes, mode_t mode) {
  // O_EXCL makes the check and the creation one step. It does not follow a link at the end of the
  // path, so a dangling link counts as taken here although checkExists() calls it absent.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) {
    if (errno == EEXIST) return false;
    return fail("open " + path + ": " + errnoText(errno));
  }
  if (auto status = writeAll(fd.get(), bytes, path); !status) {
    // Leave no half-written file behind: it would count as present forever after.
    ::unlink(path.c_str());
    return std::unexpected(status.error());
  }
  // The umask may have narrowed the mode given to open().
  if (::fchmod(fd.get(), mode) != 0) return fail("chmod " + path + ": " + errnoText(errno));
  return true;
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return fail("remove " + path + ": " + errnoText(errno));
  return ok();
}

Result<std::vector<DirectoryEntry>> readDirectory(const std::string& path) {
  struct Closer {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, Closer> dir(::opendir(path.c_str()));
  if (!dir) return fail("open " + path + ": " + errnoText(errno));
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // readdir() returns null both at the end and on failure; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (!e) {
      if (errno != 0) return fail("readdir " + path + ": " + errnoText(errno));
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = false;
    if (e->d_type != DT_UNKNOWN) {
      isDir = e->d_type == DT_DIR;
    } else {
      // Some file systems do not fill in the type; ask without following links.
      struct stat st{};
      // If this call fails, for instance because the entry has just vanished, the entry is still
      // listed, as not a directory.
      isDir = ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), isDir});
  }
  return entries;
}

Result<std::string> canonicalPath(const std::string& path) {
  // Given a null buffer, realpath() allocates the result, which must be released with free().
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return fail("realpath " + path + ": " + errnoText(errno));
  std::string out = resolved;
  std::free(resolved);
  return out;
}

}  // namespace quillet::platform
