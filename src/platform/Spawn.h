// Starting a child process with exactly the argv, environment and working directory given.
//
// The child starts clean: signal mask emptied and every disposition back to default (a thread
// of ours may block or ignore signals the child must see), and every descriptor above 2 closed,
// so a child never holds another child's pipe or terminal open. Failures to change directory or
// to execute are reported back to the caller as errors, not as a child that exits at once.
#pragma once

#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/ChildProcess.h"

namespace quillet::platform {

struct SpawnSpec {
  // argv[0] is the program: a path, or a name looked up on the PATH of `env` (else of this
  // process).
  std::vector<std::string> argv;
  std::vector<std::string> env;  // "NAME=value", handed over as is
  std::string workDir;           // "" keeps this process's working directory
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
// "fork/exec <path>: <reason>".
Result<ChildProcess> spawnProcess(const SpawnSpec& spec, const ChildStdio& stdio);

}  // namespace quillet::platform
