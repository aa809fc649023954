/*
 * Starts a program with fork and exec and reports whether it got as far as running. The parent
 * prepares the path, the pointer arrays, the guard's socket pair and a close-on-exec error pipe,
 * then blocks signals and forks. The child sets up its session, descriptors, signals, boundary and
 * guard, in that order, and execs. A failure on the way travels back through the pipe as stage and
 * errno; a successful exec just closes it. becomeProgram() skips the fork and replaces the calling
 * process.
 */
#include "platform/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/CommandLookup.h"
#include "platform/UniqueFd.h"

namespace quillet::platform {

namespace {

// What the child reports through the error pipe when it cannot run the program.
struct ChildFailure {
  // Can also be kStageGuard or kStageBoundary; it selects the wording of the parent's error.
  int stage;  // kStageChdir or kStageExec
  int err;
};
constexpr int kStageChdir = 1;
constexpr int kStageExec = 2;
constexpr int kStageGuard = 3;
constexpr int kStageBoundary = 4;

std::string pathFromEnv(const std::vector<std::string>& env) {
  for (const auto& entry : env) {
    if (entry.starts_with("PATH=")) return entry.substr(5);
  }
  const char* own = std::getenv("PATH");
  return own ? own : "";
}

// Moves a descriptor out of 0..2 so that wiring up the standard descriptors cannot clobber it.
// Async-signal-safe.
int liftAbove2(int fd) {
  // Example: with in=5 and out=0, dup2(5, 0) would overwrite the output before it is copied to 1;
  // lifted, it sits at 3 or above. Negative means not given and passes through.
  if (fd < 0 || fd > 2) return fd;
  return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// With keep=7 this closes 3 to 6, then 8 and up. With keep=3 the first range would run from 3 to
// 2, which close_range rejects, so it is skipped.
void closeAbove2Except(int keep, int maxFd) {
  // close_range needs Linux 5.9; the loop is the fallback on older kernels.
  bool done = keep > 3 ? ::close_range(3, static_cast<unsigned>(keep - 1), 0) == 0 : true;
  done = done && ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0) == 0;
  if (done) return;
  for (int fd = 3; fd < maxFd; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// Reports errno, so callers holding an error as a return value put it there first. _exit leaves
// alone the exit handlers and stdio buffers copied from the parent.
[[noreturn]] void childFail(int errFd, int stage) {
  ChildFailure f{stage, errno};
  ssize_t ignored = ::write(errFd, &f, sizeof f);
  (void)ignored;
  ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] void runChild(const ChildStdio& stdio, int errFd, const char* path, char* const* argv,
                           char* const* envp, const char* workDir, int maxFd, const LandlockRuleset* boundary,
                           const SpawnGuard* guard, int guardSocket) {
  errFd = liftAbove2(errFd);
  int in = liftAbove2(stdio.in);
  int out = liftAbove2(stdio.out);
  int err = liftAbove2(stdio.err);
  int tty = liftAbove2(stdio.controllingTty);

  // A process must lead its session to take a controlling terminal, so setsid comes before
  // TIOCSCTTY.
  if (stdio.newSession) {
    ::setsid();
    if (tty >= 0) ::ioctl(tty, TIOCSCTTY, 0);
  }
  if (in >= 0) ::dup2(in, 0);
  if (out >= 0) ::dup2(out, 1);
  if (err >= 0) ::dup2(err, 2);

  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  // exec keeps ignored signals ignored and keeps the mask. The parent blocked everything before
  // fork, so without this and the unblocking below the program would start deaf to most signals.
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  if (boundary) {
    if (int e = restrictInChild(*boundary); e != 0) {
      errno = e;
      childFail(errFd, kStageBoundary);
    }
  }

  // The guard goes on before the descriptors are closed: what it sends travels over
  // `guardSocket`, which is closed with the rest below.
  if (guard) {
    if (int e = guard->enterInChild(guardSocket); e != 0) {
      errno = e;
      childFail(errFd, kStageGuard);
    }
  }

  // errFd stays open for the two failures below; being close-on-exec, it goes away when exec
  // succeeds.
  closeAbove2Except(errFd, maxFd);

  if (workDir && ::chdir(workDir) != 0) childFail(errFd, kStageChdir);
  ::execve(path, argv, envp);
  childFail(errFd, kStageExec);
}

// The pointers lead into the strings, so these must outlive the result unchanged; the null ends
// the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<ChildProcess> spawnProcess(const SpawnSpec& spec, const ChildStdio& stdio) {
  if (spec.argv.empty()) return fail("exec: no command");
  std::string path = spec.argv[0];
  if (path.find('/') == std::string::npos) {
    path = lookupCommand(spec.argv[0], {.path = pathFromEnv(spec.env)});
    if (path.empty()) return fail("exec: \"" + spec.argv[0] + "\": executable file not found in $PATH");
  }

  // Everything the child touches is built before fork: after it, no allocation is safe.
  std::vector<std::string> argvCopy = spec.argv;
  std::vector<std::string> envCopy = spec.env;
  std::vector<char*> argv = pointers(argvCopy);
  std::vector<char*> envp = pointers(envCopy);
  const char* workDir = spec.workDir.empty() ? nullptr : spec.workDir.c_str();
  struct rlimit lim {};
  int maxFd = ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY
                  ? static_cast<int>(std::min<rlim_t>(lim.rlim_cur, INT_MAX))
                  : 65536;

  UniqueFd guardOurs, guardChild;
  if (spec.guard) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
      return fail("guard " + path + ": " + errnoText(errno));
    }
    guardOurs.reset(pair[0]);
    guardChild.reset(pair[1]);
  }

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("pipe: " + errnoText(errno));
  UniqueFd errRead(pipeFds[0]);
  UniqueFd errWrite(pipeFds[1]);

  // No signal handler of ours may run in the child before it has reset them all.
  sigset_t all, old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t pid = ::fork();
  if (pid == 0) {
    runChild(stdio, errWrite.get(), path.c_str(), argv.data(), envp.data(), workDir, maxFd, spec.boundary.get(),
             spec.guard.get(), guardChild.get());
  }
  int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return fail("fork/exec " + path + ": " + errnoText(forkErr));

  ChildProcess child(pid);
  // The read below sees the end of the pipe once no write end is left, so the parent drops its own
  // copy first.
  errWrite.reset();
  guardChild.reset();
  ChildFailure failure{};
  ssize_t n;
  do {
    n = ::read(errRead.get(), &failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  // A full record means the child gave up and exits with 127, so wait() collects it. When exec
  // closed the pipe instead, the read gives zero bytes.
  if (n == static_cast<ssize_t>(sizeof failure)) {
    child.wait();
    if (failure.stage == kStageChdir) return fail("chdir " + spec.workDir + ": " + errnoText(failure.err));
    if (failure.stage == kStageGuard) return fail("guard " + path + ": " + errnoText(failure.err));
    if (failure.stage == kStageBoundary) return fail("boundary " + path + ": " + errnoText(failure.err));
    return fail("fork/exec " + path + ": " + errnoText(failure.err));
  }
  // The child is past its setup here; if the guard cannot be adopted, it is killed and reaped
  // rather than left running.
  if (spec.guard) {
    // Sent before exec, so it is there now.
    if (Status adopted = spec.guard->adopt(guardOurs.get(), pid); !adopted) {
      ::kill(pid, SIGKILL);
      child.wait();
      return fail("guard " + path, adopted.error());
    }
  }
  return child;
}

int becomeProgram(const std::string& path, const std::vector<std::string>& argv,
                  const std::vector<std::string>& extraEnv) {
  // Entries split at the first '=': "A=b=c" sets A to "b=c", and one without '=' is skipped.
  for (const auto& entry : extraEnv) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    ::setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
  }
  std::vector<std::string> argvCopy = argv;
  std::vector<char*> args = pointers(argvCopy);
  ::execv(path.c_str(), args.data());
  return errno;
}

}  // namespace quillet::platform
