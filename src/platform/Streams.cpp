/*
 * Creates close-on-exec channels as owned descriptor pairs and pushes whole buffers through the
 * socket kind.
 */
#include "platform/Streams.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<std::pair<UniqueFd, UniqueFd>> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail("pipe: " + errnoText(errno));
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Result<std::pair<UniqueFd, UniqueFd>> makeSocketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return fail("socketpair: " + errnoText(errno));
  return std::pair{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Works on sockets only: send() on a pipe end from makePipe fails with ENOTSOCK. An empty view
// succeeds without a system call.
Status sendAll(int fd, std::string_view bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errnoText(errno));
    }
    // With 10 bytes and a first send of 4, the next starts at offset 4 with 6 left.
    sent += static_cast<size_t>(n);
  }
  return ok();
}

void shutdownWrite(int fd) { ::shutdown(fd, SHUT_WR); }

}  // namespace quillet::platform
