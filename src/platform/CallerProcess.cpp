#include "platform/CallerProcess.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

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

namespace {

// The canonical path of `path` (every link resolved, the last one too), by one lookup in the
// kernel: an O_PATH descriptor and the name the kernel keeps for it. realpath() would ask once
// per element, each time from the root, and this runs for every trapped call.
std::optional<std::string> canonical(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!fd) return std::nullopt;
  auto name = readLink("/proc/self/fd/" + std::to_string(fd.get()));
  if (!name || !name->starts_with('/')) return std::nullopt;
  return *name;
}

std::string joined(const std::string& folder, std::string_view leaf) {
  return (folder == "/" ? "" : folder) + "/" + std::string(leaf);
}

}  // namespace

Result<std::string> resolveCallerPath(pid_t pid, int dirfd, std::uint64_t address, bool followLast) {
  auto raw = readCallerString(pid, address, PATH_MAX - 1);
  if (!raw) return raw;
  if (raw->empty()) return std::string();
  std::string spelled = *raw;
  while (spelled.size() > 1 && spelled.ends_with('/')) spelled.pop_back();
  const bool absolute = spelled.starts_with('/');
  // A relative path is looked up from the caller's own folder, through its link in /proc.
  const std::string from = absolute ? std::string()
                                    : "/proc/" + std::to_string(pid) +
                                          (dirfd == AT_FDCWD ? "/cwd" : "/fd/" + std::to_string(dirfd));
  auto removed = [](const std::string& p) { return p.ends_with(" (deleted)"); };
  if (followLast) {
    if (auto whole = canonical(absolute ? spelled : from + "/" + spelled)) {
      if (removed(*whole)) return fail("the caller's folder was removed");
      return *whole;
    }
  }
  const size_t slash = spelled.rfind('/');
  const std::string leaf = slash == std::string::npos ? spelled : spelled.substr(slash + 1);
  // A bare name (what `rm -r` passes with the folder's descriptor) lies in the caller's folder
  // itself, whose link already names it canonically.
  if (slash == std::string::npos) {
    auto folder = callerFolder(pid, dirfd);
    if (!folder) return folder;
    return joined(*folder, leaf);
  }
  const std::string parentLookup =
      slash == 0 ? "/" : (absolute ? spelled.substr(0, slash) : from + "/" + spelled.substr(0, slash));
  std::string parent;
  if (auto found = canonical(parentLookup)) {
    if (removed(*found)) return fail("the caller's folder was removed");
    parent = *found;
  } else if (absolute) {
    // A folder we cannot resolve keeps its spelling: the call fails by itself when it is absent.
    parent = slash == 0 ? "/" : spelled.substr(0, slash);
  } else {
    auto base = callerFolder(pid, dirfd);
    if (!base) return base;
    parent = joined(*base, std::string_view(spelled).substr(0, slash));
  }
  return joined(parent, leaf);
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
