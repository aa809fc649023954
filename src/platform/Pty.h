// A child process on a new pseudo-terminal.
//
// The child leads a new session with the terminal side as its controlling terminal and as its
// standard input, output and error. Our side (the master) is close-on-exec, so no other child
// ever inherits it, and the terminal side is open only in the child.
//
// Thread rules: one thread reads (read()), any threads write and resize at the same time.
// interrupt() may come from any thread: it wakes a blocked read() or write() and makes every
// later one fail, which is how a reader is stopped before the descriptor is closed (closing a
// descriptor under a blocked read is a race, not a wake-up). The master is closed only by the
// destructor, which also kills and reaps a child still running.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/Result.h"
#include "platform/ChildProcess.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

struct PtySize {
  uint16_t rows = 0;
  uint16_t cols = 0;
};

class Pty {
 public:
  // Starts `spec` on a new PTY. `size` 0x0 leaves the window size unset.
  static Result<std::unique_ptr<Pty>> start(const SpawnSpec& spec, PtySize size = {});

  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Up to `len` bytes of output: waits for some, then takes what is already there. 0 means the end: every holder of the terminal side has gone
  // (Linux reports that as EIO), or interrupt() was called. Reading thread only.
  Result<size_t> read(char* buf, size_t len);

  // Writes all of `data` unless interrupted; the error says why not.
  Status write(std::string_view data);

  Status resize(PtySize size);
  PtySize size() const;

  // Whether the terminal currently echoes input (off while a program reads a password).
  bool echoing() const;

  // The process group that has the terminal (the one keys go to), or -1 when it cannot be told.
  pid_t foregroundGroup() const;

  // Stops intake for good: wakes blocked reads and writes, later ones fail.
  void interrupt();
  bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }

  ChildProcess& child() { return child_; }
  int masterFd() const { return master_.get(); }

 private:
  Pty(UniqueFd master, UniqueFd wake, ChildProcess child);
  // Waits until the master is ready for `events` or we are interrupted (false).
  bool waitFor(short events);

  UniqueFd master_;
  UniqueFd wake_;  // eventfd: readable once interrupt() was called
  ChildProcess child_;
  std::atomic<bool> interrupted_{false};
};

}  // namespace quillet::platform
