// The setup file: its exact form, how damaged files are read, and that concurrent or
// interrupted rewrites never lose data.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// A writer killed at an arbitrary moment must leave the previous or the new file, never a
// truncated one: a truncated file reads as an empty record and would reset onboarding.
TEST(SetupStore, WriterKilledMidSaveLeavesAParseableFile) {
  TempDir dir;
  const std::string path = dir.str() + "/setup.json";
  // A large record makes every write take long enough to be interrupted in the middle.
  const std::string bulk(4 << 20, 'x');
  SetupStore store(path);
  ASSERT_TRUE(store.update([&](SetupState& s) {
    s.completed = true;
    s.preferences["bulk"] = bulk;
  }));

  for (int round = 0; round < 4; ++round) {
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      SetupStore childStore(path);
      for (int i = 0;; ++i) {
        (void)childStore.update([&](SetupState& s) {
          s.preferences["counter"] = std::to_string(i);
          s.preferences["bulk"] = bulk;
        });
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(60 + 37 * round));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto text = platform::readFile(path);
    ASSERT_TRUE(text.has_value());
    auto state = decodeSetupState(*text);
    ASSERT_TRUE(state.has_value()) << "round " << round << ": file of " << text->size() << " bytes";
    EXPECT_TRUE(state->completed);
    EXPECT_EQ(state->preferences.at("bulk").size(), bulk.size());
  }
}

}  // namespace
}  // namespace quillet::setup
