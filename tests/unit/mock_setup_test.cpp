// Mock mode's simulated installs: the events and their order, the pace, and the elapsed values
// of the simulated queue, without touching the machine.
#include <gtest/gtest.h>

#include <chrono>

#include "../support/RecordingEventSink.h"
#include "setup/InstallCommands.h"
#include "setup/MockSetup.h"

namespace quillet::setup {
namespace {

using quillet::testing::RecordedEvent;
using quillet::testing::RecordingEventSink;
using namespace std::chrono_literals;

std::vector<std::string> names(const std::vector<RecordedEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name);
  return out;
}

bool hasEvent(const std::vector<RecordedEvent>& events, const std::string& name) {
  for (const auto& e : events) {
    if (e.name == name) return true;
  }
  return false;
}

// A pace that does not wait but remembers what it was asked.
struct RecordedPace {
  // Guards the list, since a pause may be asked for on a thread other than the test's.
  std::mutex mu;
  std::vector<std::chrono::milliseconds> pauses;
  // The returned function keeps a pointer to this object, so the object must outlive the MockSetup
  // that holds the function. The tests declare the pace before the mock for that reason: locals
  // are destroyed in reverse order.
  MockSetup::Pace fn() {
    return [this](std::stop_token, std::chrono::milliseconds d) {
      std::lock_guard lock(mu);
      pauses.push_back(d);
      return true;
    };
  }
};

TEST(MockTicks, EveryEntryReportsItsOwnElapsedSecondsFromOne) {
  struct Case {
    size_t lines;
    // Ticks that earlier entries of the queue have already reported. The total goes on from here
    // while the entry's own count restarts at 1: three lines after 5 ticks give (1,6), (2,7),
    // (3,8).
    int before;
    std::vector<std::pair<int, int>> expected;  // current, total
  };
  const std::vector<Case> cases = {
      {5, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      // Three lines of 1666 ms: a report after each.
      {3, 5, {{1, 6}, {2, 7}, {3, 8}}},
      // Ten lines of 500 ms: a report every second line.
      {10, 3, {{1, 4}, {2, 5}, {3, 6}, {4, 7}, {5, 8}}},
      // An entry after a short one still starts at 1 (the count of five per earlier entry
      // would have made this -1).
      {5, 3, {{1, 4}, {2, 5}, {3, 6}, {4, 7}, {5, 8}}},
      {0, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines after " + std::to_string(c.before) + " ticks");
    std::vector<std::pair<int, int>> got;
    for (const auto& t : mockEntryTicks(c.lines, c.before)) got.emplace_back(t.currentElapsed, t.totalElapsed);
    EXPECT_EQ(got, c.expected);
  }
  // About five seconds are shared among an entry's lines in whole milliseconds: 5000 / 3 gives
  // 1666. The pause does not drop below 40 ms, so 200 lines wait 40 each and not 25.
  EXPECT_EQ(mockLinePause(5), 1000ms);
  EXPECT_EQ(mockLinePause(3), 1666ms);
  EXPECT_EQ(mockLinePause(200), 40ms);
}

// The system this program was built for, as the application uses it in mock mode.
const platform::SetupPlatform& host() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid for every test.
  static const auto platform = platform::hostSetupPlatform({}, xcodeToolsInstallScript());
  return platform;
}

TEST(MockOutput, KnownIdsHaveTheirLinesAndOthersTheGenericThree) {
  // The Mac platform is built by name, not taken from the host, so these texts are checked on
  // whatever system runs the tests.
  const auto mac = platform::macSetupPlatform({}, xcodeToolsInstallScript());
  auto out = [&](const std::string& id) { return getMockOutput(id, mac); };
  EXPECT_EQ(out("git").size(), 5u);
  EXPECT_EQ(out("git")[0], "\x1b[34m==>\x1b[0m Downloading git 2.47.1...");
  EXPECT_EQ(out("git")[2], "\x1b[34m==>\x1b[0m Pouring git--2.47.1.arm64_sequoia.bottle.tar.gz");
  EXPECT_EQ(out("git")[4], "    /opt/homebrew/Cellar/git/2.47.1: 1,648 files, 52.1MB");
  EXPECT_EQ(out("git")[1], std::string(72, '#') + " 100.0%");
  EXPECT_EQ(out("homebrew").size(), 10u);
  EXPECT_EQ(out("homebrew")[1], "/opt/homebrew/bin/brew");
  EXPECT_EQ(out("xcode-tools"), (std::vector<std::string>{"\x1b[34m==>\x1b[0m Installing Xcode Command Line Tools...",
                                                          std::string(72, '#') + " 100.0%",
                                                          "\x1b[32m==>\x1b[0m Xcode Command Line Tools installed!"}));
  EXPECT_EQ(out("nerd-font").size(), 5u);
  EXPECT_EQ(out("nerd-font")[3],
            "\x1b[34m==>\x1b[0m Moving Font 'JetBrainsMonoNerdFont-Regular.ttf' to '/Users/user/Library/Fonts/'");
  EXPECT_EQ(out("claude").size(), 5u);
  EXPECT_EQ(out("codex"), (std::vector<std::string>{"added 1 package in 4s", "", "\x1b[32m+ @openai/codex@0.1.0\x1b[0m",
                                                    "installed 1 package globally"}));
  EXPECT_EQ(out("opencode").size(), 4u);
  EXPECT_EQ(out("rust"), (std::vector<std::string>{"\x1b[34m==>\x1b[0m Installing rust...",
                                                   std::string(72, '#') + " 100.0%", "\x1b[32m==>\x1b[0m Done!"}));
}

TEST(MockOutput, OnLinuxTheLinesNameLinuxFoldersAndTheSystemsPackageManager) {
  const auto onLinux = platform::linuxSetupPlatform();
  auto out = [&](const std::string& id) { return getMockOutput(id, onLinux); };
  // The tag depends on the processor, so the test accepts either value and then puts the one it
  // got into the expected file name.
  const std::string tag = onLinux.installerWords.bottleTag;
  EXPECT_TRUE(tag == "x86_64_linux" || tag == "arm64_linux") << tag;
  EXPECT_EQ(out("git")[2], "\x1b[34m==>\x1b[0m Pouring git--2.47.1." + tag + ".bottle.tar.gz");
  EXPECT_EQ(out("git")[4], "    /home/linuxbrew/.linuxbrew/Cellar/git/2.47.1: 1,648 files, 52.1MB");
  EXPECT_EQ(out("homebrew")[1], "/home/linuxbrew/.linuxbrew/bin/brew");
  EXPECT_EQ(out("homebrew")[3], "/home/linuxbrew/.linuxbrew/share/man/man1/brew.1");
  EXPECT_EQ(out("xcode-tools").front(), "Reading package lists... Done");
  EXPECT_EQ(out("xcode-tools").back(), "\x1b[32m==>\x1b[0m Build tools installed!");
  EXPECT_EQ(out("nerd-font")[2],
            "\x1b[34m==>\x1b[0m Unpacking 'JetBrainsMonoNerdFont-Regular.ttf' into "
            "'/home/user/.local/share/fonts/JetBrainsMonoNerdFont/'");
  // Nothing of a Mac in any line of any id.
  for (const char* id : {"go", "jq", "uv", "git", "node", "python", "ripgrep", "homebrew", "xcode-tools", "nerd-font",
                         "claude", "codex", "opencode", "rust"}) {
    // The search is case-sensitive: "Xcode" is caught in a line, while the lower-case "xcode" of
    // the id itself would not be.
    for (const auto& line : out(id)) {
      for (const char* mac : {"/opt/homebrew", "sequoia", "/Users/", "Library", "Xcode", "Cask"}) {
        EXPECT_EQ(line.find(mac), std::string::npos) << id << ": " << line;
      }
    }
  }
}

TEST(MockQueue, OneEntrySendsItsRowsFiveLinesWithProgressAndTheFinalReport) {
  RecordingEventSink sink;
  RecordedPace pace;
  MockSetup mock(sink, {}, pace.fn());
  mock.runQueuedInstalls({"git"});
  // The final report is the one progress event with the status "done". The name is tested before
  // the argument is read, so events of other kinds are never looked into for a status, and the
  // empty check comes first because back() needs an element.
  ASSERT_TRUE(sink.waitUntil([](const auto& events) {
    return !events.empty() && events.back().name == "setup:queue-progress" && (*events.back().arg)["status"] == "done";
  }));
  // Stopping before the events are copied makes the list final, so the exact comparison below
  // cannot meet a late arrival.
  mock.stop();
  const auto events = sink.events();
  // Two events open the entry, five pairs of output and progress follow, and three close it, 15 in
  // all. The indexes used below rest on this order, so it is asserted first and a mismatch ends
  // the test.
  const std::vector<std::string> expected = {
      "setup:dep-status",     "setup:queue-progress", "setup:output",       "setup:queue-progress",
      "setup:output",         "setup:queue-progress", "setup:output",       "setup:queue-progress",
      "setup:output",         "setup:queue-progress", "setup:output",       "setup:queue-progress",
      "setup:dep-status",     "setup:install-done",   "setup:queue-progress"};
  ASSERT_EQ(names(events), expected);
  EXPECT_EQ(*events[0].arg, nlohmann::json::parse(R"({"id":"git","name":"Git","description":"","status":"installing"})"));
  EXPECT_EQ(*events[1].arg, nlohmann::json::parse(R"({"currentDepId":"git","currentDepName":"Git","completedCount":0,
      "totalCount":1,"currentElapsed":0,"currentEstimate":30,"totalElapsed":0,"totalEstimate":30,"status":"installing",
      "failedDeps":null})"));
  // Each line goes out with a carriage return and a line feed added. The lines come from the
  // host's platform, because the mock was not given another.
  EXPECT_EQ(events[2].arg->get<std::string>(), getMockOutput("git", host())[0] + "\r\n");
  for (int tick = 1; tick <= 5; ++tick) {
    // Progress reports follow the output lines at odd positions: tick 1 is event 3 and tick 5 is
    // event 11.
    const auto& p = *events[static_cast<size_t>(1 + 2 * tick)].arg;
    EXPECT_EQ(p["currentElapsed"], tick);
    EXPECT_EQ(p["totalElapsed"], tick);
  }
  EXPECT_EQ((*events[12].arg)["status"], "installed");
  EXPECT_EQ(events[13].args, (nlohmann::json::array_t{"git", true, ""}));
  // The last report names no current entry and sets its own count and estimate back to 0, but
  // keeps the totals: 5 ticks elapsed of an estimated 30.
  EXPECT_EQ(*events[14].arg, nlohmann::json::parse(R"({"currentDepId":"","currentDepName":"","completedCount":1,
      "totalCount":1,"currentElapsed":0,"currentEstimate":0,"totalElapsed":5,"totalEstimate":30,"status":"done",
      "failedDeps":null})"));
  // One pause for each of git's five lines, 5000 / 5 = 1000 ms each.
  EXPECT_EQ(pace.pauses, std::vector<std::chrono::milliseconds>(5, 1000ms));
  EXPECT_FALSE(hasEvent(events, "setup:install-start")) << "the simulated queue sends no start event";
}

TEST(MockQueue, EntriesRunInCatalogueOrderAndElapsedNeverGoesBelowZero) {
  RecordingEventSink sink;
  RecordedPace pace;
  MockSetup mock(sink, {}, pace.fn());
  // Asked for in a mixed order on purpose: the expected order below differs from this one, so a
  // queue that simply ran its input as given would fail.
  mock.runQueuedInstalls({"claude", "rust", "homebrew", "git"});
  ASSERT_TRUE(sink.waitUntil([](const auto& events) {
    return !events.empty() && events.back().name == "setup:queue-progress" && (*events.back().arg)["status"] == "done";
  }));
  std::vector<std::string> done;
  // Starts below zero so that a first report of 0 passes. Equal totals are allowed as well, since
  // the final report repeats the total of the last tick.
  int lastTotal = -1;
  for (const auto& e : sink.events()) {
    if (e.name == "setup:install-done") done.push_back(e.args[0].get<std::string>());
    if (e.name == "setup:queue-progress") {
      EXPECT_GE((*e.arg)["currentElapsed"].get<int>(), 0);
      EXPECT_GE((*e.arg)["totalElapsed"].get<int>(), lastTotal);
      lastTotal = (*e.arg)["totalElapsed"].get<int>();
    }
  }
  EXPECT_EQ(done, (std::vector<std::string>{"homebrew", "git", "claude", "rust"}));
  // homebrew 5, git 5, claude 5, rust 3 reports
  EXPECT_EQ(lastTotal, 18);
}

// With no entries there is nothing to announce or pause for, yet the end must still be reported,
// or a listener waiting for "done" would wait forever.
TEST(MockQueue, AnEmptyQueueSendsOnlyTheFinalReport) {
  RecordingEventSink sink;
  RecordedPace pace;
  MockSetup mock(sink, {}, pace.fn());
  mock.runQueuedInstalls({});
  ASSERT_TRUE(sink.waitUntil([](const auto& events) { return !events.empty(); }));
  mock.stop();
  const auto events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ((*events[0].arg)["status"], "done");
  EXPECT_EQ((*events[0].arg)["totalCount"], 0);
  EXPECT_TRUE((*events[0].arg)["failedDeps"].is_null());
}

TEST(MockSingleInstalls, StartLinesAndSuccessInTheirOwnEventFamily) {
  RecordingEventSink sink;
  RecordedPace pace;
  // The callback supplies the message sent with the start event. The second mock below gets none,
  // and its start event carries an empty message.
  MockSetup mock(sink, [](const std::string& id) { return installDisplayName(id); }, pace.fn());
  ASSERT_TRUE(mock.runAIToolInstall("codex"));
  // Codex has four lines, so a start, four outputs and an end make six events.
  ASSERT_TRUE(sink.waitUntil([](const auto& events) { return events.size() == 6; }));
  auto events = sink.events();
  EXPECT_EQ(events[0].name, "setup:ai-install-start");
  EXPECT_EQ(events[0].args, (nlohmann::json::array_t{"codex", "Installing Codex"}));
  for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(events[i].name, "setup:ai-output");
  // The second of codex's lines is empty, and an empty line is still sent, as its line end alone.
  EXPECT_EQ(events[2].arg->get<std::string>(), "\r\n");
  EXPECT_EQ(events[5].name, "setup:ai-install-done");
  EXPECT_EQ(events[5].args, (nlohmann::json::array_t{"codex", true, ""}));

  RecordingEventSink single;
  MockSetup other(single, {}, pace.fn());
  ASSERT_TRUE(other.runSetupInstall("rust"));
  // Rust has the three generic lines, which with the start and the end make five events.
  ASSERT_TRUE(single.waitUntil([](const auto& events) { return events.size() == 5; }));
  events = single.events();
  EXPECT_EQ(events[0].args, (nlohmann::json::array_t{"rust", ""})) << "an id outside the table starts with no message";
  EXPECT_EQ(events[4].args, (nlohmann::json::array_t{"rust", true, ""}));
  // Both mocks record into the same pace, so this covers both installs. A single install waits a
  // fixed 40 ms, unlike a queued entry, which spreads its lines over five seconds.
  for (const auto& p : pace.pauses) EXPECT_EQ(p, 40ms);
}

TEST(MockSetupStop, NothingIsSentAfterStopAndLaterRunsStartNothing) {
  RecordingEventSink sink;
  MockSetup mock(sink, {});  // real pace: about five seconds per entry
  mock.runQueuedInstalls({"git", "go"});
  // Three events are the status, the opening report and the first line, so the stop falls early in
  // git's five seconds and well before its end.
  ASSERT_TRUE(sink.waitUntil([](const auto& events) { return events.size() >= 3; }));
  mock.stop();
  const size_t count = sink.events().size();
  EXPECT_FALSE(hasEvent(sink.events(), "setup:install-done"));
  mock.runQueuedInstalls({"jq"});
  // A run asked for after the stop still returns true, so the return value does not tell that an
  // install was started. Only the unchanged event count below shows that nothing ran.
  EXPECT_TRUE(mock.runSetupInstall("jq"));
  // Leaves time for a run started by mistake to send something. Its first event would need no
  // pause, so 100 ms is ample.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(sink.events().size(), count);
}

}  // namespace
}  // namespace quillet::setup
