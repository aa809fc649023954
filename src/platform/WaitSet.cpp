/*
 * Blocks one thread in poll over a list of descriptors, and lets other threads end that wait
 * through an eventfd placed in the same list.
 */
#include "platform/WaitSet.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/FileSystem.h"

namespace quillet::platform {

Result<Wakeup> Wakeup::make() {
  Wakeup w;
  // Non-blocking, so ringing a full counter or draining an empty one returns at once.
  w.fd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!w.fd_) return fail("eventfd: " + errnoText(errno));
  return w;
}

void Wakeup::ring() const {
  std::uint64_t one = 1;
  ssize_t ignored = ::write(fd_.get(), &one, sizeof one);
  (void)ignored;  // a full counter is still readable
}

// One read resets the whole counter, so several rings before it count as one.
void Wakeup::drain() const {
  std::uint64_t value = 0;
  ssize_t ignored = ::read(fd_.get(), &value, sizeof value);
  (void)ignored;
}

Status waitAny(std::vector<WaitItem>& items) {
  std::vector<pollfd> fds(items.size());
  for (size_t i = 0; i < items.size(); ++i) fds[i] = {items[i].fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(fds.data(), fds.size(), -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return fail("poll: " + errnoText(errno));
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].readable = (fds[i].revents & POLLIN) != 0;
    items[i].hungUp = (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return ok();
}

}  // namespace quillet::platform
