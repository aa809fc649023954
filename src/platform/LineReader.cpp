/*
 * Waits in poll() on the stream and on a private pipe, so that a byte from wake() can end run()
 * while the stream is silent.
 */
#include "platform/LineReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/LineSplitter.h"

namespace quillet::platform {

LineReader::LineReader(int fd, size_t maxLine) : fd_(fd), maxLine_(maxLine) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_.reset(fds[0]);
    wakeWrite_.reset(fds[1]);
  }
}

void LineReader::wake() {
  if (!wakeWrite_) return;
  char b = 1;
  (void)!::write(wakeWrite_.get(), &b, 1);
}

void LineReader::run(const std::function<void(std::string_view)>& onLine,
                     const std::function<void()>& onTooLong) {
  LineSplitter lines(maxLine_);
  char buf[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    int ready = ::poll(fds, wakeRead_ ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Tested before the stream is read, so a wake wins over waiting data. The byte is never taken
    // out, so a later run() on this object stops at once too.
    if (wakeRead_ && (fds[1].revents & POLLIN)) break;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    lines.feed(std::string_view(buf, static_cast<size_t>(n)), onLine, onTooLong);
  }
  lines.finish(onLine);
}

}  // namespace quillet::platform
