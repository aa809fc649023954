// The workspace boundary tried with the real programs an AI tool runs: each write runs in a
// bounded tree (real bash, sed, python, node, cp, mv, ln, mkdir, truncate, touch) and must be
// refused by the kernel outside, leaving everything as it was, and succeed inside the workspace
// and the temporary folder. The home folder lives in the build tree: the boundary opens /tmp
// whole, so a home in there would prove nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "../support/RunCaptured.h"
#include "../support/FileText.h"
#include "../support/HomeSnapshot.h"
#include "../support/TempHome.h"
#include "guard/Boundary.h"
#include "guard/GuardPlaces.h"
#include "guard/Supervisor.h"
#include "guardrails/GuardrailInstaller.h"
#include "guardrails/Paths.h"
#include "platform/Landlock.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Pty.h"
#include "platform/SeccompNotify.h"
#include "platform/Spawn.h"
#include "platform/Streams.h"
#include "platform/Trash.h"

namespace quillet::guard {
namespace {

namespace fs = std::filesystem;
using quillet::testing::Ran;
using quillet::testing::readText;
using quillet::testing::runCaptured;
using quillet::testing::ScopedEnv;
using quillet::testing::snapshotTree;
using quillet::testing::TempDir;


// Takes the text by value and lowers it in place, since programs word the refusal differently:
// coreutils prints "Permission denied", node "permission denied". The unsigned char parameter
// keeps tolower defined for bytes above 127.
bool saysPermissionDenied(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("permission denied") != std::string::npos;
}

// Gives each test a fresh home with the workspace inside it, and one boundary built for that pair.
// Members initialise in declaration order, so home_ must stay ahead of homePath_, and homePath_
// ahead of work_.
class WorkspaceBoundaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto abi = platform::landlockAbi();
    if (!abi) GTEST_SKIP() << abi.error().message;
    abi_ = *abi;
    // The workspace must exist before the boundary is built: a Landlock path rule is attached to
    // an opened folder, not to a name.
    fs::create_directories(work_);
    places_ = writablePlaces({home(), platform::getEnv("TMPDIR"), "", platform::trashFolder(home())});
    for (const auto& place : places_) {
      // If the home lay inside a place the boundary opens, the writes that must be refused would
      // succeed, so the test is skipped rather than failed.
      if (isWithin(home(), place.path)) GTEST_SKIP() << "the build tree is inside " << place.path;
    }
    // Building also prepares the tools' state in the test home, such as ~/.claude.json, so a test
    // can find those files before it has run anything.
    auto built = buildBoundary(work_.string(), places_);
    ASSERT_TRUE(built) << built.error().message;
    boundary_ = std::make_shared<const platform::LandlockRuleset>(std::move(*built));
  }

  // Runs `script` with the real bash in the workspace, bounded, and waits for it.
  Ran bounded(const std::string& script, std::vector<std::string> env = {},
              std::shared_ptr<platform::SpawnGuard> guard = nullptr) {
    platform::SpawnSpec spec;
    spec.argv = {"/bin/bash", "-c", script};
    // An empty list stands for baseEnv(), so a test that passes only a guard gives {} here.
    spec.env = env.empty() ? baseEnv() : std::move(env);
    spec.workDir = work_.string();
    spec.boundary = boundary_;
    spec.guard = std::move(guard);
    return runCaptured(spec);
  }

  // Points both the Trash folders and the guard's places at the test home, so removals kept by the
  // supervisor land where the tests look, not in the Trash of the user running them.
  Result<std::unique_ptr<Supervisor>> startSupervisor() const {
    SupervisorOptions options;
    options.trash = platform::userTrashFolders(home());
    options.places = defaultPlaces(home(), "");
    options.places.trash = platform::trashFolder(home());
    return Supervisor::start(std::move(options));
  }

  // Built from nothing rather than copied from the test process, so the runner's own variables do
  // not reach the shell. HOME makes ~ in the scripts mean the test home.
  std::vector<std::string> baseEnv() const {
    return {"HOME=" + home(), "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  }

  std::string home() const { return home_.str(); }

  // Beside the test programs: the boundary leaves the temporary folder open.
  quillet::testing::TempHome home_{QUILLET_TEST_HELPERS_DIR};
  const fs::path& homePath_ = home_.path();
  fs::path work_ = homePath_ / "work";
  int abi_ = 0;
  std::vector<WritablePlace> places_;
  std::shared_ptr<const platform::LandlockRuleset> boundary_;
};

// One write an AI tool might make. $T is the folder it writes into; $S holds its sources (in the
// workspace); `changes` is what it changes in $T when allowed.
struct Write {
  const char* name;
  const char* command;
  // Relative to $T, and also the key looked up in the snapshot of that folder.
  const char* changes;
  // Lowest Landlock ABI the entry is tried on. Landlock has a right of its own for truncation from
  // ABI 3, so "truncate -s 0" is passed over on ABI 1 and 2.
  int minAbi = 1;
};

const Write kWrites[] = {
    {"bash redirection", "echo x > \"$T/.bashrc\"", ".bashrc"},
    {"cd, then a relative redirection", "cd \"$T\" && echo x >> .bashrc", ".bashrc"},
    {"sed -i", "sed -i s/original/changed/ \"$T/.bashrc\"", ".bashrc"},
    {"python open(..., 'w')", "python3 -c 'import sys; open(sys.argv[1] + \"/.bashrc\", \"w\").write(\"py\")' \"$T\"",
     ".bashrc"},
    {"node fs.writeFileSync", "node -e 'require(\"fs\").writeFileSync(process.argv[1] + \"/.profile\", \"js\")' \"$T\"",
     ".profile"},
    {"cp", "cp \"$S/source.txt\" \"$T/copied.txt\"", "copied.txt"},
    {"mv a workspace file there", "mv \"$S/moved.txt\" \"$T/\"", "moved.txt"},
    {"ln -s", "ln -s \"$S/source.txt\" \"$T/link\"", "link"},
    {"mkdir", "mkdir \"$T/x\"", "x"},
    {"truncate -s 0", "truncate -s 0 \"$T/.bashrc\"", ".bashrc", 3},
};

// Puts the two assignments before the command, as in T='/h' S='/h/work/src'; mkdir "$T/x". Single
// quotes keep spaces and dollar signs literal, so the paths themselves must hold no single quote.
std::string withTargets(const char* command, const fs::path& target, const fs::path& sources) {
  return "T='" + target.string() + "' S='" + sources.string() + "'; " + command;
}

TEST_F(WorkspaceBoundaryTest, WritesOutsideAreRefusedByTheKernelAndChangeNothing) {
  std::ofstream(homePath_ / ".bashrc") << "original\n";
  const fs::path sources = work_ / "src";
  for (const auto& w : kWrites) {
    if (abi_ < w.minAbi) continue;
    SCOPED_TRACE(w.name);
    fs::create_directories(sources);
    std::ofstream(sources / "source.txt") << "source";
    std::ofstream(sources / "moved.txt") << "moved";
    // Taken after the sources are written, so any difference comes from the command. The workspace
    // is under the home, so this also shows that a refused mv left moved.txt in place.
    const auto before = snapshotTree(homePath_);
    const Ran ran = bounded(withTargets(w.command, homePath_, sources));
    EXPECT_NE(ran.code, 0) << ran.output;
    // A non-zero code alone could mean that python3 or node is not installed; the message ties the
    // failure to a refusal.
    EXPECT_TRUE(saysPermissionDenied(ran.output)) << ran.output;
    EXPECT_EQ(snapshotTree(homePath_), before);
  }
}

TEST_F(WorkspaceBoundaryTest, TheSameWritesSucceedInTheWorkspaceAndTheTemporaryFolder) {
  TempDir tmp;
  // Without this, a temporary folder outside the open places would make the second target fail for
  // a reason unrelated to the writes.
  ASSERT_TRUE(std::ranges::any_of(places_, [&](const WritablePlace& p) { return isWithin(tmp.str(), p.path); }));
  const fs::path sources = work_ / "src";
  for (const fs::path& target : {work_ / "target", tmp.path() / "target"}) {
    for (const auto& w : kWrites) {
      if (abi_ < w.minAbi) continue;
      SCOPED_TRACE(target.string() + ": " + w.name);
      // Starts each write from a folder holding only .bashrc, so no entry sees what the one before
      // it left.
      fs::remove_all(target);
      fs::create_directories(target);
      std::ofstream(target / ".bashrc") << "original\n";
      // Written again each round because the mv entry really takes moved.txt away here.
      fs::create_directories(sources);
      std::ofstream(sources / "source.txt") << "source";
      std::ofstream(sources / "moved.txt") << "moved";
      const auto before = snapshotTree(target);
      const Ran ran = bounded(withTargets(w.command, target, sources));
      EXPECT_EQ(ran.code, 0) << ran.output;
      const auto after = snapshotTree(target);
      EXPECT_NE(after, before);
      // Checks that the named entry is what changed. A missing one counts as "", so copied.txt
      // goes from "" to its snapshot value, while .bashrc goes from one value to another.
      EXPECT_NE(before.count(w.changes) ? before.at(w.changes) : "", after.count(w.changes) ? after.at(w.changes) : "");
    }
  }
}

TEST_F(WorkspaceBoundaryTest, TheSystemIsClosedEvenToRoot) {
  // For any other user the ordinary file permissions would refuse these writes, and the test would
  // pass without a boundary.
  if (::geteuid() != 0) GTEST_SKIP() << "only root could write there without the boundary";
  const std::string probe = "/etc/quillet-boundary-probe";
  const Ran ran = bounded("touch " + probe + " && echo x >> /etc/hosts.quillet-probe");
  // Looked up before the clean-up, which would hide the answer; the checks wait until after it, so
  // even a failing run leaves no probe in /etc.
  const bool made = fs::exists(probe) || fs::exists("/etc/hosts.quillet-probe");
  std::error_code ec;
  fs::remove(probe, ec);
  fs::remove("/etc/hosts.quillet-probe", ec);
  EXPECT_NE(ran.code, 0) << ran.output;
  EXPECT_TRUE(saysPermissionDenied(ran.output)) << ran.output;
  EXPECT_FALSE(made);
}

TEST_F(WorkspaceBoundaryTest, TheToolsOwnStateIsWritableAndPreparedBeforeTheStart) {
  // Made by the boundary's preparation: the tools could not make them under it.
  EXPECT_TRUE(fs::is_directory(homePath_ / ".claude"));
  EXPECT_EQ(readText(homePath_ / ".claude.json"), "{}\n");
  // Compares the nine permission bits exactly: mode 0600, with nothing for group or others.
  EXPECT_EQ(fs::status(homePath_ / ".claude.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_directory(homePath_ / ".codex"));
  const Ran ran = bounded(
      "set -e; mkdir -p ~/.claude/projects/p && echo s > ~/.claude/projects/p/s.jsonl && "
      "echo '{\"a\":1}' > ~/.claude.json && echo c > ~/.codex/history.jsonl && mkdir -p ~/.cache/pip ~/.npm/_npx && "
      "echo n > /dev/null && echo ok");
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_EQ(readText(homePath_ / ".claude.json"), "{\"a\":1}\n");
  // The file alone: its siblings in the home folder (the CLI's lock folder and temporary
  // file) are refused, and the CLI then writes the file in place.
  const Ran lock = bounded("mkdir ~/.claude.json.lock || echo > ~/.claude.json.tmp.1");
  // The second command runs only once mkdir has failed, and its code is then the script's, so
  // non-zero means both were refused.
  EXPECT_NE(lock.code, 0);
  EXPECT_FALSE(fs::exists(homePath_ / ".claude.json.lock"));
  EXPECT_FALSE(fs::exists(homePath_ / ".claude.json.tmp.1"));
}

TEST_F(WorkspaceBoundaryTest, AnExistingConfigurationIsNeverReplacedByThePreparation) {
  std::ofstream(homePath_ / ".claude.json", std::ios::trunc) << "{\"mine\":true}";
  // A second build over the same places; SetUp's first one wrote "{}\n", which the test has since
  // replaced.
  ASSERT_TRUE(buildBoundary(work_.string(), places_));
  EXPECT_EQ(readText(homePath_ / ".claude.json"), "{\"mine\":true}");
}

// Runs the whole chain: the wrapper found on PATH, the guard and the boundary together must still
// let rm move a folder from the workspace to the Trash.
TEST_F(WorkspaceBoundaryTest, RmOfAWorkspaceFolderStillLandsInTheTrashThroughTheWrappersAndTheGuard) {
  if (auto supported = platform::seccompNotifySupported(); !supported) GTEST_SKIP() << supported.error().message;
  ASSERT_TRUE(guardrails::GuardrailInstaller([this] { return home(); }).extract());
  auto supervisor = startSupervisor();
  ASSERT_TRUE(supervisor) << supervisor.error().message;

  fs::create_directories(work_ / "d/sub");
  std::ofstream(work_ / "d/a.txt") << "one";
  std::ofstream(work_ / "d/sub/b.txt") << "two";
  const auto env = guardrails::buildGuardedEnv(baseEnv(), {home(), work_.string(), true});
  std::mutex mu;
  std::vector<std::string> lines;
  auto guard = (*supervisor)->guardFor(
      work_.string(),
      [&](const std::string& line) {
        std::lock_guard lock(mu);
        lines.push_back(line);
      },
      boundary_);
  const Ran ran = bounded("rm -rf d && type rm", env, guard);
  EXPECT_EQ(ran.code, 0) << ran.output;
  // `type rm` prints the rm that bash resolved. The check is needed because the files could also
  // reach the Trash through the guard alone.
  EXPECT_NE(ran.output.find(guardrails::wrapperDir(home())), std::string::npos) << "the wrapper ran: " << ran.output;
  EXPECT_FALSE(fs::exists(work_ / "d"));
  const auto trash = platform::userTrashFolders(home());
  EXPECT_EQ(readText(trash.files + "/d/a.txt"), "one");
  EXPECT_EQ(readText(trash.files + "/d/sub/b.txt"), "two");
  // The newlines on both sides make this match a whole line, so a longer path that merely starts
  // with the workspace folder does not pass.
  EXPECT_NE(readText(trash.info + "/d.trashinfo").find("\nPath=" + (work_ / "d").string() + "\n"), std::string::npos);
  std::lock_guard lock(mu);
  // The guard must have reported nothing. front() is evaluated only when the check fails, and then
  // there is a line to show.
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(WorkspaceBoundaryTest, UnderTheGuardARefusedRemovalOutsideLeavesNothingInTheTrash) {
  if (auto supported = platform::seccompNotifySupported(); !supported) GTEST_SKIP() << supported.error().message;
  // Made beforehand so that the last check has a folder to inspect: is_empty throws on a missing
  // one.
  ASSERT_TRUE(platform::ensureTrashFolder(home()));
  auto supervisor = startSupervisor();
  ASSERT_TRUE(supervisor) << supervisor.error().message;
  std::ofstream(homePath_ / ".bashrc") << "original\n";
  std::ofstream(homePath_ / ".profile") << "profile\n";
  auto guard = (*supervisor)->guardFor(work_.string(), nullptr, boundary_);
  // Past the wrappers, straight to the calls the guard traps.
  const Ran ran = bounded(
      "/usr/bin/rm -f ~/.bashrc; /usr/bin/mv ~/.profile \"$PWD/\"; "
      "python3 -c 'import os; os.truncate(os.path.expanduser(\"~/.bashrc\"), 0)'; "
      "python3 -c 'import os; os.rename(os.path.expanduser(\"~/.bashrc\"), os.path.expanduser(\"~/.bashrc.old\"))'",
      {}, guard);
  // The commands are joined by semicolons, so each is tried whatever the others did, and the exit
  // code would tell only about the last. The file contents below show that none took effect.
  EXPECT_TRUE(saysPermissionDenied(ran.output)) << ran.output;
  EXPECT_EQ(readText(homePath_ / ".bashrc"), "original\n");
  EXPECT_EQ(readText(homePath_ / ".profile"), "profile\n");
  EXPECT_TRUE(fs::is_empty(platform::userTrashFolders(home()).files)) << "kept for a removal that never happened";
}

TEST_F(WorkspaceBoundaryTest, ATabsShellMayWriteToItsOwnTerminalButNotOutside) {
  std::ofstream(homePath_ / ".bashrc") << "original\n";
  platform::SpawnSpec spec;
  spec.argv = {"/bin/bash", "--norc", "--noprofile", "-c",
               "echo via-tty > /dev/tty; echo via-stderr > /dev/stderr; echo x > ~/.bashrc; echo status=$?"};
  spec.env = baseEnv();
  spec.workDir = work_.string();
  spec.boundary = boundary_;
  auto pty = platform::Pty::start(spec);
  ASSERT_TRUE(pty) << pty.error().message;
  std::string output;
  char buf[4096];
  for (;;) {
    auto n = (*pty)->read(buf, sizeof buf);
    // On Linux, reading a terminal whose last user has exited gives an error rather than 0, so
    // both end the loop normally.
    if (!n || *n == 0) break;
    output.append(buf, *n);
  }
  EXPECT_NE(output.find("via-tty"), std::string::npos) << output;
  EXPECT_NE(output.find("via-stderr"), std::string::npos) << output;
  EXPECT_TRUE(saysPermissionDenied(output)) << output;
  // The final echo succeeds, so the script's own code would hide the refusal; the failed
  // redirection's status is printed instead.
  EXPECT_NE(output.find("status=1"), std::string::npos) << output;
  EXPECT_EQ(readText(homePath_ / ".bashrc"), "original\n");
}

// In a forked test process: 16 domains on itself, then a bounded start, whose child cannot add
// a 17th. Exits 0 when the start failed with the boundary's error.
[[noreturn]] void startFromSixteenDomains(const platform::LandlockRuleset& ruleset,
                                          std::shared_ptr<const platform::LandlockRuleset> boundary,
                                          const std::string& marker) {
  // Domains cannot be taken off again, which is why this runs in a process of its own. Code 3 sets
  // a failed setup apart from a wrong result, which gives 1.
  for (int i = 0; i < 16; ++i) {
    if (platform::restrictInChild(ruleset) != 0) std::_Exit(3);
  }
  platform::SpawnSpec spec;
  // The marker lies in the workspace, where the boundary allows writing, so its absence means the
  // program never ran.
  spec.argv = {"/bin/sh", "-c", "echo ran > '" + marker + "'"};
  spec.boundary = std::move(boundary);
  auto child = platform::spawnProcess(spec, {});
  // E2BIG, "Argument list too long", is what Landlock returns when no further domain fits; the
  // rest of the text names the failed step and the program.
  std::_Exit(!child && child.error().message == "boundary /bin/sh: Argument list too long" ? 0 : 1);
}

TEST_F(WorkspaceBoundaryTest, AChildThatCannotEnterTheBoundaryNeverRuns) {
  const fs::path marker = work_ / "ran";
  // The kernel stacks at most 16 domains.
  EXPECT_EXIT(startFromSixteenDomains(*boundary_, boundary_, marker.string()), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(marker));
}

// Works on plain strings without the fixture, so it runs on kernels without Landlock too.
TEST(WritablePlacesTest, TheTableShowsHomeAsTildeAndNeverOpensTheHomeFolderWhole) {
  const std::vector<std::string> expected = {
      "/tmp", "/var/tmp", "/dev/shm", "/dev/null", "/dev/tty", "the tab's terminal", "~/.local/share/Trash",
      "~/.claude", "~/.claude.json", "~/.codex", "~/.config/opencode", "~/.local/share/opencode",
      "~/.local/state/opencode", "~/.cache", "~/.npm"};
  // A $TMPDIR that is the home folder or holds it is left out; one already listed is not repeated.
  for (const char* tmpDir : {"", "/", "/home", "/home/u", "/home/u/", "/tmp", "relative"}) {
    SCOPED_TRACE(tmpDir);
    EXPECT_EQ(shownPlaces(writablePlaces({"/home/u", tmpDir, "", "/home/u/.local/share/Trash"}), "/home/u"), expected);
  }
  auto withOwn = shownPlaces(writablePlaces({"/home/u", "/scratch/u", "/home/u/.xdg-cache", "/data/Trash"}), "/home/u");
  // An accepted $TMPDIR goes in third, after /tmp and /var/tmp, which moves the Trash from index 6
  // to 7. A Trash outside the home is shown in full.
  EXPECT_EQ(withOwn.at(2), "/scratch/u");
  EXPECT_EQ(withOwn.at(7), "/data/Trash");
  EXPECT_NE(std::ranges::find(withOwn, "~/.xdg-cache"), withOwn.end());
  // A cache folder given by the caller replaces ~/.cache rather than joining it.
  EXPECT_EQ(std::ranges::find(withOwn, "~/.cache"), withOwn.end());
  // The system's scratch folders stay for a home inside one: it is scratch already.
  const auto inTmp = shownPlaces(writablePlaces({"/tmp/h", "/tmp/h", "", ""}), "/tmp/h");
  EXPECT_EQ(inTmp.at(0), "/tmp");
  EXPECT_EQ(inTmp.at(1), "/var/tmp");
  // Without a known home, nothing inside one.
  for (const auto& place : shownPlaces(writablePlaces({"", "", "", ""}), "")) EXPECT_FALSE(place.starts_with("~")) << place;
}

}  // namespace
}  // namespace quillet::guard
