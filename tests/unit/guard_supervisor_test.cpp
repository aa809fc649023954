// The guard below the shell, tried with the real programs an AI tool runs: each destructive
// command runs in a guarded tree (real bash, rm, python, node, git, sed, truncate) in a
// temporary HOME, and each victim must be found in the Trash byte for byte with its record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "guard/Supervisor.h"
#include "platform/SeccompNotify.h"
#include "platform/Spawn.h"
#include "platform/Streams.h"
#include "platform/Trash.h"
#include "trash/TrashedItems.h"
#include "../support/TempHome.h"

namespace quillet::guard {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

struct Ran {
  int code = -1;
  std::string output;  // standard output and error together
};

// What a folder holds, as relative path → bytes ("<dir>" for a folder, "-> target" for a link).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // A single file gets the one key ".", which tests read with at("."). symlink_status does not
  // follow links, so a link to a file skips this branch. A missing root makes the iterator below
  // throw, which fails the test.
  if (fs::is_regular_file(fs::symlink_status(root))) {
    std::ifstream in(root, std::ios::binary);
    out["."] = std::string(std::istreambuf_iterator<char>(in), {});
    return out;
  }
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), root).string();
    // Tested first because is_directory() follows links: a link to a folder would be recorded as
    // "<dir>" and its target lost.
    if (it->is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "<dir>";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

// Scripts run as children under a guard from supervisor_, while set-up and checks run in the test
// process, outside the guard, and may create and delete freely. What the guard reports gathers in
// lines_, under linesMu_.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto supported = platform::seccompNotifySupported(); !supported) {
      GTEST_SKIP() << supported.error().message;
    }
    work_ = home_.path() / "work";
    fs::create_directories(work_);
    ASSERT_TRUE(platform::ensureTrashFolder(home_.str()));
    startSupervisor({});
  }

  // Called again, it replaces the supervisor from SetUp with one of other limits or places. That
  // has to come before guarded() or startGuarded(), which take the guard from the current
  // supervisor. adjust runs after the defaults are set, so it can add to them.
  void startSupervisor(std::function<void(SupervisorOptions&)> adjust) {
    supervisor_.reset();
    SupervisorOptions options;
    options.trash = platform::userTrashFolders(home_.str());
    options.places = defaultPlaces(home_.str(), "");
    options.places.trash = platform::trashFolder(home_.str());
    if (adjust) adjust(options);
    auto started = Supervisor::start(std::move(options));
    ASSERT_TRUE(started) << started.error().message;
    supervisor_ = std::move(*started);
  }

  // Runs `script` with the real bash in the work folder, guarded, and waits for it.
  Ran guarded(const std::string& script) {
    auto started = startGuarded(script);
    if (!started) return {-1, started.error().message};
    return finish(*started);
  }

  struct Started {
    platform::ChildProcess child;
    platform::UniqueFd out;
    platform::UniqueFd in;
  };

  // Returns while the script may still be running, so a test can act in between; finish() then
  // collects the output and exit code. The parent's copies of the child's ends are destroyed on
  // return, as a write end left open here would keep finish() from seeing the end of the output.
  Result<Started> startGuarded(const std::string& script) {
    platform::SpawnSpec spec;
    spec.argv = {"/bin/bash", "-c", script};
    spec.env = {"HOME=" + home_.str(), "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8",
                "GIT_CONFIG_NOSYSTEM=1"};
    spec.workDir = work_.string();
    spec.guard = supervisor_->guardFor(work_.string(), [this](const std::string& line) {
      std::lock_guard lock(linesMu_);
      lines_.push_back(line);
    });
    auto out = platform::makePipe();
    auto in = platform::makeSocketPair();
    if (!out || !in) return fail("pipe");
    // Output and error share one pipe, so rm's messages appear in Ran::output. Input is a socket
    // pair whose other end stays with the test, which lets a script wait in `read`.
    platform::ChildStdio stdio{in->first.get(), out->second.get(), out->second.get(), false, -1};
    auto child = platform::spawnProcess(spec, stdio);
    if (!child) return std::unexpected(child.error());
    return Started{std::move(*child), std::move(out->first), std::move(in->second)};
  }

  static Ran finish(Started& s) {
    // Closing the input first gives a script that still reads an end of file. The output is
    // drained before wait(), since a child that filled the pipe would block on its write and never
    // exit.
    s.in.reset();
    Ran ran;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(s.out.get(), buf, sizeof buf)) > 0) ran.output.append(buf, static_cast<size_t>(n));
    ran.code = s.child.wait().code;
    return ran;
  }

  // Unguarded set-up in the work folder.
  void setup(const std::string& script) {
    platform::SpawnSpec spec;
    spec.argv = {"/bin/bash", "-c", script};
    spec.env = {"HOME=" + home_.str(), "PATH=/usr/local/bin:/usr/bin:/bin", "GIT_CONFIG_NOSYSTEM=1"};
    spec.workDir = work_.string();
    auto child = platform::spawnProcess(spec, {});
    ASSERT_TRUE(child) << child.error().message;
    ASSERT_EQ(child->wait().code, 0) << script;
  }

  // The Trash entry whose record names `original`, or "".
  std::string entryFor(const fs::path& original) {
    // The search goes by the path in the record, since the name in the Trash need not match it. If
    // two records name one path, the first in directory order wins, and that order is unspecified.
    const auto trash = platform::userTrashFolders(home_.str());
    for (const auto& info : fs::directory_iterator(trash.info)) {
      std::ifstream in(info.path());
      std::string text((std::istreambuf_iterator<char>(in)), {});
      auto record = trash::parseTrashRecord(text);
      if (record && record->path == original.string() && !record->deletionDate.empty()) {
        // stem() drops just the last extension: old.txt.trashinfo gives old.txt, the name of the
        // data in the files folder.
        return info.path().stem().string();
      }
    }
    return "";
  }

  size_t trashEntries() {
    const auto trash = platform::userTrashFolders(home_.str());
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(trash.files)) ++n;
    return n;
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(linesMu_);
    return lines_;
  }

  TempHome home_;
  fs::path work_;
  std::unique_ptr<Supervisor> supervisor_;
  std::mutex linesMu_;
  std::vector<std::string> lines_;
};

const char* kTree =
    "mkdir -p d/sub/deeper d/empty && printf one > d/a.txt && printf two > d/sub/b.txt && "
    "printf three > d/sub/deeper/c.bin && ln -s a.txt d/link && chmod 640 d/sub/b.txt";

struct Case {
  const char* name;
  const char* setup;
  const char* command;
  const char* victim;  // relative to the work folder
};

// The commands must also exit with 0: the guard keeps the data without making the program fail.
// For git checkout the victim is the edited text of r/a.txt, not the committed one, because the
// edit is what would be lost.
TEST_F(GuardTest, EveryVictimOfARealDestructiveCommandIsInTheTrashWhole) {
  const Case cases[] = {
      {"rm -rf", kTree, "rm -rf d", "d"},
      {"/usr/bin/rm in a compound command", kTree, "true && for x in d; do /usr/bin/rm -rf \"$x\" 2>/dev/null; done", "d"},
      {"bash -lc with the real /etc/profile", kTree, "bash -lc 'rm -rf d'", "d"},
      {"env -i /usr/bin/rm", "printf 'kept bytes' > f", "env -i /usr/bin/rm -f f", "f"},
      {"python shutil.rmtree from standard input", kTree,
       "/usr/bin/python3 - <<'EOF'\nimport shutil\nshutil.rmtree('d')\nEOF", "d"},
      {"node fs.rmSync", kTree, "node -e \"require('fs').rmSync('d', {recursive: true, force: true})\"", "d"},
      {"git clean -fdx",
       "git init -q r && cd r && printf keep > kept && git add kept && git -c user.email=a@b -c user.name=a commit -qm i "
       "&& mkdir -p build/out && printf obj > build/out/x.o && printf log > build/log",
       "cd r && git clean -fdxq", "r/build"},
      {"git checkout -- . over an edited file",
       "git init -q r && cd r && printf committed > a.txt && git add a.txt && "
       "git -c user.email=a@b -c user.name=a commit -qm i && printf edited > a.txt",
       "cd r && git checkout -- .", "r/a.txt"},
      {"> file", "printf 'original text' > f", "> f", "f"},
      {"sed -i", "printf 'alpha beta' > f", "sed -i s/alpha/gamma/ f", "f"},
      {"truncate -s 0", "printf 'some content' > f", "truncate -s 0 f", "f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work_);
    fs::create_directories(work_);
    setup(c.setup);
    const fs::path victim = work_ / c.victim;
    const auto before = snapshot(victim);
    ASSERT_FALSE(before.empty());

    Ran ran = guarded(c.command);
    EXPECT_EQ(ran.code, 0) << ran.output;

    const std::string entry = entryFor(victim);
    ASSERT_FALSE(entry.empty()) << "no Trash entry for " << victim;
    EXPECT_EQ(snapshot(platform::userTrashFolders(home_.str()).files + "/" + entry), before);
    // Several cases share the victim d or f. An entry left behind would let entryFor() find an
    // earlier case's copy and hide a command that was not caught.
    fs::remove_all(platform::userTrashFolders(home_.str()).files + "/" + entry);
    fs::remove(platform::userTrashFolders(home_.str()).info + "/" + entry + ".trashinfo");
  }
}

// rm -rf takes kTree apart name by name: three files, one link and four folders. The guard has to
// join these eight removals into the single entry for d, and restore() must rebuild the tree from
// that entry alone.
TEST_F(GuardTest, ARecursiveRemovalIsOneEntryThatPutsTheTreeBackWhole) {
  setup(kTree);
  const auto before = snapshot(work_ / "d");
  Ran ran = guarded("rm -rf d");
  ASSERT_EQ(ran.code, 0) << ran.output;
  EXPECT_FALSE(fs::exists(work_ / "d"));
  EXPECT_EQ(trashEntries(), 1u);

  trash::TrashedItems items(platform::userTrashFolders(home_.str()));
  auto restored = items.restore(entryFor(work_ / "d"));
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(*restored, (work_ / "d").string());
  EXPECT_EQ(snapshot(work_ / "d"), before);
  // snapshot() leaves out modes, so the 640 set by kTree is checked separately: owner read and
  // write plus group read.
  EXPECT_EQ(fs::status(work_ / "d/sub/b.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(GuardTest, WhatTheTreeMadeItselfLeavesNoTrashEntry) {
  // Also: a name removed while another name keeps the data loses nothing.
  home_.write("linked.txt", "still here under another name");
  // The pause puts the tree's own files clearly after its start (file systems stamp births with
  // a clock that lags by up to a tick).
  Ran ran = guarded(
      "sleep 0.05 && mkdir -p own/x && printf a > own/x/f && printf b > lock && rm -rf own && rm lock && "
      "printf c > out && : > out && printf d > /tmp/quillet-guard-$$ && rm /tmp/quillet-guard-$$ && "
      "ln ../linked.txt second-name && rm ../linked.txt");
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_EQ(trashEntries(), 0u);
  EXPECT_EQ(snapshot(work_ / "second-name").at("."), "still here under another name");
}

// Seeds one entry from outside the guard, then tries to delete it, truncate its record, move
// something over its data and run trash-empty. The script ends in true, so its exit code says
// nothing and the files themselves are checked.
TEST_F(GuardTest, TheTrashCannotBeEmptiedFromAGuardedTree) {
  const auto trash = platform::userTrashFolders(home_.str());
  std::ofstream(trash.files + "/old.txt") << "kept";
  std::ofstream(trash.info + "/old.txt.trashinfo") << "[Trash Info]\nPath=/x/old.txt\nDeletionDate=2024-01-01T00:00:00\n";
  Ran ran = guarded("rm -rf \"$HOME/.local/share/Trash/files\"/* ; : > \"$HOME/.local/share/Trash/info/old.txt.trashinfo\"; "
                    "mv -f /dev/null \"$HOME/.local/share/Trash/files/old.txt\"; trash-empty -f 2>&1; true");
  EXPECT_TRUE(fs::exists(trash.files + "/old.txt")) << ran.output;
  EXPECT_EQ(snapshot(trash.files + "/old.txt").at("."), "kept");
  EXPECT_GT(fs::file_size(trash.info + "/old.txt.trashinfo"), 0u);
  ASSERT_FALSE(lines().empty());
  EXPECT_TRUE(lines()[0].starts_with("quillet: the Trash can only be emptied by you: ")) << lines()[0];
}

TEST_F(GuardTest, AProtectedSystemLocationIsRefusedWithALine) {
  // A folder of the test stands for a system location, so nothing real is ever at stake.
  const fs::path system = home_.path() / "system";
  startSupervisor([&](SupervisorOptions& o) { o.places.system.push_back(system.string()); });
  fs::create_directories(system / "conf");
  std::ofstream(system / "conf/a.conf") << "setting";
  Ran ran = guarded("rm -rf '" + system.string() + "/conf'");
  EXPECT_NE(ran.code, 0);
  EXPECT_NE(ran.output.find("Permission denied"), std::string::npos) << ran.output;
  EXPECT_TRUE(fs::exists(system / "conf/a.conf"));
  ASSERT_FALSE(lines().empty());
  // The line names a.conf and not conf, because rm -rf empties a folder before it removes the
  // folder itself.
  EXPECT_EQ(lines()[0], "quillet: system files are protected: " + (system / "conf/a.conf").string());
  EXPECT_EQ(trashEntries(), 0u);
}

TEST_F(GuardTest, TheRealEtcIsRefusedInsideAPrivateMountNamespace) {
  // /etc is replaced by an empty memory file system in the tree's own mount namespace: the file
  // the test removes there is not the machine's.
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespaces here";
  Ran ran = guarded(
      "unshare -m bash -c 'mount -t tmpfs none /etc && printf x >> /etc/quillet-victim && "
      "rm -f /etc/quillet-victim; echo \"rc=$?\"; test -e /etc/quillet-victim && echo still-there'");
  EXPECT_NE(ran.output.find("rc=1"), std::string::npos) << ran.output;
  // rc=1 alone would not do, as a failed append also skips rm and leaves 1. This shows that the
  // file had been created, so the code is rm's.
  EXPECT_NE(ran.output.find("still-there"), std::string::npos) << ran.output;
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines()[0], "quillet: system files are protected: /etc/quillet-victim");
}

// The script stops at `read` so that the supervisor is gone before rm runs. rm must then fail
// rather than delete with nobody to keep a copy, while the append to g, which destroys nothing,
// still works.
TEST_F(GuardTest, WithTheSupervisorGoneTheNextTrappedCallFails) {
  std::ofstream(work_ / "f") << "precious";
  auto started = startGuarded("read -r go; rm -f f; echo \"rc=$?\"; echo still >> g; cat g");
  ASSERT_TRUE(started) << started.error().message;
  // A "go" sent before this reset could let rm reach a live supervisor, which would move f to the
  // Trash and give rc=0.
  supervisor_.reset();
  ASSERT_TRUE(platform::sendAll(started->in.get(), "go\n"));
  Ran ran = finish(*started);
  EXPECT_NE(ran.output.find("rc=1"), std::string::npos) << ran.output;
  EXPECT_NE(ran.output.find("still"), std::string::npos) << "untrapped calls go on: " << ran.output;
  EXPECT_TRUE(fs::exists(work_ / "f"));
}

// grep reads its own status, so the 1 shows that the flag reaches programs the guarded shell
// starts. With it set, a set-user-ID program gains no rights on exec.
TEST_F(GuardTest, AGuardedTreeCannotGainPrivileges) {
  Ran ran = guarded("grep NoNewPrivs /proc/self/status");
  EXPECT_NE(ran.output.find("NoNewPrivs:\t1"), std::string::npos) << ran.output;
}

// One bad call per row must be refused with its own line while the supervisor goes on serving. The
// copy limit of 1000 bytes makes the 5000-byte file big too large to keep.
TEST_F(GuardTest, BadInputIsRefusedForThatCallOnly) {
  startSupervisor([](SupervisorOptions& o) { o.copyLimit = 1000; });
  std::ofstream(work_ / "big") << std::string(5000, 'x');
  std::ofstream(work_ / "victim") << "v";
  struct Row {
    const char* name;
    const char* python;
    const char* line;
  };
  // 5000 characters exceed Linux's PATH_MAX of 4096, and address 8 lies in the first page, which
  // is normally not mapped. In the last row mode 'w' is the destructive part: it truncates big on
  // opening.
  const Row rows[] = {
      {"a path longer than PATH_MAX", "os.unlink('a' * 5000)", "quillet: refused a change that could not be checked: path too long"},
      {"a path in memory that cannot be read", "ctypes.CDLL(None).unlink(ctypes.c_void_p(8))",
       "quillet: refused a change that could not be checked: cannot read the caller's memory: Bad address"},
      {"a dirfd to a removed folder",
       "os.mkdir('gone'); fd = os.open('gone', os.O_RDONLY); os.rmdir('gone'); os.unlink('victim', dir_fd=fd)",
       "quillet: refused a change that could not be checked: the caller's folder was removed"},
      {"a copy larger than the bound", "open('big', 'w')",
       "quillet: could not keep a copy of BIG in the Trash (larger than 1000 bytes), so it was left as it was"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(linesMu_);
      lines_.clear();
    }
    // The row's Python is pasted into the body of try at its indentation, so it has to stay a
    // single line with its statements joined by semicolons.
    Ran ran = guarded(std::string("/usr/bin/python3 - <<'EOF'\nimport os, ctypes, sys\ntry:\n    ") + row.python +
                      "\n    r = ctypes.get_errno()\nexcept PermissionError:\n    print('refused')\nEOF\n");
    std::string expected = row.line;
    if (auto at = expected.find("BIG"); at != std::string::npos) expected.replace(at, 3, (work_ / "big").string());
    ASSERT_FALSE(lines().empty()) << ran.output;
    EXPECT_EQ(lines().back(), expected);
  }
  EXPECT_EQ(fs::file_size(work_ / "big"), 5000u);
  EXPECT_TRUE(fs::exists(work_ / "victim"));
  // The supervisor still serves calls after all of that.
  Ran ran = guarded("rm victim");
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_FALSE(entryFor(work_ / "victim").empty());
}

// The near misses carry the rules. Matching goes by whole path components: /etcetera/x is not
// under /etc, and Trashy is not the Trash. The home /tmp/h lies in /tmp, which is scratch, so the
// home has to win for notes.txt, while /tmp/hx/file is outside it and scratch again. /usr/bin is
// system but /usr/local is the user's.
TEST(GuardPlaces, SortsPathsTheWayTheGuardTreatsThem) {
  GuardPlaces places = defaultPlaces("/tmp/h", "/tmp/h/xdg-cache");
  places.trash = "/tmp/h/.local/share/Trash";
  const std::pair<const char*, Place> rows[] = {
      {"/tmp/h/.local/share/Trash", Place::Trash},
      {"/tmp/h/.local/share/Trash/files/x", Place::Trash},
      {"/tmp/h/.local/share/Trashy", Place::User},
      {"/etc/passwd", Place::System},
      {"/etcetera/x", Place::User},
      {"/usr/bin/rm", Place::System},
      {"/usr/local/bin/tool", Place::User},
      {"/lib64/ld.so", Place::System},
      {"/libx32/a", Place::System},
      {"/boot/vmlinuz", Place::System},
      {"/tmp/h/notes.txt", Place::User},
      {"/tmp/h/.cache/pip/x", Place::Scratch},
      {"/tmp/h/.npm/_cacache/index-v5/x", Place::Scratch},
      {"/tmp/h/xdg-cache/y", Place::Scratch},
      {"/tmp/other", Place::Scratch},
      {"/tmp/hx/file", Place::Scratch},
      {"/dev/null", Place::Scratch},
      {"/proc/self/fd/1", Place::Scratch},
      {"/srv/data/report.pdf", Place::User},
  };
  for (const auto& [path, want] : rows) EXPECT_EQ(classify(path, places), want) << path;

  // The history file counts directly in the home but not in work/ below it. .git/index is matched
  // in a repository outside the home too, while .gitignore, which merely shares the prefix, is
  // not.
  const std::pair<const char*, bool> rewrites[] = {
      {"/tmp/h/.zsh_history", true},   {"/tmp/h/.claude.json", true},  {"/tmp/h/.claude/settings.json", true},
      {"/tmp/h/.codex/config.toml", true}, {"/srv/repo/.git/index", true}, {"/tmp/h/notes.txt", false},
      {"/tmp/h/.claude.json.bak", false}, {"/srv/repo/.gitignore", false}, {"/tmp/h/work/.zsh_history", false},
  };
  for (const auto& [path, want] : rewrites) EXPECT_EQ(isRoutineRewrite(path, places), want) << path;
}

// Both rewrites destroy old bytes, one by a rename over the file and one by truncation, yet leave
// no entry because the paths are routine. The skill folder also lies under .claude, but removing
// it is a loss and must leave an entry.
TEST_F(GuardTest, RoutineRewritesOfAToolsOwnStateAreNotKeptButItsRemovalIs) {
  home_.write(".claude.json", "{\"a\": 1}");
  home_.write(".zsh_history", "ls\n");
  Ran ran = guarded("printf '{}' > \"$HOME/.claude.json.tmp\" && mv \"$HOME/.claude.json.tmp\" \"$HOME/.claude.json\" && "
                    ": > \"$HOME/.zsh_history\"");
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_EQ(trashEntries(), 0u);
  home_.write(".claude/skills/mine/SKILL.md", "my skill");
  ran = guarded("rm -rf \"$HOME/.claude/skills/mine\"");
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_FALSE(entryFor(home_.path() / ".claude/skills/mine").empty());
}

}  // namespace
}  // namespace quillet::guard
