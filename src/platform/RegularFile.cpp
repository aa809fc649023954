#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {

// The file open for reading when it is a plain file; its size in `size`.
Result<UniqueFd> openRegularFile(const std::string& path, std::size_t& size) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fail("open " + path + ": " + errnoText(errno));
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail("open " + path + ": " + errnoText(errno));
  if (!S_ISREG(st.st_mode)) return fail(path + ": not a regular file");
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

}  // namespace

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
  std::size_t size = 0;
  auto fd = openRegularFile(path, size);
  if (!fd) return std::unexpected(fd.error());
  if (size > maxBytes) return fail(path + ": too large");
  return readAll(fd->get(), path);
}

bool regularFileHolds(const std::string& path, std::string_view bytes) {
  std::size_t size = 0;
  auto fd = openRegularFile(path, size);
  if (!fd || size != bytes.size()) return false;
  // Compared a piece at a time: a large file costs no memory of its own.
  char piece[65536];
  std::size_t at = 0;
  for (;;) {
    ssize_t n = ::read(fd->get(), piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == bytes.size();
    const auto got = static_cast<std::size_t>(n);
    if (got > bytes.size() - at || std::memcmp(piece, bytes.data() + at, got) != 0) return false;
    at += got;
  }
}

}  // namespace quillet::platform
