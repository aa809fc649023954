#include "platform/PipedChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Streams.h"

namespace quillet::platform {

PipedChild::PipedChild(PipedChild&& other) noexcept
    : inputClosed_(other.inputClosed_.load()), in_(std::move(other.in_)), out_(std::move(other.out_)),
      err_(std::move(other.err_)), child_(std::move(other.child_)) {}

PipedChild::~PipedChild() {
  if (child_.valid()) stop(std::chrono::milliseconds(0));
}

std::expected<PipedChild, PipedChild::StartError> PipedChild::start(const SpawnSpec& spec, Errors errors) {
  auto failed = [](const char* step, Error cause) { return std::unexpected(StartError{step, std::move(cause)}); };
  // A socket rather than a pipe for its input: a child that stopped reading makes a write fail
  // with EPIPE instead of raising SIGPIPE here, and shutting it down ends a blocked write.
  auto in = makeSocketPair();
  if (!in) return failed("stdin", in.error());
  ::shutdown(in->first.get(), SHUT_RD);
  auto out = makePipe();
  if (!out) return failed("stdout", out.error());
  std::pair<UniqueFd, UniqueFd> err;
  if (errors == Errors::Piped) {
    auto pipe = makePipe();
    if (!pipe) return failed("stderr", pipe.error());
    err = std::move(*pipe);
  } else {
    err.second.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!err.second) return failed("stderr", Error{"open /dev/null: " + errnoText(errno)});
  }

  ChildStdio stdio;
  stdio.in = in->second.get();
  stdio.out = out->second.get();
  stdio.err = err.second.get();
  stdio.newSession = true;
  auto child = spawnProcess(spec, stdio);
  if (!child) return failed("start", child.error());
  PipedChild c;
  c.in_ = std::move(in->first);
  c.out_ = std::move(out->first);
  c.err_ = std::move(err.first);
  c.child_ = std::move(*child);
  return c;
}

Status PipedChild::write(std::string_view bytes) {
  std::lock_guard lock(inMu_);
  if (inputClosed_ || !in_) return fail("input closed");
  if (auto sent = sendAll(in_.get(), bytes); !sent) return fail("write", sent.error());
  return ok();
}

void PipedChild::closeInput() {
  // Shut down, not closed: the descriptor stays valid for a write under way in another thread,
  // which then fails at once instead of blocking on a child that no longer reads.
  inputClosed_ = true;
  if (in_) shutdownWrite(in_.get());
}

void PipedChild::waitExited() { child_.waitExited(); }

bool PipedChild::hasExited() { return child_.hasExited(); }

void PipedChild::killGroup(int sig) { child_.killGroup(sig); }

ExitStatus PipedChild::wait() { return child_.wait(); }

ExitStatus PipedChild::stop(std::chrono::milliseconds grace) {
  closeInput();
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!child_.hasExited() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Also after a clean exit: what it started may still run in its group.
  child_.killGroup(SIGKILL);
  child_.kill(SIGKILL);
  return child_.wait();
}

}  // namespace quillet::platform
