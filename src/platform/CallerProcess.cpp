#include "platform/CallerProcess.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/FileSystem.h"

namespace quillet::platform {

namespace {

// One read that does not cross a page: process_vm_readv stops at the first unmapped page, so a
// string ending just before one is still read whole.
constexpr std::size_t kPage = 4096;

ssize_t readChunk(pid_t pid, int memFd, std::uint64_t address, char* out, std::size_t len) {
  iovec local{out, len};
  iovec remote{reinterpret_cast<void*>(address), len};
  ssize_t got = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
  if (got >= 0 || memFd < 0) return got;
  // Some kernels refuse the call (ENOSYS in old containers); /proc/<pid>/mem does the same job.
  return ::pread(memFd, out, len, static_cast<off_t>(address));
}

Result<std::string> readLink(const std::string& path) {
  char buf[PATH_MAX + 1];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  if (n < 0) return fail(errnoText(errno));
  if (static_cast<std::size_t>(n) >= sizeof buf) return fail("path too long");
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

Result<std::string> readCallerString(pid_t pid, std::uint64_t address, std::size_t limit) {
  if (address == 0) return fail("cannot read the caller's memory: " + errnoText(EFAULT));
  UniqueFd mem;
  std::string out;
  char chunk[kPage];
  while (out.size() <= limit) {
    std::size_t len = kPage - (address % kPage);
    ssize_t got = readChunk(pid, mem.get(), address, chunk, len);
    // Only a refused call is tried again through /proc: an unmapped address stays unreadable.
    if (got < 0 && !mem && (errno == ENOSYS || errno == EPERM)) {
      mem.reset(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
      if (mem) got = readChunk(pid, mem.get(), address, chunk, len);
    }
    if (got <= 0) return fail("cannot read the caller's memory: " + errnoText(got < 0 ? errno : EFAULT));
    const auto n = static_cast<std::size_t>(got);
    if (const void* nul = std::memchr(chunk, 0, n)) {
      out.append(chunk, static_cast<const char*>(nul) - chunk);
      if (out.size() > limit) break;
      return out;
    }
    out.append(chunk, n);
    address += n;
  }
  return fail("path too long");
}

Result<std::string> callerFolder(pid_t pid, int dirfd) {
  const std::string link = "/proc/" + std::to_string(pid) + (dirfd == AT_FDCWD ? "/cwd" : "/fd/" + std::to_string(dirfd));
  auto target = readLink(link);
  if (!target) return fail("cannot resolve the caller's folder: " + target.error().message);
  if (target->ends_with(" (deleted)")) return fail("the caller's folder was removed");
  if (!target->starts_with('/')) return fail("cannot resolve the caller's folder: not a folder");
  return *target;
}

Result<std::string> resolveCallerPath(pid_t pid, int dirfd, std::uint64_t address, bool followLast) {
  auto raw = readCallerString(pid, address, PATH_MAX - 1);
  if (!raw) return raw;
  if (raw->empty()) return std::string();
  std::string full = *raw;
  if (!full.starts_with('/')) {
    auto base = callerFolder(pid, dirfd);
    if (!base) return base;
    full = (*base == "/" ? "" : *base) + "/" + full;
  }
  while (full.size() > 1 && full.ends_with('/')) full.pop_back();
  char resolved[PATH_MAX];
  if (followLast && ::realpath(full.c_str(), resolved)) return std::string(resolved);
  size_t slash = full.rfind('/');
  std::string parent = slash == 0 ? "/" : full.substr(0, slash);
  std::string leaf = full.substr(slash + 1);
  // A folder we cannot resolve keeps its spelling: the call fails by itself when it is absent.
  if (::realpath(parent.c_str(), resolved)) parent = resolved;
  if (leaf == "." || leaf == "..") return parent + "/" + leaf;
  return (parent == "/" ? "" : parent) + "/" + leaf;
}

Result<CallerFile> openCallerFile(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  auto target = readLink(link);
  if (!target) return fail("cannot resolve the caller's file: " + target.error().message);
  UniqueFd own(::open(link.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!own) return fail("cannot resolve the caller's file: " + errnoText(errno));
  return CallerFile{std::move(*target), std::move(own)};
}

}  // namespace quillet::platform
