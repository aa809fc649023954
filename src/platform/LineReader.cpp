#include "platform/LineReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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
  // The line buffer starts small and grows with the line, up to the bound.
  std::string line;
  line.reserve(std::min<size_t>(maxLine_, 64 * 1024));
  bool skipping = false;  // inside an over-long line, until its end
  char buf[64 * 1024];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
    int ready = ::poll(fds, wakeRead_ ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (wakeRead_ && (fds[1].revents & POLLIN)) break;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    std::string_view chunk(buf, static_cast<size_t>(n));
    while (!chunk.empty()) {
      size_t nl = chunk.find('\n');
      std::string_view part = chunk.substr(0, nl);
      if (!skipping) {
        if (line.size() + part.size() > maxLine_) {
          onTooLong();
          line.clear();
          skipping = true;
        } else {
          line.append(part);
        }
      }
      if (nl == std::string_view::npos) break;
      if (!skipping) onLine(line);
      line.clear();
      skipping = false;
      chunk.remove_prefix(nl + 1);
    }
  }
  if (!skipping && !line.empty()) onLine(line);
}

}  // namespace quillet::platform
