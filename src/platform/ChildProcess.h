// A started child process: signals, waiting for its exit, and reaping.
//
// Thread rules: kill() and wait() may be called from different threads at the same time. The
// pid is never signalled once it has been reaped (a reaped pid can belong to someone else by
// then), which is why waiting first blocks without reaping and reaps under the lock.
// The destructor kills a child that is still running and reaps it, so no child outlives its
// owner and none is left a zombie.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>

namespace quillet::platform {

// How a child ended, as reported by the system.
struct ExitStatus {
  int code = -1;    // exit code when it exited normally, else -1
  int signal = 0;   // the signal that ended it, else 0

  bool exitedNormally() const { return signal == 0 && code >= 0; }
  // Exited by itself with status 0.
  bool succeeded() const { return exitedNormally() && code == 0; }
  // "exit status 3", "signal: killed".
  std::string describe() const;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }

  // Sends `sig` unless the child has already been reaped. Returns whether it was sent.
  bool kill(int sig);
  // The same to the child's whole process group (a child that leads its own session or group,
  // with whatever it started in it).
  bool killGroup(int sig);

  // Blocks until the child has exited, reaps it, and returns how it ended. Later calls return
  // the same status at once.
  ExitStatus wait();

  // Blocks until the child has exited without reaping it, so its pid, and the process group it
  // leads, cannot be taken by another process until wait() or tryWait() reaps it.
  void waitExited();

  // The status when the child has already exited (reaping it), else nothing. Never blocks.
  std::optional<ExitStatus> tryWait();

  // Whether the child has exited, leaving it unreaped. Never blocks.
  bool hasExited();

 private:
  void killAndReap();

  pid_t pid_ = -1;
  std::mutex mu_;
  std::optional<ExitStatus> status_;
};

}  // namespace quillet::platform
