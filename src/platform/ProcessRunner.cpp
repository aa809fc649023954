#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/FileSystem.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Spawn.h"
#include "platform/Streams.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {

using Clock = std::chrono::steady_clock;

Result<UniqueFd> openDevNull() {
  UniqueFd fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!fd) return fail("open /dev/null: " + errnoText(errno));
  return fd;
}

// The parent's ends of the child's standard streams, and the child's ends until it started.
struct Plumbing {
  UniqueFd devNull;
  UniqueFd inParent, inChild;
  UniqueFd outParent, outChild;
  UniqueFd errParent, errChild;
  ChildStdio stdio;
};

Result<Plumbing> plumb(const ProcessSpec& spec, bool captureAllowed) {
  Plumbing p;
  auto devNull = openDevNull();
  if (!devNull) return std::unexpected(devNull.error());
  p.devNull = std::move(*devNull);

  p.stdio.in = p.devNull.get();
  if (!spec.stdinData.empty()) {
    // A socket rather than a pipe, so a child that stops reading early makes send() fail with
    // EPIPE instead of raising SIGPIPE in this process.
    auto in = makeSocketPair();
    if (!in) return std::unexpected(in.error());
    p.inParent = std::move(in->first);
    p.inChild = std::move(in->second);
    p.stdio.in = p.inChild.get();
  }

  auto target = [&](OutputMode mode, UniqueFd& parent, UniqueFd& child) -> Result<int> {
    switch (mode) {
      case OutputMode::Capture: {
        if (!captureAllowed) return p.devNull.get();
        auto pipe = makePipe();
        if (!pipe) return std::unexpected(pipe.error());
        parent = std::move(pipe->first);
        child = std::move(pipe->second);
        return child.get();
      }
      case OutputMode::ParentStderr:
        return 2;
      case OutputMode::Discard:
      case OutputMode::ToStdout:
        return p.devNull.get();
    }
    return p.devNull.get();
  };
  auto out = target(spec.stdoutMode, p.outParent, p.outChild);
  if (!out) return std::unexpected(out.error());
  p.stdio.out = *out;
  if (spec.stderrMode == OutputMode::ToStdout) {
    p.stdio.err = p.stdio.out;
  } else {
    auto err = target(spec.stderrMode, p.errParent, p.errChild);
    if (!err) return std::unexpected(err.error());
    p.stdio.err = *err;
  }
  return p;
}

SpawnSpec spawnSpec(const ProcessSpec& spec) {
  SpawnSpec s;
  s.argv = spec.argv;
  s.env = spec.env ? *spec.env : environmentList();
  s.workDir = spec.workDir;
  return s;
}

// Feeds standard input and collects the captured streams until both reach end of file.
// Returns false when the deadline passed first.
bool pumpStreams(Plumbing& p, std::string_view inData, std::string& outText, std::string& errText,
                 std::optional<Clock::time_point> deadline) {
  size_t written = 0;
  if (p.inParent) ::fcntl(p.inParent.get(), F_SETFL, ::fcntl(p.inParent.get(), F_GETFL) | O_NONBLOCK);
  char buf[16384];
  while (p.inParent || p.outParent || p.errParent) {
    pollfd fds[3];
    nfds_t n = 0;
    int inIdx = -1, outIdx = -1, errIdx = -1;
    if (p.inParent) {
      inIdx = static_cast<int>(n);
      fds[n++] = {p.inParent.get(), POLLOUT, 0};
    }
    if (p.outParent) {
      outIdx = static_cast<int>(n);
      fds[n++] = {p.outParent.get(), POLLIN, 0};
    }
    if (p.errParent) {
      errIdx = static_cast<int>(n);
      fds[n++] = {p.errParent.get(), POLLIN, 0};
    }
    int waitMs = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      waitMs = static_cast<int>(std::min<long long>(left + 1, INT_MAX));
    }
    int r = ::poll(fds, n, waitMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      return true;  // nothing sensible left to wait on; the caller reaps the child
    }
    if (r == 0) continue;  // the deadline check above decides
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t w = ::send(p.inParent.get(), inData.data() + written, inData.size() - written, MSG_NOSIGNAL);
      if (w > 0) written += static_cast<size_t>(w);
      if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == inData.size()) p.inParent.reset();
    }
    auto drain = [&](int idx, UniqueFd& fd, std::string& text) {
      if (idx < 0 || !fds[idx].revents) return;
      ssize_t got = ::read(fd.get(), buf, sizeof buf);
      if (got > 0) {
        text.append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        fd.reset();
      }
    };
    drain(outIdx, p.outParent, outText);
    drain(errIdx, p.errParent, errText);
  }
  return true;
}

}  // namespace

bool runSucceeds(const ProcessRunner& runner, std::vector<std::string> argv) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.stdoutMode = OutputMode::Discard;
  spec.stderrMode = OutputMode::Discard;
  auto result = runner.run(spec);
  return result && result->succeeded();
}

Result<ProcessResult> ProcessRunner::run(const ProcessSpec& spec) const {
  auto plumbing = plumb(spec, true);
  if (!plumbing) return std::unexpected(plumbing.error());
  Plumbing& p = *plumbing;

  auto child = spawnProcess(spawnSpec(spec), p.stdio);
  if (!child) return std::unexpected(child.error());
  // Only the child may hold its ends now; otherwise end of file never arrives.
  p.inChild.reset();
  p.outChild.reset();
  p.errChild.reset();
  p.devNull.reset();

  ProcessResult result;
  std::optional<Clock::time_point> deadline;
  if (spec.timeout.count() > 0) deadline = Clock::now() + spec.timeout;
  if (!pumpStreams(p, spec.stdinData, result.out, result.err, deadline)) {
    child->kill(SIGKILL);
    result.timedOut = true;
  }
  // A grandchild may still hold the pipes; the child's own end is what the result reports.
  p.outParent.reset();
  p.errParent.reset();
  p.inParent.reset();
  result.status = child->wait();
  return result;
}

Status ProcessRunner::startInBackground(const ProcessSpec& spec) {
  auto plumbing = plumb(spec, false);
  if (!plumbing) return std::unexpected(plumbing.error());
  plumbing->stdio.newSession = true;
  auto child = spawnProcess(spawnSpec(spec), plumbing->stdio);
  if (!child) return std::unexpected(child.error());

  std::lock_guard lock(backgroundMu_);
  std::erase_if(background_, [](ChildProcess& c) { return c.tryWait().has_value(); });
  background_.push_back(std::move(*child));
  return ok();
}

}  // namespace quillet::platform
