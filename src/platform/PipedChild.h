// A long-running child spoken to over its standard streams: we write to its input and read its
// output and error as they come. The child leads a process group of its own, so stopping it
// also ends whatever it started (a launcher script and the program it runs, say).
//
// Ways it ends: stop() (input closed, a grace period, then its group killed and the child
// reaped); or its owner watching it: waitExited(), killGroup() for what it left behind, then
// wait(); the destructor stops a child still unreaped. The descriptors stay open until this
// object goes away.
//
// Thread rules: write() and closeInput() may be called from any thread, and closeInput() never
// waits, so it ends a write blocked in another thread. The output and error descriptors are
// read by whoever the owner chooses. stop(), waitExited(), killGroup() and wait() may be called
// from several threads; no group is signalled once the child has been reaped.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "platform/ChildProcess.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

class PipedChild {
 public:
  // Where the child's standard error goes: a pipe read through errFd(), or nowhere (errFd() is
  // then -1), for a child whose diagnostics nobody reads and which must never block on them.
  enum class Errors { Piped, Discarded };

  // What start() could not do: the step ("stdin", "stdout", "stderr": making that stream;
  // "start": starting the program) and why ("socketpair: <reason>", "pipe: <reason>", the
  // start error). Each owner words it its own way.
  struct StartError {
    std::string step;
    Error cause;
  };

  static std::expected<PipedChild, StartError> start(const SpawnSpec& spec, Errors errors = Errors::Piped);

  PipedChild(PipedChild&&) noexcept;
  PipedChild& operator=(PipedChild&&) = delete;
  PipedChild(const PipedChild&) = delete;
  ~PipedChild();

  pid_t pid() const { return child_.pid(); }
  int outFd() const { return out_.get(); }
  int errFd() const { return err_.get(); }

  // Every byte, or the error ("write: <reason>"; "input closed" after closeInput). A child that
  // has gone away gives an error, never a signal in this process.
  Status write(std::string_view bytes);
  // The child reads end of file; a write blocked in another thread returns an error.
  void closeInput();

  // Blocks until the child has exited, leaving it unreaped, so its group is still ours.
  void waitExited();
  bool hasExited();
  // Signals its whole process group unless the child has been reaped.
  void killGroup(int sig);
  // Blocks until the child has exited, reaps it, and says how it ended.
  ExitStatus wait();

  // Closes its input, gives it `grace` to end, then kills its whole process group, and reaps it.
  ExitStatus stop(std::chrono::milliseconds grace);

 private:
  PipedChild() = default;

  std::mutex inMu_;  // one write at a time
  std::atomic<bool> inputClosed_{false};
  UniqueFd in_;
  UniqueFd out_;
  UniqueFd err_;
  ChildProcess child_;
};

}  // namespace quillet::platform
