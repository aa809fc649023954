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
    : in_(std::move(other.in_)), out_(std::move(other.out_)), err_(std::move(other.err_)),
      child_(std::move(other.child_)) {}

PipedChild::~PipedChild() {
  if (child_.valid()) stop(std::chrono::milliseconds(0));
}

Result<PipedChild> PipedChild::start(const SpawnSpec& spec, Errors errors) {
  // A socket rather than a pipe for its input: a child that stopped reading makes a write fail
  // with EPIPE instead of raising SIGPIPE here.
  auto in = makeSocketPair();
  if (!in) return fail("stdin", in.error());
  ::shutdown(in->first.get(), SHUT_RD);
  auto out = makePipe();
  if (!out) return fail("stdout", out.error());
  std::pair<UniqueFd, UniqueFd> err;
  if (errors == Errors::Piped) {
    auto pipe = makePipe();
    if (!pipe) return fail("stderr", pipe.error());
    err = std::move(*pipe);
  } else {
    err.second.reset(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!err.second) return fail("stderr: open /dev/null: " + errnoText(errno));
  }

  ChildStdio stdio;
  stdio.in = in->second.get();
  stdio.out = out->second.get();
  stdio.err = err.second.get();
  stdio.newSession = true;
  auto child = spawnProcess(spec, stdio);
  if (!child) return fail("start", child.error());
  PipedChild c;
  c.in_ = std::move(in->first);
  c.out_ = std::move(out->first);
  c.err_ = std::move(err.first);
  c.child_ = std::move(*child);
  return c;
}

Status PipedChild::write(std::string_view bytes) {
  std::lock_guard lock(inMu_);
  if (!in_) return fail("input closed");
  if (auto sent = sendAll(in_.get(), bytes); !sent) return fail("write", sent.error());
  return ok();
}

void PipedChild::closeInput() {
  std::lock_guard lock(inMu_);
  in_.reset();
}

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
