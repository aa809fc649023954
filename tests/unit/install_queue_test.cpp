// The install queue on real pseudo-terminals: fake installers (a fake brew, a fake curl serving
// fake vendor scripts, a fake sudo that turns echo off, reads and compares) in a temporary HOME,
// with short clock intervals so that progress, quiet warnings and prompts show quickly.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "../support/Eventually.h"
#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "platform/ProcessRunner.h"
#include "platform/Sha256.h"
#include "setup/InstallQueue.h"
#include "setup/InstallerEnvironment.h"
#include "terminal/TerminalService.h"
#include "terminal/TerminalText.h"

namespace quillet::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quillet::testing::eventually;
using quillet::testing::FakeMachineTest;
using quillet::testing::readLines;
using quillet::testing::readText;
using quillet::testing::RecordedEvent;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;

// Lowercase digits are required, because the fake sudo compares this text with the output of
// sha256sum.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: a negative char shifted right would index before the start of the
  // digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void writeScript(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the whole script is on disk
  // before it is made executable or run.
  std::ofstream(path, std::ios::trunc) << text;
  ::chmod(path.c_str(), 0755);
}

// Wires a real queue, terminal service and checker to scripts in bin_. The scripts append their
// calls to log_, and the sink records what the queue sends, so a test picks behaviours, starts a
// run, waits for the final report and then compares the two records.
class InstallQueueTest : public FakeMachineTest {
 protected:
  // Brew is written only as brew.template, so Homebrew counts as missing until brewPresent() or
  // the served homebrew.sh copies it to its real name.
  InstallQueueTest() {
    const std::string bin = bin_.string();
    const std::string root = root_.path().string();
    const std::string log = log_.string();
    // The fake brew installs a formula as a small program in bin_, behaving as the file
    // behaviour-<formula> says.
    writeScript(bin_ / "brew.template", R"(#!/bin/bash
PATH=/usr/bin:/bin
echo "brew $*" >> ')" + log + R"('
name="$2"; [ "$name" = "--cask" ] && name="$3"
prog="$name"; [ "$name" = ripgrep ] && prog=rg
install() { printf '#!/bin/sh\necho "%s 1.0"\n' "$name" > ')" + bin + R"(/'"$prog"; chmod +x ')" + bin + R"(/'"$prog"; }
behaviour=$(cat ')" + root + R"(/behaviour-'"$name" 2>/dev/null)
case "$behaviour" in
  fail) echo "Error: no bottle for $name"; exit 1;;
  fail-but-install) install; echo "Warning: post-install step failed"; exit 1;;
  no-install) echo "nothing to do"; exit 0;;
  echo-prompt) printf 'Password: '; if read -r -t 1 pw; then echo "got:$pw" >> ')" + log + R"('; fi; install;;
  quiet) echo "starting"; sleep 2; install;;
  hang) echo $$ > ')" + root + R"(/hang.pid'; echo "working on $name"; sleep 30; install;;
  emoji) pad=$(head -c 4095 /dev/zero | tr '\0' x); printf '%s\360\237\215\272 poured\n' "$pad"; install;;
  last-words) install; sleep 0.2; printf 'last words of %s\n' "$name"; exit 3;;
  *) echo "==> Pouring $name"; install;;
esac
)");
    // The fake curl serves vendor scripts from files: homebrew.sh, claude.sh; none = failure.
    writeScript(bin_ / "curl", R"(#!/bin/sh
PATH=/usr/bin:/bin
echo "curl $*" >> ')" + log + R"('
case "$*" in
  *Homebrew*) f=')" + root + R"(/homebrew.sh';;
  *claude*) f=')" + root + R"(/claude.sh';;
  *) f=/nonexistent;;
esac
[ -f "$f" ] || { echo "curl: (22) The requested URL returned error: 404" >&2; exit 22; }
cat "$f"
)");
    // This is the password the fake sudo accepts unless a test calls writeSudo() again with
    // another one.
    writeSudo("right-password");
    // The vendor scripts run under bash found on the widened PATH.
    fs::create_symlink("/bin/bash", bin_ / "bash");
  }

  // The fake sudo: -k forgets, -S -v asks up to three times with echo off and compares the
  // answer's digest (never the password itself) with the expected one.
  void writeSudo(const std::string& expected) {
    const std::string log = log_.string();
    // After a correct answer the script creates sudo-waiting and sleeps half a second, which gives
    // a test time to look at the processes while sudo still runs. For a plain command it puts the
    // caller's PATH back before exec, otherwise a fake such as apt-get in bin_ would not be found.
    writeScript(bin_ / "sudo", R"(#!/bin/sh
caller_path="$PATH"
PATH=/usr/bin:/bin
echo "sudo $*" >> ')" + log + R"('
[ "$1" = "-k" ] && exit 0
# Anything but a validation runs as if the credential were cached.
[ "$1" = "-S" ] || { PATH="$caller_path"; exec "$@"; }
tries=0
while [ $tries -lt 3 ]; do
  stty -echo
  printf '[sudo] password for tester: '
  IFS= read -r pw
  stty echo
  printf '\n'
  digest=$(printf '%s' "$pw" | sha256sum | cut -d' ' -f1)
  if [ "$digest" = ")" + hex(platform::sha256(expected)) + R"(" ]; then
    echo "sudo accepted" >> ')" + log + R"('
    touch ')" + root_.path().string() + R"(/sudo-waiting'
    sleep 0.5
    exit 0
  fi
  echo "sudo rejected" >> ')" + log + R"('
  echo "Sorry, try again."
  tries=$((tries+1))
done
exit 1
)");
  }

  // The copy keeps the template's permission bits, so brew is executable at once.
  void brewPresent() { fs::copy_file(bin_ / "brew.template", bin_ / "brew", fs::copy_options::overwrite_existing); }
  // Makes the Homebrew download succeed. Without this file the fake curl prints a 404 error and
  // exits with 22. The served script installs brew by copying the template.
  void homebrewDownloads() {
    root_.write("homebrew.sh", "PATH=/usr/bin:/bin\necho '==> Installing Homebrew'\ncp '" + (bin_ / "brew.template").string() + "' '" +
                                   (bin_ / "brew").string() + "'\n");
  }
  void claudeDownloads() {
    // The doubled backslashes leave \n for the shell's printf, which turns it into real line ends
    // in the claude program it writes.
    root_.write("claude.sh", "PATH=/usr/bin:/bin\necho 'Installing Claude Code'\nprintf '#!/bin/sh\\necho 2.1.0\\n' > '" +
                                 (bin_ / "claude").string() + "'\nchmod +x '" + (bin_ / "claude").string() + "'\n");
  }
  // The fake brew reads this file by formula name. A formula without a file, or with an empty one,
  // takes the default branch and installs normally.
  void behaviour(const std::string& formula, const std::string& what) { root_.write("behaviour-" + formula, what); }

  // `environment` stands in for the fixture's own (it must outlive the queue).
  std::unique_ptr<InstallQueue> makeQueue(InstallerEnvironment* environment = nullptr) {
    InstallQueueOptions o;
    o.sudoPath = (bin_ / "sudo").string();
    // The intervals depend on the scripts' pauses: a 2 s sleep must outlast quietAfter, and a 1 s
    // read must outlast echoWait. Change one side only together with the other.
    o.tick = 50ms;
    o.watchdogInterval = 50ms;
    o.quietAfter = 1000ms;
    o.echoWait = 300ms;
    o.logLine = [this](const std::string& line) {
      // The run goes on after start() has returned, so lines can arrive while the test's own
      // thread is busy; the lock guards logged_.
      std::lock_guard lock(logMu_);
      logged_.push_back(line);
    };
    o.ensureVenv = [this] {
      ++venvRefreshes_;
      return ok();
    };
    return std::make_unique<InstallQueue>(sink_, terminal_, checker_, environment ? *environment : environment_,
                                          std::move(o));
  }

  bool waitForFinalReport() {
    return sink_.waitUntil([](const auto& events) {
      for (const auto& e : events) {
        // An empty currentDepId marks the report that closes a run; reports about an entry carry
        // that entry's id.
        if (e.name == "setup:queue-progress" && (*e.arg)["currentDepId"] == "" ) return true;
      }
      return false;
    });
  }
  std::vector<RecordedEvent> named(const std::string& name) const {
    std::vector<RecordedEvent> out;
    for (auto& e : sink_.events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  // install-done arguments, in order.
  std::vector<nlohmann::json::array_t> done() const {
    // Each element is the id, whether it succeeded, and the reason, which is empty on success.
    std::vector<nlohmann::json::array_t> out;
    for (const auto& e : named("setup:install-done")) out.push_back(e.args);
    return out;
  }
  std::string output() const {
    std::string out;
    // Output arrives in pieces of any length, so a phrase may be split between two events.
    // Searching the joined text finds it all the same.
    for (const auto& e : named("setup:output")) out += e.arg->get<std::string>();
    return out;
  }
  // Takes the last progress event, so it is the final one only after waitForFinalReport(). With no
  // such event back() would have nothing to return.
  nlohmann::json finalReport() const { return *named("setup:queue-progress").back().arg; }
  size_t countIn(const std::string& text, const std::string& needle) const {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }

  // PATH holds bin_ alone, so programs of the host cannot stand in for the fakes. This is why the
  // fake scripts set their own PATH before they use cat, cp or sleep.
  ScopedEnv path_{"PATH", bin_.c_str()};
  // Members are built in the order they are declared: sink_ must come before terminal_, and
  // runner_ and platform_ before checker_ and environment_, which are built from them.
  RecordingEventSink sink_;
  terminal::TerminalService terminal_{sink_};
  platform::ProcessRunner runner_;
  // The lookup below reads this flag at each call, so a test can clear it after the fixture is
  // built.
  bool toolsPresent_ = true;
  platform::SetupPlatform platform_ = platform::linuxSetupPlatform([this] {
    platform::LinuxSetupOptions o;
    o.sudoPath = (bin_ / "sudo").string();
    o.findCommand = [this](const std::string& name) {
      // These five names follow toolsPresent_ alone, whatever bin_ contains. Any other name is
      // looked up in bin_ at the moment of the call, so a tool that a fake installer has just
      // written is found.
      for (const char* tool : {"cc", "make", "curl", "file", "git"}) {
        if (name == tool) return toolsPresent_ ? std::string("/usr/bin/true") : std::string();
      }
      return fs::exists(bin_ / name) ? (bin_ / name).string() : std::string();
    };
    o.isRoot = [] { return false; };
    o.home = [this] { return home_.str(); };
    return o;
  }());
  DependencyChecker checker_{runner_, checkerOptionsFor(platform_)};
  InstallerEnvironment environment_{platform_, [this] { return home_.str(); }};
  std::mutex logMu_;
  std::vector<std::string> logged_;
  std::atomic<int> venvRefreshes_{0};
};

using Args = nlohmann::json::array_t;

// Running or stopped, not gone and not merely waiting to be reaped.
bool alive(pid_t pid) {
  // The stat file of a process that is gone cannot be opened, which leaves the text empty.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stat.empty()) return false;
  // The command name stands in parentheses and may itself contain a parenthesis or a space, so the
  // search starts from the end. In "123 (sh) S 1" the last one is at index 7 and the state letter
  // at 9. Text that cannot be parsed counts as alive, so it cannot pass for a finished process.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

TEST_F(InstallQueueTest, RunsInCatalogueOrderAndADuplicateFindsItsToolInstalled) {
  homebrewDownloads();
  claudeDownloads();
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"claude", "git", "homebrew", "claude"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  // Three results for four entries: the second claude is found installed, so it runs no installer
  // and sends no install-done.
  EXPECT_EQ(done(), (std::vector<Args>{{"homebrew", true, ""}, {"git", true, ""}, {"claude", true, ""}}));
  std::vector<std::string> rows;
  for (const auto& e : named("setup:dep-status")) rows.push_back((*e.arg)["id"].get<std::string>() + " " + (*e.arg)["status"].get<std::string>());
  // The duplicate shows only as the last "claude installed", with no "installing" before it.
  EXPECT_EQ(rows, (std::vector<std::string>{"homebrew installing", "homebrew installed", "git installing", "git installed",
                                            "claude installing", "claude installed", "claude installed"}));
  EXPECT_EQ(named("setup:install-start")[0].args, (Args{"homebrew", "Installing Homebrew package manager..."}));
  const auto report = finalReport();
  EXPECT_EQ(report["completedCount"], 4);
  EXPECT_EQ(report["totalCount"], 4);
  // The duplicate still counts in the totals: 120 for Homebrew and 30 for each of the other three,
  // 210 in all.
  EXPECT_EQ(report["totalEstimate"], 120 + 30 + 30 + 30);
  EXPECT_EQ(report["status"], "done");
  EXPECT_TRUE(report["failedDeps"].is_null());
  EXPECT_EQ(terminal_.sessionCount(), 0u) << "every installer's session is unregistered";
}

TEST_F(InstallQueueTest, HomebrewFailingSkipsTheHomebrewToolsButNotTheAITools) {
  claudeDownloads();  // Homebrew's download fails
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"homebrew", "git", "claude", "jq"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  const auto results = done();
  ASSERT_EQ(results.size(), 4u);
  // The 22 is the fake curl's own exit status, so the failure of the download must survive the
  // step that hands the script to bash.
  EXPECT_EQ(results[0], (Args{"homebrew", false, "exit status 22"})) << "a failed download is a failed install";
  EXPECT_EQ(results[1], (Args{"git", false, "skipped: homebrew not available"}));
  // jq comes before claude here although it was requested last, because skipped entries keep their
  // place in the catalogue order.
  EXPECT_EQ(results[2], (Args{"jq", false, "skipped: homebrew not available"}));
  EXPECT_EQ(results[3], (Args{"claude", true, ""}));
  EXPECT_NE(output().find("404"), std::string::npos) << "the download's error reaches the terminal view";
  const auto report = finalReport();
  EXPECT_EQ(report["status"], "error");
  EXPECT_EQ(report["failedDeps"], nlohmann::json::parse(R"(["homebrew","git","jq"])"));
  // A skipped entry must not reach brew at all, so the log has no call to it.
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("brew ")) << line;
}

TEST_F(InstallQueueTest, ASkippedLastEntryReportsError) {
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"homebrew", "git"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  auto reports = named("setup:queue-progress");
  ASSERT_GE(reports.size(), 2u);
  // The very last report is the closing one with the empty id, so the skipped entry's own report
  // is the one before it.
  const auto& skipped = *reports[reports.size() - 2].arg;
  EXPECT_EQ(skipped["currentDepId"], "git");
  EXPECT_EQ(skipped["currentEstimate"], 0);
  EXPECT_EQ(skipped["status"], "error");
}

TEST_F(InstallQueueTest, ThePasswordIsAnsweredAtMostTwiceAndTheUserCanTypeTheThird) {
  brewPresent();
  // As on macOS, where a formula is validated through sudo first.
  auto formulasThroughSudo = platform_;
  // The change is made on a copy, so checker_ and the fixture's own environment keep the Linux
  // setting.
  formulasThroughSudo.formulasNeedSudo = true;
  InstallerEnvironment environment{formulasThroughSudo, [this] { return home_.str(); }};
  auto queue = makeQueue(&environment);
  ASSERT_TRUE(queue->start({"git"}, "wrong-password"));
  // Two rejections mean that both automatic answers were used on the wrong password; the fake sudo
  // then asks a third and last time.
  ASSERT_TRUE(eventually([&] { return countIn(readText(log_), "sudo rejected") == 2; }));
  // The third prompt waits for the user.
  ASSERT_TRUE(eventually([&] { return countIn(terminal::stripANSI(output()), "password for tester:") == 3; }));
  // The pause is longer than the 300 ms echoWait, so an automatic third answer would have shown up
  // as another rejection by now.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(countIn(readText(log_), "sudo rejected"), 2u);
  // This takes the path of a user typing in the terminal view: the entry's session is named setup-
  // plus its id, and the line end completes sudo's read.
  ASSERT_TRUE(terminal_.WriteToSession("setup-git", "right-password\n"));
  ASSERT_TRUE(waitForFinalReport());
  EXPECT_EQ(done(), (std::vector<Args>{{"git", true, ""}})) << output();
  EXPECT_EQ(countIn(output(), "Supplying sudo credentials..."), 2u);
  const auto log = calls();
  ASSERT_GE(log.size(), 2u);
  // The -k comes first so that sudo forgets any cached credential and the validation after it has
  // to ask.
  EXPECT_EQ(log[0], "sudo -k");
  EXPECT_EQ(log[1], "sudo -S -v");
}

TEST_F(InstallQueueTest, APasswordPromptIsNeverAnsweredWhileTheTerminalEchoes) {
  brewPresent();
  // This brew prints "Password: " without turning echo off and reads for one second, well beyond
  // the 300 ms echoWait. Anything sent to it would be logged as "got:" and would also be visible
  // in the output.
  behaviour("go", "echo-prompt");
  // As on macOS, where a formula is validated through sudo first.
  auto formulasThroughSudo = platform_;
  formulasThroughSudo.formulasNeedSudo = true;
  InstallerEnvironment environment{formulasThroughSudo, [this] { return home_.str(); }};
  auto queue = makeQueue(&environment);
  ASSERT_TRUE(queue->start({"go"}, "right-password"));
  ASSERT_TRUE(waitForFinalReport());
  EXPECT_EQ(done(), (std::vector<Args>{{"go", true, ""}})) << output();
  // The validation prompt (echo off) was answered; the look-alike with echo on was not.
  EXPECT_EQ(countIn(output(), "Supplying sudo credentials..."), 1u);
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("got:")) << line;
}

TEST_F(InstallQueueTest, AfterHomebrewLaterEntriesRunWithoutThePassword) {
  homebrewDownloads();
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"git", "homebrew"}, "right-password"));
  ASSERT_TRUE(waitForFinalReport());
  EXPECT_EQ(done(), (std::vector<Args>{{"homebrew", true, ""}, {"git", true, ""}}));
  size_t sudoCalls = 0;
  // The trailing dash counts only calls with an option, such as -k or -S, and not commands run
  // through sudo. Each comparison adds 0 or 1.
  for (const auto& line : calls()) sudoCalls += line.starts_with("sudo -");
  EXPECT_EQ(sudoCalls, 2u) << "only Homebrew's validation (-k, -S -v)";
  EXPECT_NE(std::find(calls().begin(), calls().end(), "brew install git"), calls().end());
}

TEST_F(InstallQueueTest, HomebrewsContinuePromptIsAnsweredOnceWithoutAPassword) {
  // The script asks twice. The first read logs exactly what it received, the second waits one
  // second for an answer that must not come. The copy at the end installs brew, without which the
  // entry would fail.
  root_.write("homebrew.sh",
              "PATH=/usr/bin:/bin\n"
              "printf 'Press RETURN/ENTER to continue or any other key to abort:'\n"
              "IFS= read -r first; echo \"first:[$first]\" >> '" + log_.string() + "'\n"
              "printf 'Press RETURN to continue'\n"
              "if IFS= read -r -t 1 second; then echo second-answered >> '" + log_.string() + "'; fi\n"
              "cp '" + (bin_ / "brew.template").string() + "' '" + (bin_ / "brew").string() + "'\n");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"homebrew"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  EXPECT_EQ(done(), (std::vector<Args>{{"homebrew", true, ""}}));
  const auto log = calls();
  // Empty brackets show that only the Enter key was sent, with no text before it.
  EXPECT_NE(std::find(log.begin(), log.end(), "first:[]"), log.end());
  // The second prompt matches as well, so its silence shows that the queue answers once per entry.
  EXPECT_EQ(std::find(log.begin(), log.end(), "second-answered"), log.end());
  EXPECT_EQ(countIn(output(), "Continuing Homebrew installer..."), 1u);
  EXPECT_EQ(countIn(output(), "Supplying sudo credentials..."), 0u);
}

TEST_F(InstallQueueTest, ASilentEntryGetsOneQuietNote) {
  brewPresent();
  // The fake prints "starting" and is then silent for 2 s, twice the quietAfter limit.
  behaviour("jq", "quiet");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"jq", "go"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  // Notes per entry: jq is silent far longer than the limit, yet warned once.
  std::map<std::string, int> notes;
  // Output events carry only text and no id, so each piece is credited to the entry whose
  // install-start came last.
  std::string current;
  for (const auto& e : sink_.events()) {
    if (e.name == "setup:install-start") current = e.args[0].get<std::string>();
    if (e.name == "setup:output" && e.arg->get<std::string>().find("\x1b[33mInstaller output has been quiet for 1s.") != std::string::npos) {
      ++notes[current];
    }
  }
  EXPECT_EQ(notes["jq"], 1);
  // A slow machine may keep even go silent for a second, so one note is accepted here.
  EXPECT_LE(notes["go"], 1);
  // Progress ticks while the command runs, and the current elapsed starts again per entry.
  int maxJq = 0;
  for (const auto& e : named("setup:queue-progress")) {
    if ((*e.arg)["currentDepId"] == "jq") maxJq = std::max(maxJq, (*e.arg)["currentElapsed"].get<int>());
    if ((*e.arg)["currentDepId"] == "go") {
      EXPECT_LE((*e.arg)["currentElapsed"].get<int>(), (*e.arg)["totalElapsed"].get<int>() - maxJq);
    }
  }
  // The 2 s sleep spans about 40 ticks of 50 ms, so 5 leaves a wide margin. A count of whole
  // seconds would hardly get there.
  EXPECT_GE(maxJq, 5);
}

TEST_F(InstallQueueTest, SuccessIsDecidedByFindingTheToolAgain) {
  brewPresent();
  // The exit status and the presence of the tool are set against each other: go exits with 1 but
  // is there afterwards, jq exits with 0 but is not. Only node fails in both ways, and there the
  // exit status becomes the reason.
  behaviour("go", "fail-but-install");
  behaviour("jq", "no-install");
  behaviour("node", "fail");
  // The default branch writes a program named python that prints "python 1.0", and the check does
  // not accept it. A python3 that prints "Python 3.13.1" passes in the next test.
  behaviour("python", "");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"rust", "go", "jq", "node", "python"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  EXPECT_EQ(done(), (std::vector<Args>{{"go", true, ""},
                                       {"node", false, "exit status 1"},
                                       {"python", false, "Python finished, but the `python` command still wasn't found"},
                                       {"jq", false, "jq finished, but the `jq` command still wasn't found"},
                                       {"rust", false, "unknown dependency"}}));
  // The failed ids stand in the order they ran, not in the order requested, so rust comes last.
  EXPECT_EQ(finalReport()["failedDeps"], nlohmann::json::parse(R"(["node","python","jq","rust"])"));
}

TEST_F(InstallQueueTest, ThePythonEnvironmentIsRefreshedAfterPythonInstalls) {
  // brew install python puts a python3 of a supported version in place.
  writeScript(bin_ / "python3.later", "#!/bin/sh\necho 'Python 3.13.1'\n");
  // This brew replaces the template: whatever its arguments, it puts python3 in place. The
  // prepared copy has another name, so Python is not found before the run.
  writeScript(bin_ / "brew", "#!/bin/sh\nPATH=/usr/bin:/bin\ncp '" + (bin_ / "python3.later").string() + "' '" + (bin_ / "python3").string() + "'\n");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"python"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  EXPECT_EQ(done(), (std::vector<Args>{{"python", true, ""}})) << output();
  // The count comes from the ensureVenv callback, which must run once for the one Python install.
  EXPECT_EQ(venvRefreshes_.load(), 1);
}

TEST_F(InstallQueueTest, TheLastOutputArrivesBeforeTheEntrysResult) {
  brewPresent();
  // The fake prints its last line and exits at once, so the text and the exit status arrive almost
  // together and the result could overtake the output.
  behaviour("jq", "last-words");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"jq"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  bool sawLastWords = false;
  // Events are walked in the order they were recorded, so the flag must already be set when
  // install-done comes by.
  for (const auto& e : sink_.events()) {
    if (e.name == "setup:output" && e.arg->get<std::string>().find("last words of jq") != std::string::npos) sawLastWords = true;
    if (e.name == "setup:install-done") {
      EXPECT_TRUE(sawLastWords) << "the installer's last line came after its result";
      // The installer exits with 3, yet the entry succeeds because jq is found afterwards.
      EXPECT_EQ(e.args, (Args{"jq", true, ""}));
    }
  }
  EXPECT_TRUE(sawLastWords);
}

TEST_F(InstallQueueTest, AnEmojiSplitAcrossReadsArrivesWhole) {
  brewPresent();
  // The fake prints 4095 bytes of padding first, so the emoji's first byte is byte 4096 of its
  // text. A read of 4096 bytes from there ends inside the character.
  behaviour("jq", "emoji");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"jq"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  for (const auto& e : named("setup:output")) {
    // Each event is checked by itself, because the joined text would look right even if a
    // character had been cut between two events.
    EXPECT_TRUE(terminal::isValidUTF8(e.arg->get<std::string>())) << "a piece ends inside a character";
  }
  EXPECT_NE(output().find("\xF0\x9F\x8D\xBA poured"), std::string::npos);
}

TEST_F(InstallQueueTest, ASecondRunWhileOneIsGoingOnIsIgnored) {
  brewPresent();
  // The 2 s sleep keeps the first run going while the second start() is tried.
  behaviour("jq", "quiet");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"jq"}, ""));
  EXPECT_FALSE(queue->start({"go"}, ""));
  ASSERT_TRUE(waitForFinalReport());
  // The refused request is dropped and not queued for later: go never gets a result.
  EXPECT_EQ(done(), (std::vector<Args>{{"jq", true, ""}}));
  EXPECT_FALSE(logged_.empty());
  // The run may need a moment to wind down after its final report, so running() is polled.
  EXPECT_TRUE(eventually([&] { return !queue->running(); }));
}

TEST_F(InstallQueueTest, BuildToolsUseThePackageManagerThroughTheGivenSudo) {
  // With the flag cleared, cc, make and the rest count as missing, so the entry has something to
  // install.
  toolsPresent_ = false;
  writeScript(bin_ / "apt-get", "#!/bin/sh\necho \"apt-get $*\" >> '" + log_.string() + "'\n");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"xcode-tools"}, "right-password"));
  ASSERT_TRUE(waitForFinalReport());
  const auto log = calls();
  // Guards the indexed reads and back() below.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "sudo -k");
  EXPECT_EQ(log[1], "sudo -S -v");
  // One install leaves two lines in the log: this one from the fake sudo, and the next check's
  // from apt-get itself, which sudo runs through exec.
  EXPECT_NE(std::find(log.begin(), log.end(), "sudo apt-get install -y build-essential procps curl file git"), log.end());
  EXPECT_EQ(log.back(), "apt-get install -y build-essential procps curl file git");
  EXPECT_EQ(named("setup:install-start")[0].args, (Args{"xcode-tools", "Installing build tools..."}));
  // The fake apt-get installs nothing: the tools are still missing.
  EXPECT_EQ(done()[0][1], false);
  // The id stays xcode-tools on each platform's queue, while the name shown on Linux is "Build
  // tools".
  EXPECT_EQ((*named("setup:dep-status")[0].arg)["name"], "Build tools");
}

TEST_F(InstallQueueTest, ShutdownInTheMiddleOfAnEntryLeavesNoChildAndSendsNothingMore) {
  brewPresent();
  behaviour("go", "hang");
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"go", "jq"}, ""));
  // The file exists as soon as the shell opens it, perhaps still empty. The script prints "working
  // on go" only after writing the pid, so waiting for both ensures that the number can be read.
  ASSERT_TRUE(eventually([&] { return fs::exists(root_.path() / "hang.pid") && output().find("working on go") != std::string::npos; }));
  const pid_t pid = std::stoi(readText(root_.path() / "hang.pid"));
  queue->shutdown();
  // Counted once shutdown() has returned, so any later event is one too many. The 300 ms pause
  // below leaves room for six ticks.
  const size_t count = sink_.events().size();
  // Five seconds is far below the fake's 30 s sleep, so the process cannot pass by simply
  // finishing.
  EXPECT_TRUE(eventually([&] { return !alive(pid); }, 5s)) << "the installer outlived the shutdown";
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(sink_.events().size(), count);
  EXPECT_TRUE(done().empty());
  for (const auto& line : calls()) EXPECT_NE(line, "brew install jq");
  EXPECT_FALSE(queue->start({"jq"}, "")) << "no run starts after shutdown";
  EXPECT_EQ(terminal_.sessionCount(), 0u);
}

// Every byte that a password could have reached: events, our own log lines, files under HOME
// and the temporary folder (traces included), and every process's command line and
// environment while the fake sudo holds it.
TEST_F(InstallQueueTest, ThePasswordLeaksNowhere) {
  const std::string marker = "pw-LEAK-7f3a9c1e";
  // The script contains only the digest of the marker, so the search through the files below
  // cannot hit the fake sudo itself.
  writeSudo(marker);
  terminal_.SetDebug(true);
  homebrewDownloads();
  auto queue = makeQueue();
  ASSERT_TRUE(queue->start({"homebrew", "git"}, marker));
  // The file appears right after the password is accepted and sudo then sleeps 0.5 s. The scan of
  // /proc has to fall into that time.
  ASSERT_TRUE(eventually([&] { return fs::exists(root_.path() / "sudo-waiting"); }));
  std::vector<std::string> procHits;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only directories with purely numeric names are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const char* file : {"cmdline", "environ"}) {
      std::ifstream in(entry.path() / file, std::ios::binary);
      // Arguments and variables are separated by zero bytes here. Reading into a std::string keeps
      // what follows them, and a file that cannot be read gives empty text.
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(marker) != std::string::npos) procHits.push_back(name + "/" + file);
    }
  }
  ASSERT_TRUE(waitForFinalReport());
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(procHits.empty()) << procHits.front();
  EXPECT_EQ(done(), (std::vector<Args>{{"homebrew", true, ""}, {"git", true, ""}}));
  EXPECT_EQ(countIn(output(), "Supplying sudo credentials..."), 1u);
  for (const auto& e : sink_.events()) {
    // The whole argument list is turned into text, so the marker is found however deep it sits in
    // the event.
    nlohmann::json all = e.args;
    EXPECT_EQ(all.dump().find(marker), std::string::npos) << e.name;
  }
  for (const auto& line : logged_) EXPECT_EQ(line.find(marker), std::string::npos) << line;
  // The search runs after the final report, so it covers what the whole run left behind, including
  // the scripts' call log.
  for (const fs::path& dir : {home_.path(), root_.path()}) {
    for (const auto& f : fs::recursive_directory_iterator(dir)) {
      if (!f.is_regular_file()) continue;
      EXPECT_EQ(readText(f.path()).find(marker), std::string::npos) << f.path();
    }
  }
}

}  // namespace
}  // namespace quillet::setup
