/*
 * Signals and reaps one child, with mu_ guarding the cached status. Once status_ is set the pid
 * counts as reaped, and the signalling and waiting methods stop using it. wait() sleeps in
 * waitExited() without the lock and collects the status under it, while tryWait() and hasExited()
 * poll. Destruction and move assignment both end in killAndReap().
 */
#include "platform/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quillet::platform {

namespace {

ExitStatus fromWaitStatus(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

}  // namespace

std::string ExitStatus::describe() const {
  if (signal != 0) {
    const char* text = ::sigdescr_np(signal);
    if (!text) return "signal: " + std::to_string(signal);
    std::string word(text);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "signal: " + word;
  }
  return "exit status " + std::to_string(code);
}

ChildProcess::~ChildProcess() { killAndReap(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
  std::lock_guard lock(other.mu_);
  pid_ = std::exchange(other.pid_, -1);
  status_ = std::exchange(other.status_, std::nullopt);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // This comes before the locks below because it takes mu_ itself, and before the pid is
    // overwritten, or the old child would be left running with no owner.
    killAndReap();
    std::scoped_lock lock(mu_, other.mu_);
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
  }
  return *this;
}

bool ChildProcess::kill(int sig) {
  std::lock_guard lock(mu_);
  if (pid_ <= 0 || status_) return false;
  return ::kill(pid_, sig) == 0;
}

bool ChildProcess::killGroup(int sig) {
  std::lock_guard lock(mu_);
  if (pid_ <= 0 || status_) return false;
  // A negative pid addresses the process group whose id is pid_.
  return ::kill(-pid_, sig) == 0;
}

void ChildProcess::waitExited() {
  {
    std::lock_guard lock(mu_);
    if (pid_ <= 0 || status_) return;
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
}

ExitStatus ChildProcess::wait() {
  {
    std::lock_guard lock(mu_);
    if (pid_ <= 0) return {};
    if (status_) return *status_;
  }
  // Block until it has exited but leave it unreaped, so kill() from another thread cannot hit
  // a recycled pid while we sleep here.
  waitExited();
  std::lock_guard lock(mu_);
  // Another thread may have reaped the child between the wait above and this lock.
  if (status_) return *status_;
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &raw, 0);
  } while (r < 0 && errno == EINTR);
  // A failed waitpid is recorded too, as code -1 and signal 0, so later calls return at once.
  status_ = r == pid_ ? fromWaitStatus(raw) : ExitStatus{};
  return *status_;
}

std::optional<ExitStatus> ChildProcess::tryWait() {
  std::lock_guard lock(mu_);
  if (pid_ <= 0) return ExitStatus{};
  if (status_) return status_;
  int raw = 0;
  pid_t r = ::waitpid(pid_, &raw, WNOHANG);
  if (r == pid_) {
    status_ = fromWaitStatus(raw);
    return status_;
  }
  if (r < 0 && errno == ECHILD) {
    status_ = ExitStatus{};
    return status_;
  }
  return std::nullopt;
}

bool ChildProcess::hasExited() {
  std::lock_guard lock(mu_);
  if (pid_ <= 0 || status_) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  // With WNOHANG, waitid also succeeds while the child still runs; si_pid then stays 0 and the
  // comparison is false.
  return info.si_pid == pid_;
}

void ChildProcess::killAndReap() {
  {
    std::lock_guard lock(mu_);
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGKILL);
  }
  // The lock is released first, since wait() takes it again.
  wait();
}

}  // namespace quillet::platform
