// A long-running child behind pipes, against real children: closing its input from another
// thread, where its error stream goes, and which step a failed start names.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/PipedChild.h"
#include "platform/ProcessEnvironment.h"

namespace quillet::platform {
namespace {

using namespace std::chrono_literals;

SpawnSpec shell(const std::string& script) {
  SpawnSpec spec;
  spec.argv = {"/bin/sh", "-c", script};
  spec.env = environmentList();
  return spec;
}

TEST(PipedChild, ClosingTheInputEndsAWriteBlockedInAnotherThread) {
  auto child = PipedChild::start(shell("exec sleep 30"));
  ASSERT_TRUE(child);
  std::promise<Status> written;
  auto result = written.get_future();
  // Far more than a socket buffer holds, to a child that never reads: the write blocks.
  const std::string data(16 << 20, 'x');
  std::atomic<bool> writing{false};
  std::jthread writer([&] {
    writing = true;
    written.set_value(child->write(data));
  });
  while (!writing) std::this_thread::yield();
  ASSERT_EQ(result.wait_for(200ms), std::future_status::timeout);
  child->closeInput();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "closeInput must not wait for the writer";
  auto status = result.get();
  ASSERT_FALSE(status);
  // Blocked in the write, it is broken off; on a machine so busy that the writer had not yet
  // reached the write, it finds the input closed.
  EXPECT_TRUE(status.error().message == "write: Broken pipe" || status.error().message == "input closed")
      << status.error().message;
  EXPECT_EQ(child->write("more").error().message, "input closed");
  EXPECT_EQ(child->stop(0ms).signal, SIGKILL);
}

TEST(PipedChild, ReadsEndOfFileOnceItsInputIsClosed) {
  auto child = PipedChild::start(shell("cat >/dev/null; exit 4"));
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->write("some input\n"));
  child->closeInput();
  child->waitExited();
  EXPECT_EQ(child->wait().code, 4);
}

TEST(PipedChild, ADiscardedErrorStreamNeverFillsUp) {
  auto child = PipedChild::start(shell("head -c 1000000 /dev/zero >&2; echo done"), PipedChild::Errors::Discarded);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->errFd(), -1);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = ::read(child->outFd(), buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(out, "done\n");
  EXPECT_TRUE(child->wait().succeeded());
}

TEST(PipedChild, AFailedStartNamesItsStep) {
  auto spec = shell("true");
  spec.workDir = "/nonexistent/folder";
  auto child = PipedChild::start(spec);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error().step, "start");
  EXPECT_EQ(child.error().cause.message, "chdir /nonexistent/folder: No such file or directory");
}

}  // namespace
}  // namespace quillet::platform
