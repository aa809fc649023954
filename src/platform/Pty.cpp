#include "platform/Pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace quillet::platform {

Pty::Pty(UniqueFd master, UniqueFd wake, ChildProcess child)
    : master_(std::move(master)), wake_(std::move(wake)), child_(std::move(child)) {}

Pty::~Pty() {
  interrupt();
  // Order matters: the child goes first (killed and reaped by its own destructor when still
  // running) so nothing can be left writing into a terminal whose master is gone.
  child_.kill(SIGKILL);
  child_.wait();
}

Result<std::unique_ptr<Pty>> Pty::start(const SpawnSpec& spec, PtySize size) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) return fail("open /dev/ptmx: " + errnoText(errno));
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return fail("unlockpt: " + errnoText(errno));
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) return fail("ptsname: " + errnoText(errno));
  UniqueFd terminal(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal) return fail(std::string("open ") + name + ": " + errnoText(errno));
  if (size.rows != 0 || size.cols != 0) {
    struct winsize ws {};
    ws.ws_row = size.rows;
    ws.ws_col = size.cols;
    ::ioctl(master.get(), TIOCSWINSZ, &ws);
  }
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return fail("eventfd: " + errnoText(errno));

  // A bounded shell may reopen its own terminal by name (`> /dev/stderr`, `tty`-aware
  // programs): the boundary gains this terminal, and only this one.
  const SpawnSpec* toStart = &spec;
  SpawnSpec bounded;
  if (spec.boundary) {
    auto withTerminal = spec.boundary->withAlso(name);
    if (!withTerminal) return fail("boundary " + (spec.argv.empty() ? std::string() : spec.argv[0]), withTerminal.error());
    bounded = spec;
    bounded.boundary = std::make_shared<const LandlockRuleset>(std::move(*withTerminal));
    toStart = &bounded;
  }

  ChildStdio stdio;
  stdio.in = stdio.out = stdio.err = terminal.get();
  stdio.newSession = true;
  stdio.controllingTty = terminal.get();
  auto child = spawnProcess(*toStart, stdio);
  if (!child) return std::unexpected(child.error());
  // Our copy of the terminal side closes here, so reads fail once the child's side has gone.
  terminal.reset();

  // Non-blocking so that poll() with the wake-up descriptor decides when we sleep.
  int flags = ::fcntl(master.get(), F_GETFL);
  ::fcntl(master.get(), F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<Pty>(new Pty(std::move(master), std::move(wake), std::move(*child)));
}

bool Pty::waitFor(short events) {
  struct pollfd fds[2] = {{master_.get(), events, 0}, {wake_.get(), POLLIN, 0}};
  while (!interrupted()) {
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents) return false;
    if (fds[0].revents) return true;
  }
  return false;
}

Result<size_t> Pty::read(char* buf, size_t len) {
  size_t got = 0;
  for (;;) {
    if (got == 0 && !waitFor(POLLIN)) return size_t{0};
    ssize_t n = ::read(master_.get(), buf + got, len - got);
    if (n > 0) {
      // One read returns at most the line discipline's few KB; what a flooding child has
      // already written is taken now too, so it travels on as one piece.
      got += static_cast<size_t>(n);
      if (got == len) return got;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end or an error after some output: hand over the output, the next read reports it.
    if (got > 0) return got;
    if (n == 0 || errno == EIO) return size_t{0};
    if (errno == EAGAIN) continue;
    return fail("read /dev/ptmx: " + errnoText(errno));
  }
}

Status Pty::write(std::string_view data) {
  while (!data.empty()) {
    if (interrupted()) return fail("write /dev/ptmx: file already closed");
    ssize_t n = ::write(master_.get(), data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (!waitFor(POLLOUT)) return fail("write /dev/ptmx: file already closed");
      continue;
    }
    return fail("write /dev/ptmx: " + errnoText(errno));
  }
  return ok();
}

Status Pty::resize(PtySize size) {
  if (interrupted()) return fail("ioctl /dev/ptmx: file already closed");
  struct winsize ws {};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  if (::ioctl(master_.get(), TIOCSWINSZ, &ws) != 0) return fail("ioctl /dev/ptmx: " + errnoText(errno));
  return ok();
}

PtySize Pty::size() const {
  struct winsize ws {};
  if (::ioctl(master_.get(), TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_row, ws.ws_col};
}

bool Pty::echoing() const {
  // On Linux the master reports the terminal side's modes.
  struct termios t {};
  if (::tcgetattr(master_.get(), &t) != 0) return true;
  return (t.c_lflag & ECHO) != 0;
}

pid_t Pty::foregroundGroup() const {
  // On Linux the master answers for the terminal side.
  return ::tcgetpgrp(master_.get());
}

void Pty::interrupt() {
  if (interrupted_.exchange(true, std::memory_order_acq_rel)) return;
  uint64_t one = 1;
  ssize_t ignored = ::write(wake_.get(), &one, sizeof one);
  (void)ignored;
}

}  // namespace quillet::platform
