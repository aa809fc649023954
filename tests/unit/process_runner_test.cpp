// The process runner against real children: streams, exit status, time limit, start errors, and
// the clean start every child gets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "../support/Eventually.h"
#include "../support/FakeTool.h"
#include "../support/TempHome.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/ThreadPriority.h"

namespace quillet::platform {
namespace {

using quillet::testing::eventually;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;

ProcessSpec shell(const std::string& script) {
  ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c", script};
  return spec;
}

TEST(ProcessRunner, CapturesEachStreamAndTheExitStatus) {
  ProcessRunner runner;
  auto result = runner.run(shell("echo out; echo err >&2; exit 3"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "out\n");
  EXPECT_EQ(result->err, "err\n");
  EXPECT_EQ(result->status.code, 3);
  EXPECT_FALSE(result->succeeded());
  EXPECT_EQ(result->describe(), "exit status 3");
}

TEST(ProcessRunner, MergedStreamsKeepTheirOrder) {
  ProcessRunner runner;
  auto spec = shell("echo one; echo two >&2; echo three");
  // Both streams share one channel here, which is what keeps the order. Read from two separate
  // pipes, "two" could not be placed between "one" and "three".
  spec.stderrMode = OutputMode::ToStdout;
  auto result = runner.run(spec);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "one\ntwo\nthree\n");
  EXPECT_EQ(result->err, "");
  EXPECT_TRUE(result->succeeded());
}

TEST(ProcessRunner, FeedsStandardInputAndUsesTheGivenFolderAndEnvironment) {
  TempDir dir;
  ProcessRunner runner;
  // The last command decides the shell's exit status, so the run succeeds only if HOME is empty.
  // HOME is not in the list given below, and a child that also inherited our environment would
  // normally fail here.
  auto spec = shell("read line; echo \"$line|$GREETING|$(pwd)\"; [ -z \"$HOME\" ]");
  spec.stdinData = "hello\n";
  spec.workDir = dir.str();
  spec.env = std::vector<std::string>{"GREETING=hi", "PATH=/usr/bin:/bin"};
  auto result = runner.run(spec);
  ASSERT_TRUE(result);
  // The shell may print the folder with symbolic links resolved, as for a temporary folder that is
  // itself a link, so the expected path is resolved too.
  EXPECT_EQ(result->out, "hello|hi|" + std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_TRUE(result->succeeded()) << "the child must see only the given environment";
}

TEST(ProcessRunner, AChildThatIgnoresItsInputDoesNotHurtUs) {
  ProcessRunner runner;
  auto spec = shell("exit 0");
  // 4 MiB is far more than a pipe holds, so the write cannot finish before the child exits. The
  // broken pipe that follows must neither end this process by SIGPIPE nor turn the run into an
  // error.
  spec.stdinData = std::string(4 << 20, 'x');
  auto result = runner.run(spec);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->succeeded());
}

TEST(ProcessRunner, LargeOutputOnBothStreamsDoesNotDeadlock) {
  ProcessRunner runner;
  // The child fills one stream completely before it touches the other. A runner that read one
  // stream to its end first could wait on stderr while the child was stuck on a full stdout, so
  // both must be drained together.
  auto result = runner.run(shell("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out.size(), 1000000u);
  EXPECT_EQ(result->err.size(), 1000000u);
}

TEST(ProcessRunner, StartErrorsAreErrorsNotResults) {
  ProcessRunner runner;
  ScopedEnv path("PATH", "/nonexistent");
  ProcessSpec spec;
  spec.argv = {"xcode-select", "-p"};
  auto missing = runner.run(spec);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "exec: \"xcode-select\": executable file not found in $PATH");

  // The shell is named by its full path, so the broken PATH above plays no part and the failure
  // can only come from the folder.
  auto badDir = shell("true");
  badDir.workDir = "/nonexistent/folder";
  auto chdirFailed = runner.run(badDir);
  ASSERT_FALSE(chdirFailed);
  EXPECT_EQ(chdirFailed.error().message, "chdir /nonexistent/folder: No such file or directory");
}

TEST(ProcessRunner, TheTimeLimitKillsTheChild) {
  ProcessRunner runner;
  // With exec the sleep takes the shell's place, so the kill reaches it directly. As a child of
  // the shell it would survive and hold the output pipe open for the rest of its 30 seconds.
  auto spec = shell("echo started; exec sleep 30");
  spec.timeout = std::chrono::milliseconds(200);
  auto result = runner.run(spec);
  // Running out of time is still a result and not an error, so output written before the kill is
  // kept.
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->status.signal, SIGKILL);
  EXPECT_EQ(result->out, "started\n");
  EXPECT_EQ(result->describe(), "timed out");
}

TEST(ProcessRunner, TheTimeLimitHoldsWhenNothingIsCaptured) {
  // Both streams elsewhere and the input fed at once: only the child's exit is left to wait on.
  ProcessRunner runner;
  auto spec = shell("read line; exec sleep 30");
  spec.stdinData = "go\n";
  spec.stdoutMode = OutputMode::Discard;
  spec.stderrMode = OutputMode::Discard;
  spec.timeout = std::chrono::milliseconds(200);
  auto result = runner.run(spec);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(result->status.signal, SIGKILL);
}

TEST(ProcessRunner, AStopRequestEndsTheChildAndSaysSo) {
  // Captured output gives the runner a pipe to wait on, while discarded output leaves only the
  // child's exit. The stop request must interrupt both kinds of wait.
  for (OutputMode mode : {OutputMode::Capture, OutputMode::Discard}) {
    ProcessRunner runner;
    std::stop_source source;
    auto spec = shell("echo started; exec sleep 30");
    spec.stdoutMode = mode;
    spec.stop = source.get_token();
    // Declared after the source it refers to, so at the end of each round the thread is joined
    // before the source goes away.
    std::jthread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      source.request_stop();
    });
    auto result = runner.run(spec);
    ASSERT_TRUE(result);
    // A stop and a time limit both end the child with SIGKILL, so the signal cannot tell them
    // apart. These two flags do.
    EXPECT_TRUE(result->stopped);
    EXPECT_FALSE(result->timedOut);
    EXPECT_FALSE(result->succeeded());
    EXPECT_EQ(result->status.signal, SIGKILL);
    EXPECT_EQ(result->describe(), "stopped");
  }
  // Asked before the start: the child is ended at once.
  ProcessRunner runner;
  std::stop_source source;
  source.request_stop();
  auto spec = shell("exec sleep 30");
  spec.stop = source.get_token();
  auto result = runner.run(spec);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->stopped);
}

TEST(ProcessRunner, InASessionOfItsOwnTheTimeLimitEndsWhatTheChildStarted) {
  TempDir dir;
  const auto pidFile = dir.path() / "pid";
  ProcessRunner runner;
  // The shell starts a second process, notes its id and waits for it. Killing the shell alone
  // would leave that sleep running; in a session of its own the whole group can be ended. The 500
  // ms limit leaves time to write the id first.
  auto spec = shell("sleep 30 & echo $! > '" + pidFile.string() + "'; wait");
  spec.stdoutMode = OutputMode::Discard;
  spec.stderrMode = OutputMode::Discard;
  spec.newSession = true;
  spec.timeout = std::chrono::milliseconds(500);
  auto result = runner.run(spec);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  auto pidText = platform::readFile(pidFile.string());
  ASSERT_TRUE(pidText);
  const pid_t grandchild = std::stoi(*pidText);
  // Killed with its group; reaped by init, so it may linger a moment as a zombie.
  EXPECT_TRUE(eventually([&] {
    // No stat file means the process is gone.
    auto stat = platform::readFile("/proc/" + std::to_string(grandchild) + "/stat");
    if (!stat) return true;
    // The state letter stands two characters after the bracket that closes the program's name, as
    // in "123 (sleep) Z". The name may itself contain brackets or spaces, so the last one is
    // searched for.
    const size_t paren = stat->rfind(')');
    return paren != std::string::npos && paren + 2 < stat->size() && (*stat)[paren + 2] == 'Z';
  }));
}

TEST(ProcessRunner, ChildrenStartWithoutOurDescriptorsOrBlockedSignals) {
  // A descriptor without close-on-exec and a blocked signal, both of which a careless spawn
  // would hand down.
  // Well above the descriptors ls opens for itself.
  int opened = ::open("/dev/null", O_RDONLY);
  // F_DUPFD gives the lowest free descriptor from 57 up and leaves close-on-exec off, so a plain
  // exec would pass it on.
  int leaky = ::fcntl(opened, F_DUPFD, 57);
  ::close(opened);
  ASSERT_GE(leaky, 57);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &block, &old);

  ProcessRunner runner;
  // Both tools are started by the shell and inherit what it was given, so their own descriptors
  // and signal mask show the state the child started with.
  auto result = runner.run(shell("ls /proc/self/fd; grep SigBlk /proc/self/status"));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(leaky);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out.find(std::to_string(leaky) + "\n"), std::string::npos) << result->out;
  // The mask is printed in hexadecimal, one bit per signal. Had SIGTERM, signal 15, been passed on
  // as blocked, it would read 0000000000004000.
  EXPECT_NE(result->out.find("SigBlk:\t0000000000000000"), std::string::npos) << result->out;
}

TEST(ProcessRunner, BackgroundProgramsRunOnWithoutBeingWaitedFor) {
  TempDir dir;
  const auto marker = dir.path() / "done";
  ProcessRunner runner;
  auto start = std::chrono::steady_clock::now();
  // The script sleeps 300 ms, longer than the 250 ms allowed below, so a call that waited for it
  // could not pass.
  ASSERT_TRUE(runner.startInBackground(shell("sleep 0.3; echo ran > '" + marker.string() + "'")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "must not wait";
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(marker); }));

  ScopedEnv path("PATH", "/nonexistent");
  ProcessSpec spec;
  spec.argv = {"xcode-select", "--install"};
  // A program that cannot be found is reported by the call itself, though nobody waits for the
  // program afterwards.
  auto status = runner.startInBackground(spec);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "exec: \"xcode-select\": executable file not found in $PATH");
}

TEST(ProcessRunner, RunSucceedsIsTrueOnlyForAStartedProgramThatExitedZero) {
  ProcessRunner runner;
  EXPECT_TRUE(runSucceeds(runner, {"/bin/sh", "-c", "echo out; echo err >&2; exit 0"}));
  EXPECT_FALSE(runSucceeds(runner, {"/bin/sh", "-c", "exit 1"}));
  // The shell kills itself, so it ends by a signal and has no exit status of its own. That must
  // not pass for zero.
  EXPECT_FALSE(runSucceeds(runner, {"/bin/sh", "-c", "kill -9 $$"}));
  EXPECT_FALSE(runSucceeds(runner, {"/nonexistent/tool"}));
}

// The nice value a child of the calling thread runs at, as the child itself reads it.
int childNice(const ProcessRunner& runner) {
  // Field 19 of the stat line is the nice value. Counting by spaces works because the process read
  // is cut itself, whose name contains none, and it inherits its value from the shell.
  auto result = runner.run(shell("cut -d' ' -f19 /proc/self/stat"));
  // Nice values run from -20 to 19, so -100 cannot be mistaken for one.
  return result && result->succeeded() ? std::stoi(result->out) : -100;
}

TEST(ThreadPriority, ALoweredThreadsChildrenRunLowerAndOtherThreadsDoNot) {
  ProcessRunner runner;
  const int before = childNice(runner);
  ASSERT_NE(before, -100);
  int lowered = -100;
  int loweredTwice = -100;
  // A thread of its own takes the lowering, because an ordinary user usually cannot raise the
  // priority again and the test's thread must stay as it was. The join comes before the two values
  // are read, so they need no lock.
  std::thread([&] {
    lowerThisThreadsPriority();
    lowered = childNice(runner);
    lowerThisThreadsPriority();
    loweredTwice = childNice(runner);
  }).join();
  // Each call adds 10 and the system caps the value at 19: starting from 0, the first gives 10 and
  // the second 19, not 20.
  EXPECT_EQ(lowered, std::min(before + 10, 19));
  EXPECT_EQ(loweredTwice, 19);
  // Only the chore's thread yields: the rest of the app keeps its priority.
  EXPECT_EQ(childNice(runner), before);
}

TEST(LookPath, FollowsThisProcesssPath) {
  TempDir a, b;
  quillet::testing::writeFakeTool(b.path() / "tool", "exit 0\n");
  // This folder comes first in PATH, but its file is not executable, so the search has to pass
  // over it and go on to the second folder.
  a.write("tool", "not executable");
  ScopedEnv path("PATH", (a.str() + ":" + b.str()).c_str());
  EXPECT_EQ(lookupCommand("tool"), (b.path() / "tool").string());
  EXPECT_EQ(lookupCommand("absent"), "");
  EXPECT_EQ(lookupCommand((b.path() / "tool").string()), (b.path() / "tool").string());
}

}  // namespace
}  // namespace quillet::platform
