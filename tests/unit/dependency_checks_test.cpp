// Detection of the catalogue tools against fake programs: on PATH, in the common tool folders of
// a temporary HOME, at the placeholder locations of a Mac without the Command Line Tools.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "platform/ProcessRunner.h"
#include "setup/DependencyCatalog.h"
#include "setup/DependencyChecker.h"
#include "setup/DependencyStatus.h"

namespace quillet::setup {
namespace {

namespace fs = std::filesystem;
using quillet::testing::FakeMachineTest;
using quillet::testing::readLines;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;
using quillet::testing::writeFakeTool;
using quillet::testing::writeRecordingTool;

// A machine of our own: HOME, one PATH folder, the placeholder folder and a call log.
class DependencyChecks : public FakeMachineTest {
 protected:
  // PATH holds the test's own tools first, then the placeholder folder, then the managed
  // environment. The last two are there on purpose: a plain PATH search would accept them, so a
  // test can show that the checker treats them differently.
  DependencyChecks()
      : placeholderBin_(root_.path() / "usr/bin"),
        path_("PATH", (bin_.string() + ":" + placeholderBin_.string() + ":" + home_.str() + "/quillet/venv/bin").c_str()) {
    fs::create_directories(placeholderBin_);
    // The fixed system locations are moved into the temporary tree, so the git, python3 and system
    // fonts of the real machine do not affect the result.
    options_.gitPlaceholderPath = (placeholderBin_ / "git").string();
    options_.systemPythonPath = (placeholderBin_ / "python3").string();
    options_.systemFontDirs = {(root_.path() / "SystemFonts").string()};
  }

  // Each call builds a new checker from the current options, so nothing kept inside a checker
  // object can pass from one check to the next.
  DependencyChecker checker() const { return DependencyChecker(runner_, options_); }
  void installXcodeSelect() { writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools"); }
  // A log line is the tag, a space and the arguments. The space in the comparison keeps a tag from
  // matching a longer one that begins with it, such as python3 and python3.13.
  bool wasRun(const std::string& tag) const {
    for (const auto& line : calls()) {
      if (line.starts_with(tag + " ")) return true;
    }
    return false;
  }

  // Must stay declared before path_: members are initialised in declaration order, and path_
  // builds its value from this folder.
  fs::path placeholderBin_;
  ScopedEnv path_;
  platform::ProcessRunner runner_;
  DependencyCheckerOptions options_;
};

TEST_F(DependencyChecks, VersionIsTheFirstLineOfTheToolsOutput) {
  // Written by hand because the output starts with an empty line and an indented one. The version
  // is therefore the first line with text in it, trimmed, and the second Homebrew line is ignored.
  writeFakeTool(bin_ / "brew", "echo \"brew $*\" >> '" + log_.string() +
                                   "'\nprintf '\\n  Homebrew 4.4.9\\nHomebrew/homebrew-core (git revision 1)\\n'\n");
  auto found = checker().checkDep("homebrew");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.version, "Homebrew 4.4.9");
  EXPECT_EQ(calls(), std::vector<std::string>{"brew --version"});
}

// The id is not always the command name (ripgrep runs rg), and go takes "version" without dashes.
// claude, codex and opencode can be checked although they are not among the ten catalogue rows.
TEST_F(DependencyChecks, EachIdRunsItsCommandWithItsArgument) {
  struct Case {
    std::string id, command, argument;
  };
  const std::vector<Case> cases = {
      {"go", "go", "version"},        {"node", "node", "--version"},     {"uv", "uv", "--version"},
      {"ripgrep", "rg", "--version"}, {"jq", "jq", "--version"},         {"claude", "claude", "--version"},
      {"codex", "codex", "--version"}, {"opencode", "opencode", "--version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Clearing the log for each row lets the last expectation demand exactly one call, with
    // exactly this argument.
    fs::remove(log_);
    EXPECT_FALSE(checker().checkDep(c.id).found);
    writeRecordingTool(bin_ / c.command, c.command, log_, c.command + " 1.2.3");
    auto found = checker().checkDep(c.id);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.version, c.command + " 1.2.3");
    EXPECT_EQ(calls(), std::vector<std::string>{c.command + " " + c.argument});
  }
  // An unknown id is reported as not found and raises no error.
  EXPECT_FALSE(checker().checkDep("rust").found);
}

TEST_F(DependencyChecks, ToolsInTheCommonFoldersOfHomeAreFound) {
  // Neither folder is on PATH in this fixture, so both tools are reached through the common
  // folders under HOME.
  writeRecordingTool(home_.path() / ".local/bin/jq", "jq", log_, "jq-1.7.1");
  writeRecordingTool(home_.path() / "go/bin/go", "go", log_, "go version go1.26.1 darwin/arm64");
  EXPECT_EQ(checker().checkDep("jq").version, "jq-1.7.1");
  EXPECT_EQ(checker().checkDep("go").version, "go version go1.26.1 darwin/arm64");
}

TEST_F(DependencyChecks, AToolThatFailsToRunIsInstalledWithoutVersion) {
  // The fake prints a version but exits with 3. Being found depends on the file being there, while
  // the output of a failed run is discarded.
  writeRecordingTool(bin_ / "node", "node", log_, "v22.12.0", 3);
  auto found = checker().checkDep("node");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.version, "");
}

TEST_F(DependencyChecks, NothingIsRememberedBetweenChecks) {
  // The same id is asked for before the tool exists, while it exists and after it is removed.
  // Remembering either a hit or a miss would break one of the later steps.
  EXPECT_FALSE(checker().checkDep("ripgrep").found);
  writeRecordingTool(bin_ / "rg", "rg", log_, "ripgrep 14.1.1");
  EXPECT_EQ(checker().checkDep("ripgrep").version, "ripgrep 14.1.1");
  fs::remove(bin_ / "rg");
  EXPECT_FALSE(checker().checkDep("ripgrep").found);
}

TEST_F(DependencyChecks, PlaceholderGitCountsOnlyOnceTheCommandLineToolsAreInstalled) {
  // The placeholder folder is on PATH, so an ordinary lookup would report this git as installed.
  // On a Mac without the Command Line Tools, running the real one brings up an installation prompt
  // instead of a version.
  writeRecordingTool(placeholderBin_ / "git", "git", log_, "git version 2.39.5 (Apple Git-154)");
  EXPECT_FALSE(checker().checkDep("git").found);
  EXPECT_FALSE(checker().checkDep("xcode-tools").found);
  // Has to be checked before xcode-select is installed, because from then on the placeholder git
  // is run for its version.
  EXPECT_FALSE(wasRun("git")) << "the placeholder must not be run";

  installXcodeSelect();
  auto found = checker().checkDep("git");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.version, "git version 2.39.5 (Apple Git-154)");
  EXPECT_TRUE(wasRun("xcode-select"));
  auto tools = checker().checkDep("xcode-tools");
  EXPECT_TRUE(tools.found);
  // The version is a fixed word, not the folder that xcode-select printed.
  EXPECT_EQ(tools.version, "installed");
}

TEST_F(DependencyChecks, AGitElsewhereCountsWithoutTheCommandLineTools) {
  // Both programs exist and xcode-select does not. The differing version texts tell which of the
  // two was run.
  writeRecordingTool(placeholderBin_ / "git", "placeholder-git", log_, "git version 2.39.5");
  writeRecordingTool(bin_ / "git", "git", log_, "git version 2.47.1");
  EXPECT_EQ(checker().checkDep("git").version, "git version 2.47.1");
}

TEST_F(DependencyChecks, AFailingXcodeSelectMeansNoCommandLineTools) {
  // The program is there but exits with 2, so finding xcode-select is not enough: its run has to
  // succeed.
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "", 2);
  EXPECT_FALSE(checker().isXcodeInstalled());
  EXPECT_FALSE(checker().checkDep("xcode-tools").found);
}

TEST(ManagedPythonPath, OnlyTheEnvironmentsBinFolderCounts) {
  TempHome home;
  const std::string venv = home.str() + "/quillet/venv";
  EXPECT_TRUE(isManagedPythonPath(venv + "/bin"));
  EXPECT_TRUE(isManagedPythonPath(venv + "/bin/"));
  EXPECT_TRUE(isManagedPythonPath(venv + "/bin/python3"));
  // No environment is created on disk here, so the answer comes from the path text:
  // lib/../bin/python3.13 has to be reduced to bin/python3.13 before it is compared.
  EXPECT_TRUE(isManagedPythonPath(venv + "/lib/../bin/python3.13"));
  // A comparison by plain text prefix would accept binx; the folder name has to match as a whole.
  EXPECT_FALSE(isManagedPythonPath(venv + "/binx/python3"));
  EXPECT_FALSE(isManagedPythonPath(venv + "/python3"));
  EXPECT_FALSE(isManagedPythonPath("/usr/bin/python3"));
  // With an empty HOME the environment's path would shrink to /quillet/venv. Without a known home
  // no path counts as managed, not even that one.
  ScopedEnv noHome("HOME", "");
  EXPECT_FALSE(isManagedPythonPath("/quillet/venv/bin/python3"));
}

// Where a fake interpreter is put.
enum class Place { Path, HomeLocalBin, ManagedEnv, Placeholder };

// The last two fields have defaults, so a row names them only for an interpreter that fails or
// that prints its version on standard error.
struct FakePython {
  Place place;
  std::string name;
  std::string output;
  int exitCode = 0;
  bool toStderr = false;
};

// xcodeTools decides whether a fake xcode-select is written for the row, and with it whether the
// placeholder may be tried.
struct PythonCase {
  std::string title;
  std::vector<FakePython> fakes;
  bool xcodeTools = false;
  std::string expectedVersion;  // "" = not found
};

TEST(PythonDetection, FindsTheFirstSupportedInterpreterThatIsTheUsersOwn) {
  // The lowest version accepted is 3.13, compared as numbers with the major part first: 3.12.7 is
  // refused, 3.13.0 passes, and 4.0 passes although its minor part is 0. A refused or failing
  // interpreter does not end the search: with python3 at 3.12.7 on PATH, python3.13 in .local/bin
  // is still found.
  const std::vector<PythonCase> cases = {
      {"only 3.12", {{Place::Path, "python3", "Python 3.12.7"}}, false, ""},
      {"3.13.0 accepted", {{Place::Path, "python3", "Python 3.13.0"}}, false, "Python 3.13.0"},
      {"4.0 accepted", {{Place::Path, "python3", "Python 4.0"}}, false, "Python 4.0"},
      {"version on standard error", {{Place::Path, "python3", "Python 3.13.2", 0, true}}, false, "Python 3.13.2"},
      {"failing interpreter skipped",
       {{Place::Path, "python3", "Python 3.14.0", 1}, {Place::Path, "python3.13", "Python 3.13.1"}},
       false,
       "Python 3.13.1"},
      {"python3 tried before python3.14",
       {{Place::Path, "python3", "Python 3.13.5"}, {Place::Path, "python3.14", "Python 3.14.0"}},
       false,
       "Python 3.13.5"},
      {"common folder searched after PATH",
       {{Place::Path, "python3", "Python 3.12.7"}, {Place::HomeLocalBin, "python3.13", "Python 3.13.3"}},
       false,
       "Python 3.13.3"},
      {"managed environment never taken", {{Place::ManagedEnv, "python3", "Python 3.13.1"}}, false, ""},
      {"placeholder not tried without the tools", {{Place::Placeholder, "python3", "Python 3.13.1"}}, false, ""},
      {"placeholder tried with the tools", {{Place::Placeholder, "python3", "Python 3.13.1"}}, true, "Python 3.13.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // Each row gets its own HOME, tree and log, so the interpreters of one row cannot be found by
    // the next.
    TempHome home;
    TempDir root;
    const fs::path bin = root.path() / "bin";
    const fs::path placeholder = root.path() / "usr/bin";
    const fs::path venvBin = home.path() / "quillet/venv/bin";
    const fs::path log = root.path() / "calls.log";
    fs::create_directories(bin);
    // The managed environment comes first on PATH, where a simple search would meet it before
    // anything else. The placeholder folder is left out, so here it is reached through
    // systemPythonPath alone.
    ScopedEnv path("PATH", (venvBin.string() + ":" + bin.string()).c_str());
    for (const auto& fake : c.fakes) {
      fs::path dir = fake.place == Place::Path           ? bin
                     : fake.place == Place::HomeLocalBin ? home.path() / ".local/bin"
                     : fake.place == Place::ManagedEnv   ? venvBin
                                                         : placeholder;
      // The script logs its full path before it prints or exits, so failed runs leave a trace too,
      // and the path shows which folder the program was started from.
      std::string body = "echo \"" + (dir / fake.name).string() + " $*\" >> '" + log.string() + "'\n";
      body += "echo '" + fake.output + "'" + (fake.toStderr ? " >&2" : "") + "\n";
      body += "exit " + std::to_string(fake.exitCode) + "\n";
      writeFakeTool(dir / fake.name, body);
    }
    if (c.xcodeTools) writeRecordingTool(bin / "xcode-select", "xcode-select", log, "/Library/Developer/CommandLineTools");

    platform::ProcessRunner runner;
    DependencyCheckerOptions options;
    options.systemPythonPath = (placeholder / "python3").string();
    DependencyChecker checker(runner, options);
    // The placeholder is the last candidate, as /usr/bin/python3 is on a Mac.
    auto candidates = checker.pythonCommandCandidates();
    // Managed interpreters are already filtered out of the candidate list, before any program is
    // asked for its version.
    for (const auto& candidate : candidates) EXPECT_FALSE(isManagedPythonPath(candidate)) << candidate;

    auto found = checker.checkDep("python");
    EXPECT_EQ(found.found, !c.expectedVersion.empty());
    EXPECT_EQ(found.version, c.expectedVersion);
    // A correct result does not prove that a forbidden interpreter was left alone, since it could
    // have been run and then refused. The log settles that; the placeholder may appear in it only
    // in the row that has the tools.
    for (const auto& line : readLines(log)) {
      EXPECT_FALSE(line.starts_with(venvBin.string())) << "ran the managed interpreter: " << line;
      if (!c.xcodeTools) {
        EXPECT_FALSE(line.starts_with(placeholder.string())) << "ran the placeholder: " << line;
      }
    }
  }
}

TEST_F(DependencyChecks, PythonCandidatesAreListedOnceInSearchOrder) {
  for (const char* name : {"python3", "python"}) writeRecordingTool(bin_ / name, name, log_, "Python 3.13.1");
  writeRecordingTool(home_.path() / ".local/bin/python3.13", "local", log_, "Python 3.13.1");
  writeRecordingTool(placeholderBin_ / "python3", "placeholder", log_, "Python 3.13.1");
  // The same program under a second name, as /bin/python3 is /usr/bin/python3 where /bin links
  // to /usr/bin: asking it for its version again would only repeat the answer.
  fs::create_symlink(bin_ / "python3", home_.path() / ".local/bin/python3");
  // PATH names first, then the common folders, the placeholder last; each program once although
  // the placeholder folder is on PATH too.
  const std::vector<std::string> expected = {
      (bin_ / "python3").string(), (bin_ / "python").string(),
      (home_.path() / ".local/bin/python3.13").string(), (placeholderBin_ / "python3").string()};
  // The placeholder is listed although no xcode-select exists in this test. The list says where to
  // look; whether the placeholder may be run is decided later, in the check itself.
  EXPECT_EQ(checker().pythonCommandCandidates(), expected);
}

TEST_F(DependencyChecks, TheFontIsFoundByItsFileName) {
  EXPECT_FALSE(checker().checkDep("nerd-font").found);
  // Another font in the right folder must not count. The files hold just "x", so the decision
  // rests on the file name and not on the content.
  home_.write("Library/Fonts/Inter-Regular.ttf", "x");
  EXPECT_FALSE(checker().checkDep("nerd-font").found);
  home_.write("Library/Fonts/JetBrainsMonoNerdFont-Regular.ttf", "x");
  auto found = checker().checkDep("nerd-font");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.version, "installed");
}

TEST_F(DependencyChecks, TheFontCountsInTheSystemFolderAndInAnyLetterCase) {
  // This name continues with MONO-BOLD where the other test's has -Regular, so a part of the name
  // is matched, without regard to case.
  root_.write("SystemFonts/JETBRAINSMONONERDFONTMONO-BOLD.TTF", "x");
  EXPECT_TRUE(checker().checkNerdFont().found);
}

TEST_F(DependencyChecks, CheckDependenciesSendsTwoEventsPerRowInCatalogueOrder) {
  writeRecordingTool(bin_ / "brew", "brew", log_, "Homebrew 4.4.9");
  writeRecordingTool(bin_ / "jq", "jq", log_, "jq-1.7.1");
  // Present but failing, to give the row an installed status without a version.
  writeRecordingTool(bin_ / "node", "node", log_, "", 1);
  RecordingEventSink sink;
  auto c = checker();
  DependencyStatus status(sink, c);
  auto rows = status.checkDependencies();

  const auto& catalog = dependencyCatalog();
  auto events = sink.events();
  // Ten rows with two events each. Row i owns events 2i and 2i+1, so node, row 4, has events 8 and
  // 9.
  ASSERT_EQ(events.size(), 20u);
  ASSERT_EQ(rows.size(), 10u);
  for (size_t i = 0; i < catalog.size(); ++i) {
    SCOPED_TRACE(catalog[i].id);
    const auto& before = events[2 * i];
    const auto& after = events[2 * i + 1];
    EXPECT_EQ(before.name, "setup:dep-status");
    EXPECT_EQ(after.name, "setup:dep-status");
    // The argument may be absent, so this stops the test before the lines below dereference it.
    ASSERT_TRUE(before.arg && after.arg);
    EXPECT_EQ((*before.arg)["id"], catalog[i].id);
    EXPECT_EQ((*before.arg)["name"], catalog[i].name);
    EXPECT_EQ((*before.arg)["description"], catalog[i].description);
    EXPECT_EQ((*before.arg)["status"], "checking");
    EXPECT_EQ((*after.arg)["id"], catalog[i].id);
    EXPECT_EQ((*after.arg)["status"], rows[i].status);
    // The second event carries the same JSON as the returned row, so a listener and the caller see
    // the same result.
    EXPECT_EQ(nlohmann::json(rows[i]), *after.arg);
  }
  EXPECT_EQ(rows[0].status, "installed");
  EXPECT_EQ(rows[0].version, "Homebrew 4.4.9");
  EXPECT_EQ((*events[1].arg)["version"], "Homebrew 4.4.9");
  EXPECT_EQ(rows[1].status, "missing");  // xcode-tools
  EXPECT_EQ(rows[4].status, "installed");  // node fails to run: present, no version
  // Without a version the key is left out of the JSON, not sent as an empty string. Event 9 is
  // node's second, and event 11 below is python's, which is missing altogether.
  EXPECT_FALSE(events[9].arg->contains("version"));
  EXPECT_EQ(rows[8].version, "jq-1.7.1");
  EXPECT_EQ(rows[5].status, "missing");  // python
  EXPECT_FALSE(events[11].arg->contains("version"));
}

TEST_F(DependencyChecks, ReadinessListsWhatIsMissingInCatalogueOrder) {
  writeRecordingTool(bin_ / "brew", "brew", log_, "Homebrew 4.4.9");
  writeRecordingTool(bin_ / "rg", "rg", log_, "ripgrep 14.1.1");
  RecordingEventSink sink;
  auto c = checker();
  // Uses the same detection as the row check but stays silent: the sink must be empty at the end.
  // Only brew and rg exist, so homebrew and ripgrep are the two ids absent from the list.
  auto ready = DependencyStatus(sink, c).areDepsReady();
  EXPECT_FALSE(ready.ready);
  EXPECT_FALSE(ready.xcodeInstalled);
  EXPECT_EQ(ready.missing, (std::vector<std::string>{"xcode-tools", "git", "go", "node", "python", "uv", "jq", "nerd-font"}));
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(DependencyChecks, WithEverythingPresentReadinessIsTrueAndMissingIsNull) {
  installXcodeSelect();
  for (const char* name : {"brew", "git", "go", "node", "uv", "rg", "jq"}) writeRecordingTool(bin_ / name, name, log_, "1.0");
  writeRecordingTool(bin_ / "python3", "python3", log_, "Python 3.13.1");
  home_.write("Library/Fonts/JetBrainsMonoNerdFont-Regular.ttf", "x");
  RecordingEventSink sink;
  auto c = checker();
  // Starts the log afresh so that the loop below judges only the calls made by areDepsReady.
  fs::remove(log_);
  auto ready = DependencyStatus(sink, c).areDepsReady();
  // With nothing missing the field is written as null and not as an empty list, so a reader of
  // this JSON has to accept both null and an array.
  EXPECT_EQ(nlohmann::json(ready), nlohmann::json::parse(R"({"ready":true,"xcodeInstalled":true,"missing":null})"));
  // Readiness runs no tool for its version but Python, whose version decides whether it counts
  // (and the tools check, which is how they are detected).
  for (const auto& call : calls()) {
    EXPECT_TRUE(call.starts_with("python3 ") || call.starts_with("xcode-select ")) << call;
  }
}

// The mock reports each tool as missing whatever the machine has installed. That is why a checker
// with default options, which point at real locations, can be used here.
TEST(MockDependencyStatus, PlaysTwentyEventsWithEveryToolMissing) {
  RecordingEventSink sink;
  platform::ProcessRunner runner;
  DependencyChecker checker(runner);
  std::vector<std::chrono::milliseconds> pauses;
  // The third argument stands in for the real wait: the durations are collected and the test does
  // not sleep.
  DependencyStatus status(sink, checker, [&](std::chrono::milliseconds d) { pauses.push_back(d); });
  auto rows = status.mockCheckDependencies();
  auto events = sink.events();
  ASSERT_EQ(events.size(), 20u);
  ASSERT_EQ(rows.size(), 10u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ((*events[2 * i].arg)["status"], "checking");
    EXPECT_EQ((*events[2 * i + 1].arg)["status"], "missing");
    EXPECT_EQ((*events[2 * i + 1].arg)["id"], dependencyCatalog()[i].id);
    EXPECT_EQ(rows[i].status, "missing");
  }
  // One pause of 80 ms per row, ten in all, which would add up to 800 ms if they were really
  // waited out.
  EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(10, std::chrono::milliseconds(80)));

  // The mock readiness agrees with the mock rows: all ten ids are missing, in catalogue order, and
  // both flags are false.
  auto ready = status.mockAreDepsReady();
  EXPECT_EQ(nlohmann::json(ready)["missing"],
            nlohmann::json::parse(R"(["homebrew","xcode-tools","git","go","node","python","uv","ripgrep","jq","nerd-font"])"));
  EXPECT_FALSE(ready.ready);
  EXPECT_FALSE(ready.xcodeInstalled);
}

}  // namespace
}  // namespace quillet::setup
