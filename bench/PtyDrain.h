// How fast this machine drains a pseudo-terminal: a child writes `bytes` in 8 KB pieces to a
// raw PTY and the parent reads it with 8 KB reads in a tight loop. The yardstick the event
// delivery rates are put beside.
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>

namespace quillet::bench {

// MB/s, or a negative value when no PTY could be opened.
inline double ptyDrainRate(size_t bytes, const std::string& piece) {
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) return -1;
  if (child == 0) {
    termios mode{};
    tcgetattr(STDOUT_FILENO, &mode);
    cfmakeraw(&mode);
    tcsetattr(STDOUT_FILENO, TCSANOW, &mode);
    for (size_t sent = 0; sent < bytes;) {
      ssize_t n = write(STDOUT_FILENO, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      sent += static_cast<size_t>(n);
    }
    _exit(0);
  }
  const auto start = std::chrono::steady_clock::now();
  char buffer[8192];
  size_t got = 0;
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      got += static_cast<size_t>(n);
      if (got >= bytes) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child is gone
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return static_cast<double>(got) / (1024.0 * 1024.0) / seconds;
}

}  // namespace quillet::bench
