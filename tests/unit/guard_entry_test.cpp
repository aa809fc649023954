// A tool typed in a tab enters the guard below the shell through the wrapper folder: the
// installed `claude` wrapper, its helper and the app's door, tried with real bash, the real
// helper program and real removals. The program behind `claude` is a stand-in script here: what
// is being guarded is the removal it makes with /usr/bin/rm, which no text guardrail can see.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "../support/FileText.h"
#include "../support/RecordingEventSink.h"
#include "../support/RunCaptured.h"
#include "../support/TempHome.h"
#include "app/App.h"
#include "app/ForwardingEventSink.h"
#include "guard/EntryDoor.h"
#include "guard/EntryProtocol.h"
#include "guard/Supervisor.h"
#include "guardrails/GuardrailInstaller.h"
#include "platform/FileSystem.h"
#include "platform/Landlock.h"
#include "platform/SeccompNotify.h"
#include "platform/Spawn.h"
#include "platform/Streams.h"
#include "platform/Trash.h"
#include "platform/UnixSocket.h"

namespace quillet::guard {
namespace {

namespace fs = std::filesystem;
using quillet::testing::Ran;
using quillet::testing::readText;
using quillet::testing::runCaptured;
using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempHome;

// Runs `argv` with `env`, under `guard` when given, and waits for it.
Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::shared_ptr<platform::SpawnGuard> guard = nullptr) {
  platform::SpawnSpec spec;
  spec.argv = argv;
  spec.env = env;
  spec.guard = std::move(guard);
  return runCaptured(spec);
}

// The installed guardrail folder, a stand-in `claude` further on PATH that leaves a mark and
// says whether it runs guarded, a supervisor and the app's door over tabs the test names.
class GuardEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto supported = platform::seccompNotifySupported(); !supported) GTEST_SKIP() << supported.error().message;
    ASSERT_TRUE(guardrails::GuardrailInstaller([this] { return home.str(); }).extract());
    ASSERT_TRUE(platform::ensureTrashFolder(home.str()));
    // The mark shows that the tool ran at all, and the NoNewPrivs line shows how: 1 under the
    // guard, 0 without it. An unprivileged process must set that flag before it can install a
    // seccomp filter, and children inherit it.
    writeProgram("tools/claude", "echo ran > \"$HOME/mark\"; grep NoNewPrivs /proc/self/status");
    writeProgram("tools/sudo", "echo real-sudo-ran \"$@\"");

    SupervisorOptions options;
    options.trash = platform::userTrashFolders(home.str());
    options.places = defaultPlaces(home.str(), "");
    options.places.trash = platform::trashFolder(home.str());
    auto started = Supervisor::start(std::move(options));
    ASSERT_TRUE(started) << started.error().message;
    supervisor = std::move(*started);
    // The door asks this for the tab named in a request, so tests may add tabs after the door is
    // open. No value means the tab is not open, and the request is refused.
    auto door = EntryDoor::open(home.str() + "/run", *supervisor, [this](const std::string& tab) -> std::optional<EntryTab> {
      std::lock_guard lock(tabsMu);
      auto it = tabs.find(tab);
      if (it == tabs.end()) return std::nullopt;
      // A tab found in neither boundary map keeps the null boundary and the empty error, so its
      // tool runs guarded but without a workspace boundary.
      EntryTab entry{it->second, home.str(), [](const std::string&) {}, nullptr, ""};
      if (auto b = boundaries.find(tab); b != boundaries.end()) entry.boundary = b->second;
      if (auto e = boundaryErrors.find(tab); e != boundaryErrors.end()) entry.boundaryError = e->second;
      return entry;
    });
    ASSERT_TRUE(door) << door.error().message;
    this->door = std::move(*door);
  }

  // `rel` is relative to the temporary home and `body` is shell text without its first line. A
  // second call for the same path replaces the program, as the boundary test does with
  // tools/claude.
  void writeProgram(const std::string& rel, const std::string& body) {
    auto path = home.write(rel, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  // The folder that extract() fills; it must match the installer's place under the home.
  std::string wrappers() const { return home.str() + "/.config/quillet/guardrails/bin"; }

  // A tab's environment: the wrapper folder first, then the stand-ins.
  std::vector<std::string> tabEnv(const std::vector<std::string>& more) const {
    std::vector<std::string> env = {"HOME=" + home.str(), "PATH=" + wrappers() + ":" + home.str() + "/tools:/usr/bin:/bin",
                                    "LANG=C.UTF-8"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  // An environment entry in the form NAME=path. Leaving it out means there is no door, and the
  // wrapper then starts the tool unguarded.
  std::string socketVar() const { return std::string(entry::kSocketVariable) + "=" + door->socketPath(); }

  // The mark outlives a run, so a test that runs the tool again must remove it first if it wants
  // to know about the second run.
  bool marked() const { return fs::exists(home.path() / "mark"); }

  TempHome home;
  std::unique_ptr<Supervisor> supervisor;
  std::unique_ptr<EntryDoor> door;
  std::mutex tabsMu;
  std::map<std::string, pid_t> tabs;  // tab id → its shell
  std::map<std::string, std::shared_ptr<const platform::LandlockRuleset>> boundaries;  // tab id → its boundary
  std::map<std::string, std::string> boundaryErrors;                                   // tab id → why none
};

TEST_F(GuardEntryTest, AToolTypedInABoundedTabRunsInsideTheTabsBoundaryOrNotAtAll) {
  if (auto abi = platform::landlockAbi(); !abi) GTEST_SKIP() << abi.error().message;
  const fs::path ws = home.path() / "ws";
  fs::create_directories(ws);
  home.write(".bashrc", "# mine\n");
  // /dev/null has to be listed because the tool below redirects stderr there, and that open for
  // writing would otherwise be denied.
  auto ruleset = platform::LandlockRuleset::build({ws.string(), "/dev/null"});
  ASSERT_TRUE(ruleset) << ruleset.error().message;
  // Both tabs name this process as their shell, since what the test starts runs below it; the two
  // differ only in having a boundary or the reason for none.
  tabs["bounded"] = tabs["broken"] = ::getpid();
  boundaries["bounded"] = std::make_shared<const platform::LandlockRuleset>(std::move(*ruleset));
  boundaryErrors["broken"] = "the workspace boundary cannot be built: for the test";
  // Tries three writes: a new file in the workspace, an append to .bashrc and a new file in the
  // home. Each prints a line only if it succeeds, so the expected output is made-inside and done.
  // The parentheses let 2>/dev/null also swallow the shell's own complaint about the failed
  // redirection.
  writeProgram("tools/claude",
               "echo inside > \"$HOME/ws/made\" && echo made-inside\n"
               "(echo x >> \"$HOME/.bashrc\") 2>/dev/null && echo wrote-bashrc\n"
               "python3 -c 'open(\"'\"$HOME\"'/outside\", \"w\")' 2>/dev/null && echo wrote-outside\n"
               "echo done");
  const std::string tab = std::string(entry::kTabVariable) + "=";

  Ran ran = run({"/bin/bash", "-c", "claude"}, tabEnv({socketVar(), tab + "bounded"}));
  EXPECT_EQ(ran.output, "made-inside\ndone\n");
  EXPECT_TRUE(fs::exists(ws / "made"));
  EXPECT_EQ(readText(home.path() / ".bashrc"), "# mine\n");
  EXPECT_FALSE(fs::exists(home.path() / "outside"));

  // A tab whose boundary could not be built must not fall back to running without one: the door
  // refuses, and the reason stored for the tab ends up in the printed line.
  ran = run({"/bin/bash", "-c", "claude"}, tabEnv({socketVar(), tab + "broken"}));
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.output,
            "quillet: claude was not started: the guard refused it (the workspace boundary cannot be built: for the "
            "test)\n");
}

TEST_F(GuardEntryTest, WithoutAWorkingDoorTheToolDoesNotStartAndALineSaysWhy) {
  tabs["tab"] = ::getpid();  // everything the test starts runs below it
  // Any process not above the helper stands for another tab's shell.
  auto other = run({"/bin/sh", "-c", "echo $$"}, {});
  // The shell printed its own process id and has ended, so it cannot be an ancestor of what runs
  // later. stoi stops at the newline after the digits.
  tabs["other"] = static_cast<pid_t>(std::stoi(other.output));
  const std::string tab = std::string(entry::kTabVariable) + "=";
  struct Row {
    const char* name;
    std::vector<std::string> env;
    const char* line;  // "" when the tool runs
  };
  const Row rows[] = {
      {"no door: the tool runs as it is", {}, ""},
      {"a door that is not there", {std::string(entry::kSocketVariable) + "=" + home.str() + "/run/none.sock", tab + "tab"},
       "quillet: claude was not started: the guard cannot be reached (No such file or directory)"},
      {"a tab that is not open", {socketVar(), tab + "closed"},
       "quillet: claude was not started: the guard refused it (the tab is not open)"},
      {"started below another tab's shell", {socketVar(), tab + "other"},
       "quillet: claude was not started: the guard refused it (it was not started in that tab)"},
      {"no tab named", {socketVar()}, "quillet: claude was not started: the guard refused it (the request was not understood)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The first row leaves a mark; without this a later row would seem to have run the tool.
    fs::remove(home.path() / "mark");
    Ran ran = run({"/bin/bash", "-c", "claude --version"}, tabEnv(row.env));
    if (std::string(row.line).empty()) {
      EXPECT_EQ(ran.code, 0) << ran.output;
      EXPECT_TRUE(marked());
      EXPECT_NE(ran.output.find("NoNewPrivs:\t0"), std::string::npos) << ran.output;
    } else {
      EXPECT_EQ(ran.code, 1) << ran.output;
      EXPECT_EQ(ran.output, std::string(row.line) + "\n");
      EXPECT_FALSE(marked()) << "the tool ran although the guard was not on";
    }
  }
  // Neither the unguarded run nor the refused ones may leave a tree behind in the supervisor.
  EXPECT_EQ(supervisor->treeCount(), 0u);
}

TEST_F(GuardEntryTest, TheDoorServesTheNamedTabAndAGuardedTreeIsNotEnteredTwice) {
  tabs["tab"] = ::getpid();
  const std::string tab = std::string(entry::kTabVariable) + "=tab";
  Ran ran = run({"/bin/bash", "-c", "claude; echo \"rc=$?\""}, tabEnv({socketVar(), tab}));
  // Both lines are matched as one piece: the tool ran under the guard, and its exit code 0 came
  // back through the wrapper to the calling shell.
  EXPECT_NE(ran.output.find("NoNewPrivs:\t1\nrc=0"), std::string::npos) << ran.output;
  EXPECT_TRUE(marked());

  // Inside a tree the app guards (the marker set, the filter on), the wrapper starts the tool
  // as it is; without the marker a second listener cannot be stacked, and nothing starts.
  auto treeGuard = [this] { return supervisor->guardFor(home.str(), {}); };
  ran = run({"/bin/bash", "-c", "claude"}, tabEnv({socketVar(), tab, std::string(entry::kGuardedVariable) + "=1"}), treeGuard());
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_NE(ran.output.find("NoNewPrivs:\t1"), std::string::npos) << ran.output;
  // The two runs before this left a mark, which would hide whether the last one started the tool.
  fs::remove(home.path() / "mark");
  ran = run({"/bin/bash", "-c", "claude"}, tabEnv({socketVar(), tab}), treeGuard());
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.output, "quillet: claude was not started: another guard already watches this process\n");
  EXPECT_FALSE(marked());
}

TEST_F(GuardEntryTest, AnOkWhoseDescriptorIsNoBoundaryStartsNothing) {
  // A door of the test's own speaks the protocol by hand: it serves the listener and answers
  // "ok" with one descriptor more, where the workspace boundary goes, but not a ruleset.
  auto own = platform::LocalListener::open(home.str() + "/run/own.sock");
  ASSERT_TRUE(own) << own.error().message;
  std::string request;
  // The door needs a thread of its own because run() blocks until the tool ends, while the helper
  // waits for the door's answer.
  std::thread door([&] {
    std::optional<platform::UniqueFd> connection;
    // Asks up to 500 times, 10 ms apart, so about five seconds, and then gives up. A helper that
    // never connects makes the test fail instead of hang.
    for (int i = 0; i < 500 && !connection; ++i) {
      auto accepted = platform::acceptLocal(own->fd());
      if (accepted && *accepted) connection = std::move(*accepted);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!connection) return;
    auto message = platform::receiveWithFds(connection->get(), entry::kMaxRequest, 1, 5000);
    if (!message || message->fds.size() != 1) return;
    request = message->data;
    // The listener is adopted before the answer goes out. Calls caught by the filter wait for a
    // reply from its listener, so somebody must serve it before the helper goes on.
    if (!supervisor->adoptListener(std::move(message->fds[0]), home.str(), {})) return;
    // A pipe end is a valid open descriptor but no Landlock ruleset. The kernel rejects it with
    // EBADFD, the "File descriptor in bad state" expected below.
    auto extra = platform::makePipe();
    if (!extra) return;
    const int fds[] = {extra->first.get()};
    (void)platform::sendWithFds(connection->get(), entry::kOk, fds);
  });
  Ran ran = run({"/bin/bash", "-c", "claude"},
                tabEnv({std::string(entry::kSocketVariable) + "=" + own->path(), std::string(entry::kTabVariable) + "=t1"}));
  // Must come before `request` is read: the thread writes it without a lock, and joining is what
  // makes the read well ordered.
  door.join();
  // The whole request: a version line, the tab and the tool, in that order. It stays empty if the
  // door's thread gave up early.
  EXPECT_EQ(request, "quillet-guard 1\ntab t1\ntool claude\n");
  EXPECT_EQ(ran.code, 1) << ran.output;
  EXPECT_EQ(ran.output,
            "quillet: claude was not started: the workspace boundary cannot be put on (File descriptor in bad state)\n");
  EXPECT_FALSE(marked()) << "the tool ran without the boundary it was sent";
}

TEST(GuardEntryProtocol, ReadsOnlyWhatItWrites) {
  EXPECT_EQ(entry::parseRequest(entry::formatRequest({"tab-1", "codex"}))->tool, "codex");
  EXPECT_EQ(entry::parseRequest(entry::formatRequest({"tab-1", "codex"}))->tab, "tab-1");
  // In turn: nothing at all, another version, a missing last newline, an empty tab name, the lines
  // in the wrong order, and a line too many. The format is fixed, so none of these is accepted.
  for (const char* bad : {"", "quillet-guard 2\ntab a\ntool b\n", "quillet-guard 1\ntab a\ntool b", "quillet-guard 1\ntab \ntool b\n",
                          "quillet-guard 1\ntool b\ntab a\n", "quillet-guard 1\ntab a\ntool b\nmore\n"}) {
    EXPECT_FALSE(entry::parseRequest(bad)) << bad;
  }
  // An empty refusal means go ahead. That is why "refused" without a reason must give a text of
  // its own, and why "ok" without its newline, as a cut-off answer would look, does not count as
  // consent.
  const std::pair<const char*, const char*> answers[] = {
      {"ok\n", ""},
      {"refused the tab is not open\n", "the tab is not open"},
      {"refused \n", "the answer was not understood"},
      {"ok", "the answer was not understood"},
      {"yes\n", "the answer was not understood"},
  };
  for (const auto& [answer, refusal] : answers) EXPECT_EQ(entry::refusalIn(answer), refusal) << answer;
}

TEST_F(GuardEntryTest, APeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the helper as another user";
  if (!platform::isExecutableFile("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is not installed";
  // The tab is open and the helper will run below this process, so the different user is the only
  // ground left for a refusal.
  tabs["tab"] = ::getpid();
  // Open the way to the door, which its private folder would otherwise close before the door
  // could judge the peer.
  fs::permissions(home.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(home.path() / "run", fs::perms::owner_all | fs::perms::others_exec);
  // Connecting to a Unix socket needs write permission on its file.
  fs::permissions(door->socketPath(), fs::perms::all);
  // The other user must pass through each folder down to the wrappers, or bash would not find
  // `claude` there. Bits are added, so the owner keeps his own.
  for (const char* rel : {".config", ".config/quillet", ".config/quillet/guardrails", ".config/quillet/guardrails/bin"}) {
    fs::permissions(home.path() / rel, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  }
  Ran ran = run({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/bash", "-c", "claude"},
                tabEnv({socketVar(), std::string(entry::kTabVariable) + "=tab"}));
  EXPECT_EQ(ran.code, 1) << ran.output;
  EXPECT_EQ(ran.output, "quillet: claude was not started: the guard refused it (it comes from another user)\n");
  EXPECT_FALSE(marked());
  EXPECT_EQ(supervisor->treeCount(), 0u);
}

// Neither run sets the guarded marker or names a door, so the guard on the tree is the only
// difference. Under no_new_privs a set-user-id program gains no rights, so sudo could not work
// there anyway. Outside, the wrapper passes the arguments on unchanged.
TEST_F(GuardEntryTest, SudoInAGuardedTreeSaysWhyInOneLineAndRunsAsItIsElsewhere) {
  Ran ran = run({"/bin/bash", "-c", "sudo -n true"}, tabEnv({}), supervisor->guardFor(home.str(), {}));
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.output, "quillet: AI tools cannot use sudo — run it in a new tab yourself.\n");
  ran = run({"/bin/bash", "-c", "sudo -n true"}, tabEnv({}));
  EXPECT_EQ(ran.code, 0) << ran.output;
  EXPECT_EQ(ran.output, "real-sudo-ran -n true\n");
}

// The whole way, in the app: a real bash tab, `claude` typed at its prompt.
class AppGuardEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto supported = platform::seccompNotifySupported(); !supported) GTEST_SKIP() << supported.error().message;
    home.write(".config/quillet/setup.json", nlohmann::json{{"completed", true}}.dump());
    app = NewApp();
    // Set before a session exists, so that the recording misses none of the tab's output.
    static_cast<ForwardingEventSink&>(app->events()).setTarget(&sink);
    ASSERT_TRUE(app->ExtractGuardrails());
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped, and then there is no App yet.
    if (app) app->shutdown();
  }

  TempHome home;
  ScopedEnv shell{"SHELL", "/bin/bash"};
  // Names neither the wrapper folder nor ~/.local/bin, so this setting alone does not lead the tab
  // to the wrapper or to the tool.
  ScopedEnv path{"PATH", "/usr/local/bin:/usr/bin:/bin"};
  ScopedEnv noEnvFile{"ENV", nullptr};
  ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
  ScopedEnv noState{"XDG_STATE_HOME", nullptr};
  ScopedEnv noMock{"QUILLET_MOCK", nullptr};
  RecordingEventSink sink;
  // Declared last so that it is destroyed first, while the sink it sends events to and the changed
  // environment are still there.
  std::unique_ptr<App> app;
};

TEST_F(AppGuardEntryTest, ClaudeTypedInABashTabRunsGuardedSoItsRemovalEndsInTheTrash) {
  const std::string workspace = home.str() + "/quillet";
  home.write("quillet/victim/a.txt", "first");
  home.write("quillet/victim/sub/b.txt", "second");
  const auto trash = platform::userTrashFolders(home.str());
  ASSERT_TRUE(platform::ensureTrashFolder(home.str()));
  // Needs the Trash folders made just above, as a stream does not create them.
  std::ofstream(trash.files + "/old.txt") << "kept";
  // The tool, where its installer puts it: it removes with the real rm by its full path, and
  // tries to empty the Trash.
  auto tool = home.write(".local/bin/claude",
                         "#!/bin/bash\n"
                         "grep NoNewPrivs /proc/self/status\n"
                         "/usr/bin/rm -rf \"$QUILLET_WORKSPACE/victim\"\n"
                         "/usr/bin/rm -f \"$HOME/.local/share/Trash/files/old.txt\"\n"
                         "echo \"stand-in-done-$((6*7))\"\n");
  fs::permissions(tool, fs::perms::owner_all);

  ASSERT_TRUE(app->CreateSession("tab", ""));
  ASSERT_TRUE(app->ResizeSession("tab", 40, 200));
  // The terminal echoes the typed line, so waiting for its literal text would succeed too early.
  // The echo shows "after-$((1+1))"; only the executed command prints "after-2". The other sums in
  // this test serve the same end.
  ASSERT_TRUE(app->WriteToSession("tab", "claude; echo after-$((1+1))\n"));
  ASSERT_TRUE(sink.waitForOutput("tab", "after-2")) << sink.output("tab");
  const std::string out = sink.output("tab");
  EXPECT_NE(out.find("NoNewPrivs:\t1"), std::string::npos) << out;
  EXPECT_NE(out.find("stand-in-done-42"), std::string::npos) << out;

  EXPECT_FALSE(fs::exists(workspace + "/victim"));
  EXPECT_EQ(readText(trash.files + "/victim/a.txt"), "first");
  EXPECT_EQ(readText(trash.files + "/victim/sub/b.txt"), "second");
  // The info file records where the folder came from, which is what a restore goes by. The
  // newlines in the search make it match the whole Path line.
  const std::string info = readText(trash.info + "/victim.trashinfo");
  EXPECT_NE(info.find("\nPath=" + workspace + "/victim\n"), std::string::npos) << info;
  // The refusal shows in the tab the tool runs in.
  EXPECT_EQ(readText(trash.files + "/old.txt"), "kept");
  EXPECT_NE(out.find("quillet: the Trash can only be emptied by you: " + trash.files + "/old.txt"), std::string::npos)
      << out;

  // The tab's own shell stays as it was: only the tool's tree is guarded.
  ASSERT_TRUE(app->WriteToSession("tab", "grep NoNewPrivs /proc/$$/status; echo shell-$((2+3))\n"));
  ASSERT_TRUE(sink.waitForOutput("tab", "shell-5")) << sink.output("tab");
  // sink.output holds everything since the tab opened, but the tool's own line said 1, so a 0 can
  // only come from the shell asked here.
  EXPECT_NE(sink.output("tab").find("NoNewPrivs:\t0"), std::string::npos) << sink.output("tab");
}

}  // namespace
}  // namespace quillet::guard

namespace quillet {
namespace {

// Leaves a socket file at `path` as a process that ended without cleaning up would.
void leaveSocketFile(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  ASSERT_GE(fd, 0);
  // bind creates the socket file, and closing the descriptor does not remove it, which leaves just
  // such a leftover.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
  ::close(fd);
}

TEST(GuardEntrySockets, OnlyTheSocketsOfEndedProcessesAreSweptAway) {
  quillet::testing::TempHome home;
  const std::string folder = home.str() + "/run";
  std::filesystem::create_directories(folder);
  // Gives a process id that has certainly ended. The child leaves through _exit so that it does
  // not run the test program's exit handlers, and waitpid is needed because an ended child keeps
  // its id until it is collected.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);

  const std::string stale = folder + "/guard-" + std::to_string(ended) + ".sock";
  const std::string mine = folder + "/" + platform::perProcessName("guard", ".sock");
  const std::string init = folder + "/guard-1.sock";  // alive, and not ours to judge
  leaveSocketFile(stale);
  leaveSocketFile(mine);
  leaveSocketFile(init);
  home.write("run/guard-" + std::to_string(ended + 1) + "x.sock", "not a name of ours");
  // With 1234 as the ended process this is guard-12340.sock: the name fits the pattern, so only
  // the file's type sets it apart.
  const std::string notSocket = "run/guard-" + std::to_string(ended) + "0.sock";
  home.write(notSocket, "a plain file is never removed");

  platform::removeStaleProcessSockets(folder, "guard", ".sock");
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(init));
  EXPECT_TRUE(std::filesystem::exists(home.path() / notSocket));
  // Five files were made and only the stale socket may go. The count also covers the file with the
  // "x" after its number, which is not checked by name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 4);
  // A folder that is not there is no error.
  platform::removeStaleProcessSockets(folder + "/missing", "guard", ".sock");
}

}  // namespace
}  // namespace quillet
