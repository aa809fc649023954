#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Spawn.h"
#include "platform/Streams.h"
#include "platform/UniqueFd.h"
#include "platform/WaitSet.h"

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

enum class Ending { Finished, TimedOut, Stopped };

// Feeds standard input and collects the captured streams until both reach end of file and the
// child has exited (watched through `exitFd`, when there is one), or until the deadline passes
// or a stop is asked for (`stopFd` becomes readable then).
Ending pumpStreams(Plumbing& p, std::string_view inData, std::string& outText, std::string& errText,
                   std::optional<Clock::time_point> deadline, int exitFd, const std::stop_token& stop,
                   int stopFd) {
  size_t written = 0;
  bool exited = exitFd < 0;  // unwatched: the caller's wait() is the only wait
  if (p.inParent) ::fcntl(p.inParent.get(), F_SETFL, ::fcntl(p.inParent.get(), F_GETFL) | O_NONBLOCK);
  char buf[16384];
  while (p.inParent || p.outParent || p.errParent || !exited) {
    if (stop.stop_requested()) return Ending::Stopped;
    pollfd fds[5];
    nfds_t n = 0;
    auto watch = [&](int fd, short events) {
      fds[n] = {fd, events, 0};
      return static_cast<int>(n++);
    };
    const int inIdx = p.inParent ? watch(p.inParent.get(), POLLOUT) : -1;
    const int outIdx = p.outParent ? watch(p.outParent.get(), POLLIN) : -1;
    const int errIdx = p.errParent ? watch(p.errParent.get(), POLLIN) : -1;
    const int exitIdx = exited ? -1 : watch(exitFd, POLLIN);
    if (stopFd >= 0) watch(stopFd, POLLIN);  // readable once a stop is asked for: checked above
    int waitMs = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return Ending::TimedOut;
      waitMs = static_cast<int>(std::min<long long>(left + 1, INT_MAX));
    }
    int r = ::poll(fds, n, waitMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Ending::Finished;  // nothing sensible left to wait on; the caller reaps the child
    }
    if (r == 0) continue;  // the deadline check above decides
    if (exitIdx >= 0 && fds[exitIdx].revents) exited = true;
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
  return Ending::Finished;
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

  p.stdio.newSession = spec.newSession;
  auto child = spawnProcess(spawnSpec(spec), p.stdio);
  if (!child) return std::unexpected(child.error());
  // Only the child may hold its ends now; otherwise end of file never arrives.
  p.inChild.reset();
  p.outChild.reset();
  p.errChild.reset();
  p.devNull.reset();

  // Readable once the child has exited, so the time limit and a stop hold after its streams
  // closed too. Without one (a kernel before 5.3) the limit covers the streams only.
  UniqueFd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, child->pid(), 0)));
  std::optional<Wakeup> stopWake;
  std::optional<std::stop_callback<std::function<void()>>> onStop;
  if (spec.stop.stop_possible()) {
    if (auto wake = Wakeup::make()) {
      stopWake = std::move(*wake);
      onStop.emplace(spec.stop, [&stopWake] { stopWake->ring(); });
    }
  }

  ProcessResult result;
  std::optional<Clock::time_point> deadline;
  if (spec.timeout.count() > 0) deadline = Clock::now() + spec.timeout;
  const Ending ending = pumpStreams(p, spec.stdinData, result.out, result.err, deadline, exitFd.get(), spec.stop,
                                    stopWake ? stopWake->fd() : -1);
  if (ending != Ending::Finished) {
    if (spec.newSession) child->killGroup(SIGKILL);
    child->kill(SIGKILL);
    result.timedOut = ending == Ending::TimedOut;
    result.stopped = ending == Ending::Stopped;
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
