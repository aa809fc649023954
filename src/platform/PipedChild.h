// A long-running child spoken to over its standard streams: we write to its input and read its
// output and error as they come. The child leads a process group of its own, so stopping it
// also ends whatever it started (a launcher script and the program it runs, say).
//
// Thread rules: write() and closeInput() may be called from any thread (one lock); the output
// and error descriptors are read by whoever the owner chooses and stay open until this object
// goes away. stop() may be called more than once and from several threads.
#pragma once

#include <chrono>
#include <mutex>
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

  // Errors: "stdin: socketpair: <reason>", "stdout: pipe: <reason>", "stderr: pipe: <reason>",
  // "stderr: open /dev/null: <reason>", "start: <reason>".
  static Result<PipedChild> start(const SpawnSpec& spec, Errors errors = Errors::Piped);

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
  void closeInput();

  // Closes its input, gives it `grace` to end, then kills its whole process group, and reaps it.
  ExitStatus stop(std::chrono::milliseconds grace);

 private:
  PipedChild() = default;

  std::mutex inMu_;
  UniqueFd in_;
  UniqueFd out_;
  UniqueFd err_;
  ChildProcess child_;
};

}  // namespace quillet::platform
