// Starting a child process with exactly the argv, environment and working directory given.
//
// The child starts clean: signal mask emptied and every disposition back to default (a thread
// of ours may block or ignore signals the child must see), and every descriptor above 2 closed,
// so a child never holds another child's pipe or terminal open. Failures to change directory or
// to execute are reported back to the caller as errors, not as a child that exits at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/ChildProcess.h"
#include "platform/Landlock.h"

namespace quillet::platform {

// Starts a child under a guard: the child puts it on between fork and exec and sends what its
// supervisor needs over a socket, which the parent hands to adopt() before spawnProcess
// returns. What the guard puts on is inherited by everything the child starts.
class SpawnGuard {
 public:
  virtual ~SpawnGuard() = default;
  // In the forked child (async-signal-safe only): returns 0, or the errno of what failed.
  virtual int enterInChild(int socket) const noexcept = 0;
  // In the parent, once the child runs. An error stops the start (the child is killed): a
  // child whose calls nobody answers would hang on its first removal.
  virtual Status adopt(int socket, pid_t pid) = 0;
};

struct SpawnSpec {
  // argv[0] is the program: a path, or a name looked up on the PATH of `env` (else of this
  // process).
  std::vector<std::string> argv;
  std::vector<std::string> env;  // "NAME=value", handed over as is
  std::string workDir;           // "" keeps this process's working directory
  std::shared_ptr<SpawnGuard> guard;  // null: the child runs unguarded
  // The workspace boundary the child and all it starts are held to (null: none). Put on in the
  // child before the guard; a child that cannot enter it never runs.
  std::shared_ptr<const LandlockRuleset> boundary;
};

// Which of our descriptors become the child's standard input, output and error, and whether
// the child leads a new session with `controllingTty` as its terminal. The caller keeps its
// own copies and closes them after the call.
struct ChildStdio {
  int in = -1;
  int out = -1;
  int err = -1;
  bool newSession = false;
  int controllingTty = -1;  // only with newSession
};

// Error texts: "exec: \"name\": executable file not found in $PATH", "chdir <dir>: <reason>",
// "fork/exec <path>: <reason>", with a guard also "guard <path>: <reason>", with a boundary
// also "boundary <path>: <reason>".
Result<ChildProcess> spawnProcess(const SpawnSpec& spec, const ChildStdio& stdio);

// Becomes `path` in this very process, with `argv` and this process's environment plus `extraEnv`
// ("NAME=value", replacing a variable of the same name). Returns only when that failed: the
// errno.
int becomeProgram(const std::string& path, const std::vector<std::string>& argv,
                  const std::vector<std::string>& extraEnv);

}  // namespace quillet::platform
