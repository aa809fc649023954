/*
 * Wraps POSIX calls so that failures come back as error text naming the step and the path.
 * Whole-file reads go through readAll, and atomic writes pass through writeAll on a temporary file
 * before the rename. The folder helpers build on each other in the same way: makePrivateDirectory
 * first runs makeDirectories, then checks what it finds at the path. The functions share no state
 * beyond errno, which is read right after the call that failed.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/UniqueFd.h"

namespace quillet::platform {

std::string errnoText(int err) { return std::strerror(err); }

bool pathExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isExecutableFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

Result<std::string> readFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  return readAll(fd.get(), path);
}

Result<std::string> readAll(int fd, const std::string& path) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("read " + path + ": " + errnoText(errno));
    }
    // Zero means end of file, so an empty file gives an empty string and not an error.
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

Status writeAll(int fd, std::string_view bytes, const std::string& path) {
  size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes; with 100 to send and 60 taken, the next round
    // starts at offset 60 with 40 left.
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write " + path + ": " + errnoText(errno));
    }
    written += static_cast<size_t>(n);
  }
  return ok();
}

Status writeFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  std::filesystem::path target(path);
  // For "/etc/app.conf" this gives "/etc/.app.conf.tmp-XXXXXX"; mkostemp then overwrites the X's
  // in place, so `tmpl` holds the real name afterwards. Sharing the folder keeps the rename within
  // one file system.
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
  if (!fd) return fail("create " + tmpl + ": " + errnoText(errno));
  bool renamed = false;
  // Holds references, so its destructor sees the final value of `renamed` and unlinks the
  // temporary file on every early return.
  struct Cleanup {
    const std::string& name;
    const bool& done;
    ~Cleanup() {
      if (!done) ::unlink(name.c_str());
    }
  } cleanup{tmpl, renamed};
  if (auto status = writeAll(fd.get(), bytes, path); !status) return status;
  // mkostemp creates the file as 0600, and fchmod ignores the umask, so the file has exactly
  // `mode` before it appears under its final name.
  if (::fchmod(fd.get(), mode) != 0) return fail("chmod " + path + ": " + errnoText(errno));
  if (::fsync(fd.get()) != 0) return fail("sync " + path + ": " + errnoText(errno));
  // release() gives up ownership first, so the descriptor is not closed a second time on the way
  // out.
  if (::close(fd.release()) != 0) return fail("close " + path + ": " + errnoText(errno));
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail("rename " + path + ": " + errnoText(errno));
  renamed = true;
  return ok();
}

Status makeDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return fail("mkdir : " + errnoText(ENOENT));
  // Walk down from the root so every missing parent gets `mode` too.
  for (size_t pos = 1;; ++pos) {
    // Starting at 1 skips a leading slash, which would give an empty prefix. "/a/b" yields "/a",
    // then find returns npos and substr takes the whole path.
    pos = path.find('/', pos);
    std::string prefix = path.substr(0, pos);
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
      return fail("mkdir " + prefix + ": " + errnoText(errno));
    }
    if (pos == std::string::npos) break;
  }
  // EEXIST is also what mkdir reports for a plain file at `path`, so the result has to be checked.
  if (!isDirectory(path)) return fail("mkdir " + path + ": " + errnoText(ENOTDIR));
  return ok();
}

Status makePrivateDirectory(const std::string& path) {
  if (auto status = makeDirectories(path, 0700); !status) return status;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return fail(path + ": not a private folder");
  }
  // The mask includes the setuid, setgid and sticky bits, so 0755 and 02700 both lead to the
  // chmod.
  if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0) {
    return fail("chmod " + path + ": " + errnoText(errno));
  }
  return ok();
}

}  // namespace quillet::platform
