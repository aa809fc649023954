/*
 * Checks reload timing at two levels. The debouncer tests feed ReloadDebouncer made-up time
 * points, so they can check exact milliseconds without sleeping. The watcher tests run a real
 * GuardrailsDevWatcher on a temporary folder: start() connects it to a ReloadCounter, which counts
 * callbacks and lets the test thread wait for the n-th, and to a LogLines that collects its
 * messages. Tests that check an exact reload count stop the watcher first, so the number can no
 * longer move.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/LogLines.h"
#include "../support/TempHome.h"
#include "guardrails/GuardrailsDevWatcher.h"
#include "guardrails/ReloadDebouncer.h"

namespace quillet::guardrails {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillet::testing::LogLines;
using quillet::testing::TempDir;
using Clock = ReloadDebouncer::Clock;

TEST(ReloadDebouncer, TenSavesFiftyMillisecondsApartMakeOneReloadAfterTheLast) {
  ReloadDebouncer debouncer(150ms);
  const Clock::time_point t0{};
  EXPECT_FALSE(debouncer.remaining(t0));
  int reloads = 0;
  // Poll every millisecond of the burst and the quiet time after it, as a watcher would.
  for (auto t = t0; t <= t0 + 1000ms; t += 1ms) {
    auto sinceStart = t - t0;
    // Gives ten notices, at 0, 50, ... 450 ms. Each comes before the previous 150 ms wait has run
    // out, so nothing may fall due until 450 + 150 = 600 ms.
    if (sinceStart <= 450ms && sinceStart % 50ms == 0ms) debouncer.notice(t);
    // takeDue() has to clear the timer when it returns true: polling goes on until 1000 ms, and a
    // timer still set would count again at 601 ms.
    if (debouncer.takeDue(t)) {
      ++reloads;
      EXPECT_EQ(t, t0 + 450ms + 150ms);
    }
  }
  EXPECT_EQ(reloads, 1);
  EXPECT_FALSE(debouncer.remaining(t0 + 1000ms));
}

TEST(ReloadDebouncer, ANewNoticeReplacesThePendingTimer) {
  ReloadDebouncer debouncer(150ms);
  const Clock::time_point t0{};
  debouncer.notice(t0);
  EXPECT_EQ(debouncer.remaining(t0 + 50ms), 100ms);
  // Moves the due time from 150 to 250 ms, so at 150 ms there are still 100 ms to wait.
  debouncer.notice(t0 + 100ms);
  EXPECT_FALSE(debouncer.takeDue(t0 + 150ms));
  EXPECT_EQ(debouncer.remaining(t0 + 150ms), 100ms);
  EXPECT_FALSE(debouncer.takeDue(t0 + 249ms));
  EXPECT_TRUE(debouncer.takeDue(t0 + 250ms));
  EXPECT_FALSE(debouncer.takeDue(t0 + 400ms));
}

TEST(ReloadDebouncer, AnOverdueTimerHasNothingLeftToWait) {
  ReloadDebouncer debouncer(150ms);
  const Clock::time_point t0{};
  debouncer.notice(t0);
  // Due at 150 ms and asked at 500 ms, the plain difference would be -350 ms; the answer stops at
  // zero.
  EXPECT_EQ(debouncer.remaining(t0 + 500ms), Clock::duration::zero());
  EXPECT_TRUE(debouncer.takeDue(t0 + 500ms));
}

// Counts reloads and lets a test wait for the n-th one.
class ReloadCounter {
 public:
  Status reload() {
    std::lock_guard lock(mu_);
    ++count_;
    changed_.notify_all();
    return result_;
  }
  // Uses >= so that reloads which came before the call count too; returns false when the time runs
  // out.
  bool waitFor(int n) {
    std::unique_lock lock(mu_);
    // Generous: only a machine that stalls for seconds gets here late.
    return changed_.wait_for(lock, 20s, [&] { return count_ >= n; });
  }
  int count() {
    std::lock_guard lock(mu_);
    return count_;
  }
  void failWith(std::string text) {
    std::lock_guard lock(mu_);
    result_ = fail(std::move(text));
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int count_ = 0;
  Status result_;
};

class GuardrailsDevWatcherTest : public ::testing::Test {
 protected:
  // Longer than the product's delay, so a burst written without pauses always falls inside it.
  static constexpr auto kDelay = 300ms;

  // The callbacks capture the fixture, so the watcher must not outlive it. The tests keep it in a
  // local variable, which is destroyed before the fixture's members.
  std::unique_ptr<GuardrailsDevWatcher> start() {
    return GuardrailsDevWatcher::start(
        source.str(), [this] { return reloads.reload(); }, [this](const std::string& l) { log.add(l); }, kDelay);
  }

  // The temporary stream closes at the end of the statement, so the content is written out when
  // save() returns. The parent folder must exist already, since ofstream creates none.
  void save(const std::string& rel, const std::string& content) {
    std::ofstream(source.path() / rel, std::ios::binary | std::ios::trunc) << content;
  }

  TempDir source;
  ReloadCounter reloads;
  LogLines log;
};

TEST_F(GuardrailsDevWatcherTest, ABurstOfSavesReloadsOnce) {
  fs::create_directories(source.path() / "bin");
  auto watcher = start();
  ASSERT_TRUE(watcher);
  for (int i = 0; i < 10; ++i) save(i % 2 ? "bin/rm" : "guardrails.zsh", "version " + std::to_string(i));
  ASSERT_TRUE(reloads.waitFor(1));
  // Several settle delays of quiet: a second reload would have come by now.
  std::this_thread::sleep_for(kDelay * 4);
  watcher->stop();
  EXPECT_EQ(reloads.count(), 1);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(GuardrailsDevWatcherTest, FoldersCreatedLaterAreWatchedToo) {
  auto watcher = start();
  ASSERT_TRUE(watcher);
  fs::create_directories(source.path() / "new/deeper");
  // The folder's own creation reloads; by then the watcher has added it and the one below.
  ASSERT_TRUE(reloads.waitFor(1));
  // Each save waits for the previous reload; saved together, they could merge into one and the
  // third would never come.
  save("new/deeper/file.txt", "hello");
  EXPECT_TRUE(reloads.waitFor(2));
  save("new/file.txt", "hello");
  EXPECT_TRUE(reloads.waitFor(3));
}

TEST_F(GuardrailsDevWatcherTest, FoldersPresentAtStartAreWatched) {
  fs::create_directories(source.path() / "hooks/nested");
  auto watcher = start();
  ASSERT_TRUE(watcher);
  save("hooks/nested/pre-tool-use.sh", "#!/bin/sh\n");
  EXPECT_TRUE(reloads.waitFor(1));
}

TEST_F(GuardrailsDevWatcherTest, NothingReloadsAfterStop) {
  auto watcher = start();
  ASSERT_TRUE(watcher);
  watcher->stop();
  watcher->stop();
  save("guardrails.zsh", "changed");
  std::this_thread::sleep_for(kDelay * 3);
  EXPECT_EQ(reloads.count(), 0);
}

TEST_F(GuardrailsDevWatcherTest, AFailedReloadIsLoggedAndWatchingGoesOn) {
  reloads.failWith("cannot read x: boom");
  auto watcher = start();
  ASSERT_TRUE(watcher);
  save("a.txt", "1");
  ASSERT_TRUE(reloads.waitFor(1));
  save("a.txt", "2");
  ASSERT_TRUE(reloads.waitFor(2));
  // The count rises inside reload(), before the watcher has the failed Status to log, so waitFor()
  // alone does not prove that the line for that reload is there.
  watcher->stop();
  auto lines = log.lines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "guardrails reload: cannot read x: boom");
}

TEST_F(GuardrailsDevWatcherTest, AMissingSourceFolderIsReportedAndNothingRuns) {
  std::string missing = source.str() + "/gone";
  auto watcher = GuardrailsDevWatcher::start(
      missing, [this] { return reloads.reload(); }, [this](const std::string& l) { log.add(l); }, kDelay);
  EXPECT_FALSE(watcher);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "guardrails watcher add dirs: inotify_add_watch " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace quillet::guardrails
