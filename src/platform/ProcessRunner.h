// Runs a child program to completion: argument vector, working folder, full environment, what
// happens to its standard streams, an optional time limit, and how it ended. Built on
// spawnProcess, so the child starts with a clean signal state and no inherited descriptor
// above 2.
//
// Every run ends in one of these ways, and each leaves no descriptor open and no child unreaped:
//   - the program could not be started (not found, not executable, bad folder): an error;
//   - it exited or was killed by a signal: a ProcessResult;
//   - the time limit passed: it is killed, reaped, and the result says timedOut;
//   - the spec's stop token was triggered: the same, and the result says stopped;
//   - the calling thread left early (an exception while collecting output): the child is
//     killed and reaped on the way out by its ChildProcess.
// A program started in the background is reaped by a later call once it has exited, or killed
// and reaped when the runner is destroyed.
//
// Thread rule: any thread, several calls at once.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/ChildProcess.h"

namespace quillet::platform {

// Where one of the child's output streams goes.
enum class OutputMode {
  Capture,       // collected into the result
  Discard,       // /dev/null
  ParentStderr,  // straight to this process's standard error
  ToStdout,      // (standard error only) wherever standard output goes, interleaved in order
};

struct ProcessSpec {
  // argv[0] is the program: a path, or a bare name looked up on the PATH of the environment.
  std::vector<std::string> argv;
  std::string workDir;                          // "" = this process's working folder
  std::optional<std::vector<std::string>> env;  // "NAME=value" list; absent = this process's own
  std::string stdinData;                        // written to the child's standard input, then closed
  OutputMode stdoutMode = OutputMode::Capture;
  OutputMode stderrMode = OutputMode::Capture;
  std::chrono::milliseconds timeout{0};  // 0 = no limit
  // A stop request ends the child as the time limit does; the result then says stopped.
  std::stop_token stop;
  // The child leads a session, and so a process group, of its own: the time limit or a stop
  // then ends the whole group (an installer script with what it started), not the child alone.
  bool newSession = false;
};

struct ProcessResult {
  ExitStatus status;
  bool timedOut = false;
  bool stopped = false;  // ended by the spec's stop token
  std::string out;  // captured standard output (with standard error under ToStdout)
  std::string err;  // captured standard error

  bool succeeded() const { return !timedOut && !stopped && status.signal == 0 && status.code == 0; }
  // "exit status 2", "signal: killed", "timed out", "stopped".
  std::string describe() const { return timedOut ? "timed out" : stopped ? "stopped" : status.describe(); }
};

class ProcessRunner {
 public:
  ProcessRunner() = default;
  virtual ~ProcessRunner() = default;
  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  // Starts the program and waits for it. The error is the start failure only, for example
  // `exec: "xcode-select": executable file not found in $PATH`; a program that runs and fails
  // is a ProcessResult.
  virtual Result<ProcessResult> run(const ProcessSpec& spec) const;

  // Starts the program in a session of its own and returns once it runs, without waiting for
  // it. Its output goes where the modes say (Capture counts as Discard). Error: the start
  // failure only.
  virtual Status startInBackground(const ProcessSpec& spec);

 private:
  std::mutex backgroundMu_;
  std::vector<ChildProcess> background_;  // started, not yet seen to exit
};

// Runs `argv` with both output streams discarded: true when it started and exited with status 0
// (a yes/no question put to a tool, such as `xcode-select -p`).
bool runSucceeds(const ProcessRunner& runner, std::vector<std::string> argv);

}  // namespace quillet::platform
