#include "platform/PipedChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <thread>

#include "platform/FileSystem.h"

namespace quillet::platform {

PipedChild::PipedChild(PipedChild&& other) noexcept
    : in_(std::move(other.in_)), out_(std::move(other.out_)), err_(std::move(other.err_)),
      child_(std::move(other.child_)) {}

PipedChild::~PipedChild() {
  if (child_.valid()) stop(std::chrono::milliseconds(0));
}

Result<PipedChild> PipedChild::start(const SpawnSpec& spec) {
  PipedChild c;
  // A socket rather than a pipe for its input: send() with MSG_NOSIGNAL reports a child that
  // stopped reading as EPIPE instead of raising SIGPIPE here.
  int in[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return fail("stdin: " + errnoText(errno));
  c.in_.reset(in[0]);
  UniqueFd childIn(in[1]);
  ::shutdown(c.in_.get(), SHUT_RD);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return fail("stdout: " + errnoText(errno));
  c.out_.reset(out[0]);
  UniqueFd childOut(out[1]);
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return fail("stderr: " + errnoText(errno));
  c.err_.reset(err[0]);
  UniqueFd childErr(err[1]);

  ChildStdio stdio;
  stdio.in = childIn.get();
  stdio.out = childOut.get();
  stdio.err = childErr.get();
  stdio.newSession = true;
  auto child = spawnProcess(spec, stdio);
  if (!child) return fail("start", child.error());
  c.child_ = std::move(*child);
  return c;
}

Status PipedChild::write(std::string_view bytes) {
  std::lock_guard lock(inMu_);
  if (!in_) return fail("input closed");
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(in_.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write: " + errnoText(errno));
    }
    sent += static_cast<size_t>(n);
  }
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
