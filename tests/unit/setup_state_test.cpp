// The setup file: its exact form, how damaged files are read, and that concurrent or
// interrupted rewrites never lose data.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "setup/SetupState.h"
#include "setup/SetupStore.h"
#include "../support/TempHome.h"

namespace quillet::setup {
namespace {

using quillet::testing::TempDir;

TEST(SetupStateEncoding, FullRecordKeepsFieldOrderAndSortsPreferences) {
  SetupState state;
  state.completed = true;
  state.completedAt = "2026-03-01T10:00:00Z";
  state.workspacePath = "/home/u/quillet";
  state.aiTools = {"codex", "claude"};
  state.depsSkipped = true;
  state.preferences = {{"workspaceOnly", "true"}, {"defaultClient", "codex"}};
  EXPECT_EQ(encodeSetupState(state),
            "{\n"
            "  \"completed\": true,\n"
            "  \"completedAt\": \"2026-03-01T10:00:00Z\",\n"
            "  \"workspacePath\": \"/home/u/quillet\",\n"
            "  \"aiTools\": [\n"
            "    \"codex\",\n"
            "    \"claude\"\n"
            "  ],\n"
            "  \"depsSkipped\": true,\n"
            "  \"preferences\": {\n"
            "    \"defaultClient\": \"codex\",\n"
            "    \"workspaceOnly\": \"true\"\n"
            "  }\n"
            "}");
}

TEST(SetupStateEncoding, EmptyFieldsAndFalseDepsSkippedAreLeftOut) {
  EXPECT_EQ(encodeSetupState(SetupState{}), "{\n  \"completed\": false\n}");
}

TEST(SetupStateEncoding, RoundTripsThroughDecode) {
  SetupState state;
  state.completed = true;
  state.workspacePath = "/w \"quoted\" \\ ü";
  state.aiTools = {"claude"};
  state.preferences = {{"k", "line\nbreak"}};
  auto back = decodeSetupState(encodeSetupState(state));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, state);
}

TEST(SetupStateDecoding, DamagedOrForeignContentIsAnError) {
  const char* cases[] = {
      "",                                      // truncated to nothing
      "{\n  \"completed\": true,\n  \"work",   // truncated in the middle
      "[true]",                                // not an object
      "\"completed\"",                         //
      "{\"completed\": \"yes\"}",              // wrong types
      "{\"aiTools\": \"claude\"}",             //
      "{\"aiTools\": [1]}",                    //
      "{\"preferences\": {\"a\": 1}}",         //
      "{\"preferences\": []}",                 //
  };
  for (const char* text : cases) {
    EXPECT_FALSE(decodeSetupState(text).has_value()) << text;
  }
}

TEST(SetupStateDecoding, UnknownKeysAndNullsAreIgnored) {
  auto state = decodeSetupState(
      R"({"completed": true, "future": {"x": 1}, "workspacePath": null, "aiTools": ["claude"],
          "preferences": {"a": "1", "b": null}})");
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->completed);
  EXPECT_EQ(state->workspacePath, "");
  EXPECT_EQ(state->aiTools, std::vector<std::string>{"claude"});
  EXPECT_EQ(state->preferences.at("a"), "1");
  EXPECT_EQ(state->preferences.at("b"), "");
}

TEST(SetupStore, MissingOrCorruptFileLoadsAsEmptyRecord) {
  TempDir dir;
  SetupStore store(dir.str() + "/setup.json");
  EXPECT_EQ(store.load(), SetupState{});
  dir.write("setup.json", "{\"completed\": tru");
  EXPECT_EQ(store.load(), SetupState{});
}

TEST(SetupStore, RewriteOfCorruptFileHoldsOnlyWhatWasSet) {
  TempDir dir;
  dir.write("setup.json", "\x01garbage{{");
  SetupStore store(dir.str() + "/setup.json");
  ASSERT_TRUE(store.update([](SetupState& s) { s.preferences["a"] = "1"; }));
  EXPECT_EQ(*platform::readFile(store.path()),
            "{\n  \"completed\": false,\n  \"preferences\": {\n    \"a\": \"1\"\n  }\n}");
}

TEST(SetupStore, UpdateKeepsFieldsItDoesNotTouchAndWritesMode0644) {
  TempDir dir;
  SetupStore store(dir.str() + "/setup.json");
  ::umask(077);  // the file's mode must not depend on the process's umask
  ASSERT_TRUE(store.update([](SetupState& s) {
    s.completed = true;
    s.aiTools = {"claude"};
  }));
  ::umask(022);
  ASSERT_TRUE(store.update([](SetupState& s) { s.preferences["x"] = "y"; }));
  SetupState state = store.load();
  EXPECT_TRUE(state.completed);
  EXPECT_EQ(state.aiTools, std::vector<std::string>{"claude"});
  EXPECT_EQ(state.preferences.at("x"), "y");
  struct stat st{};
  ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(SetupStore, UpdateDoesNotCreateTheFolder) {
  TempDir dir;
  SetupStore store(dir.str() + "/missing/setup.json");
  auto written = store.update([](SetupState& s) { s.depsSkipped = false; });
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().message.find("No such file or directory"), std::string::npos)
      << written.error().message;
  EXPECT_FALSE(platform::pathExists(dir.str() + "/missing"));
}

TEST(SetupStore, ConcurrentUpdatesFromSeparateStoresAllPersist) {
  TempDir dir;
  const std::string path = dir.str() + "/setup.json";
  constexpr int kThreads = 12;
  constexpr int kPerThread = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A store of its own per thread: the lock must be the process's, not the object's.
      SetupStore store(path);
      for (int i = 0; i < kPerThread; ++i) {
        std::string key = "t" + std::to_string(t) + "-" + std::to_string(i);
        ASSERT_TRUE(store.update([&](SetupState& s) { s.preferences[key] = std::to_string(i); }));
      }
    });
  }
  for (auto& th : threads) th.join();
  SetupState state = SetupStore(path).load();
  EXPECT_EQ(state.preferences.size(), static_cast<size_t>(kThreads * kPerThread));
}

// Runs `body` in a child process and kills it with SIGKILL as it enters its `nth` write call,
// the worst moment for a file being rewritten. Without permission to trace the child, kills it
// after `fallbackDelay` instead. Returns whether the child died of the kill.
bool killChildAtWrite(int nth, std::chrono::milliseconds fallbackDelay,
                      const std::function<void()>& body) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    bool traced = ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0;
    if (traced) ::raise(SIGSTOP);
    body();
    ::_exit(0);
  }
  int status = 0;
  bool traced = ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status) &&
                ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                         reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) == 0;
  if (traced) {
    int writes = 0;
    int deliver = 0;
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver))) != 0) break;
      deliver = 0;
      if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return false;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        deliver = WSTOPSIG(status);
        continue;
      }
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0) break;
      bool isWrite = info.entry.nr == SYS_write || info.entry.nr == SYS_pwrite64 ||
                     info.entry.nr == SYS_writev;
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && isWrite && ++writes == nth) break;
    }
  } else {
    std::this_thread::sleep_for(fallbackDelay);
  }
  ::kill(child, SIGKILL);
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A writer killed in the middle of a save must leave the previous or the new file, never a
// truncated one: a truncated file reads as an empty record and would silently reset onboarding.
TEST(SetupStore, WriterKilledMidSaveLeavesAParseableFile) {
  TempDir dir;
  const std::string path = dir.str() + "/setup.json";
  const std::string bulk(256 << 10, 'x');
  SetupStore store(path);
  ASSERT_TRUE(store.update([&](SetupState& s) {
    s.completed = true;
    s.preferences["bulk"] = bulk;
  }));

  for (int nth = 1; nth <= 4; ++nth) {
    ASSERT_TRUE(killChildAtWrite(nth, std::chrono::milliseconds(20 * nth), [&] {
      SetupStore childStore(path);
      for (int i = 0;; ++i) {
        (void)childStore.update([&](SetupState& s) {
          s.preferences["counter"] = std::to_string(i);
          s.preferences["bulk"] = bulk;
        });
      }
    }));
    auto text = platform::readFile(path);
    ASSERT_TRUE(text.has_value());
    auto state = decodeSetupState(*text);
    ASSERT_TRUE(state.has_value()) << "killed at write " << nth << ": file of " << text->size() << " bytes";
    EXPECT_TRUE(state->completed);
    EXPECT_EQ(state->preferences.at("bulk").size(), bulk.size());
  }
}

// A write that runs out of space fails and leaves the previous file as it was. The child
// process gets a file-size limit, which makes its writes fail the way a full disk does.
TEST(SetupStore, WriteThatRunsOutOfSpaceKeepsThePreviousFile) {
  TempDir dir;
  const std::string path = dir.str() + "/setup.json";
  SetupStore store(path);
  ASSERT_TRUE(store.update([](SetupState& s) {
    s.completed = true;
    s.preferences["defaultClient"] = "codex";
  }));
  const std::string before = *platform::readFile(path);

  pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
    struct rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1024;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    auto written = SetupStore(path).update([](SetupState& s) { s.preferences["big"] = std::string(8192, 'y'); });
    ::_exit(written.has_value() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must be reported";
  EXPECT_EQ(*platform::readFile(path), before);
}

}  // namespace
}  // namespace quillet::setup
