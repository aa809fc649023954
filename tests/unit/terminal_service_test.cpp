// Terminal sessions on real PTYs with real children: what a child is given, resize, whole
// characters across reads, the exit event, closing, shut-down, descriptors, the debug trace.
// Shells are stood in for by a fake shell (linked under the names zsh, bash and fish) that
// reports what it was started with; a real zsh covers the default shell.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "platform/CommandEnv.h"
#include "platform/FileSystem.h"
#include "platform/Pty.h"
#include "terminal/TerminalService.h"

namespace quillet::terminal {
namespace {

using quillet::testing::RecordingEventSink;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;
using quillet::testing::eventually;

// The tests do not start the helper under this path: fakeShellNamed links to it, so the service
// sees the name of the link and picks its shell-specific set-up from that.
const std::string kFakeShell = std::string(QUILLET_TEST_HELPERS_DIR) + "/fake_shell";

// Members are built in the order they are declared, and that order matters: the report path needs
// the temp folder, and the environment entry needs the path. The sink belongs to the fixture so
// that it outlives the service a test builds on its own stack.
class TerminalServiceTest : public ::testing::Test {
 protected:
  TempHome home;
  TempDir files;
  std::string reportPath = files.str() + "/report.json";
  // Set in the test process itself; the child learns the path because its session environment
  // starts out as a copy of this process's environment.
  ScopedEnv report{"QUILLET_TEST_REPORT", reportPath.c_str()};
  RecordingEventSink sink;

  // The fake shell under `name` (zsh, bash, fish, ...), in a folder of its own.
  std::string fakeShellNamed(const std::string& name) const {
    auto dir = files.path() / "shells";
    std::filesystem::create_directories(dir);
    auto link = dir / name;
    // A name can be asked for more than once, as zsh is four times in the environment table, and
    // create_symlink throws if the link is already there.
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(kFakeShell, link);
    return link.string();
  }

  // Polls until the report exists and is complete JSON. The result of the wait is dropped, so on a
  // time-out the caller gets a null or discarded value, which is_object() tells from a real
  // report. Remove an older report before starting a new child, or this returns the old one at
  // once.
  nlohmann::json waitForReport(const std::string& path) const {
    nlohmann::json r;
    eventually([&] {
      auto text = platform::readFile(path);
      if (!text) return false;
      // The last argument turns exceptions off: a file the child is still writing parses to a
      // discarded value, and the poll goes round again.
      r = nlohmann::json::parse(*text, nullptr, false);
      return !r.is_discarded();
    });
    return r;
  }
  nlohmann::json waitForReport() const { return waitForReport(reportPath); }

  // A report without "env" gives an empty list, but the report must be a JSON object: value()
  // throws on anything else.
  static EnvList envOf(const nlohmann::json& report) {
    EnvList env;
    for (const auto& e : report.value("env", nlohmann::json::array())) env.push_back(e.get<std::string>());
    return env;
  }
  // Tells an absent entry from an empty one, which envValue cannot, as it gives an empty string
  // for both. The "=" ends the name: without it QUILLET_WORKSPACE would also match
  // QUILLET_WORKSPACE_ONLY=1.
  static bool hasEntry(const EnvList& env, const std::string& name) {
    for (const auto& e : env) {
      if (e.starts_with(name + "=")) return true;
    }
    return false;
  }
};

TEST_F(TerminalServiceTest, ChildEnvironmentFollowsShellAndSettings) {
  struct Case {
    const char* name;
    std::string shell;  // "" = SHELL empty
    std::string workspace;
    bool workspaceOnly;
    const char* claudecode;  // nullptr = unset
    // Depends on the shell's name alone: every row passes the same zsh folder, but bash and fish
    // must not be given it.
    bool expectZdotdir;
  };
  const Case cases[] = {
      {"zsh", fakeShellNamed("zsh"), "/ws/a", true, nullptr, true},
      {"bash", fakeShellNamed("bash"), "/ws/b", true, nullptr, false},
      {"fish-like", fakeShellNamed("fish"), "/ws/c", false, nullptr, false},
      {"empty workspace", fakeShellNamed("zsh"), "", true, nullptr, true},
      {"boundary off", fakeShellNamed("zsh"), "/ws", false, nullptr, true},
      {"CLAUDECODE set", fakeShellNamed("zsh"), "/ws", true, "1", true},
  };
  const std::string zshDir = files.str() + "/zdot";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one report path. Left in place, the previous row's report would satisfy
    // waitForReport before the new child had written its own.
    std::filesystem::remove(reportPath);
    ScopedEnv shell("SHELL", c.shell.c_str());
    ScopedEnv claudecode("CLAUDECODE", c.claudecode);
    TerminalService svc(sink);
    const std::string id = std::string("env-") + c.name;
    // After the id come the working folder, the zsh start-up folder, the workspace, the
    // workspace-only flag and the startup command.
    ASSERT_TRUE(svc.CreateSession(id, files.str(), zshDir, c.workspace, c.workspaceOnly, "").has_value());
    auto r = waitForReport();
    ASSERT_TRUE(r.is_object());
    // No guardrails are extracted into this home, so bash and fish start as plain login shells
    // too; with a guardrail folder bash would get --rcfile and fish -C. The extra parentheses keep
    // the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(r["argv"], (nlohmann::json{c.shell, "-l"}));
    EXPECT_EQ(r["cwd"], files.str());
    const EnvList env = envOf(r);
    EXPECT_EQ(envValue(env, "TERM"), "xterm-256color");
    EXPECT_EQ(envValue(env, "COLORTERM"), "truecolor");
    EXPECT_EQ(envValue(env, "QUILLET_SESSION"), "1");
    EXPECT_EQ(envValue(env, "QUILLET_WORKSPACE_ONLY"), c.workspaceOnly ? "1" : "0");
    // An empty workspace must leave the variable out altogether, not set it to an empty string.
    EXPECT_EQ(hasEntry(env, "QUILLET_WORKSPACE"), !c.workspace.empty());
    if (!c.workspace.empty()) {
      EXPECT_EQ(envValue(env, "QUILLET_WORKSPACE"), c.workspace);
    }
    EXPECT_EQ(hasEntry(env, "ZDOTDIR"), c.expectZdotdir);
    if (c.expectZdotdir) {
      EXPECT_EQ(envValue(env, "ZDOTDIR"), zshDir);
    }
    EXPECT_FALSE(hasEntry(env, "CLAUDECODE"));
    // The wrappers' folder leads PATH even though nothing has been extracted into it here.
    EXPECT_TRUE(envValue(env, "PATH").starts_with(home.str() + "/.config/quillet/guardrails/bin:"))
        << envValue(env, "PATH");
    // A shell needs its own session and a controlling terminal for job control and for Ctrl-C to
    // reach the program in front.
    EXPECT_TRUE(r["sessionLeader"].get<bool>());
    EXPECT_TRUE(r["controllingTerminal"].get<bool>());
    EXPECT_TRUE(r["stdinIsTerminal"].get<bool>());
    svc.CloseSession(id);
    ASSERT_TRUE(sink.waitForExit(id));
  }
}

TEST_F(TerminalServiceTest, EmptyShellVariableRunsZshAsALoginShell) {
  // Fails, rather than skips, on a machine without zsh: the fallback under test is this exact
  // path.
  ASSERT_TRUE(platform::isExecutableFile("/bin/zsh"));
  // zsh reads $ZDOTDIR/.zshenv first of the user's files: it records what zsh was given.
  const std::string zshDir = files.str() + "/zdot";
  const std::string envDump = files.str() + "/zsh-env";
  // The commands run in order, so env has finished writing its dump before the second redirection
  // creates the ".shell" file. The test can wait for that one file and then read both.
  files.write("zdot/.zshenv", "env > '" + envDump + "'; print -r -- \"$0 $options[login]\" > '" +
                                  envDump + ".shell'\n");
  files.write("zdot/.zshrc", "");
  ScopedEnv shell("SHELL", "");
  ScopedEnv claudecode("CLAUDECODE", "1");
  TerminalService svc(sink);
  // With no working folder given, the session starts in the workspace.
  ASSERT_TRUE(svc.CreateSession("zsh", "", zshDir, files.str(), true, "").has_value());
  ASSERT_TRUE(eventually([&] { return platform::pathExists(envDump + ".shell"); }));
  EXPECT_EQ(platform::readFile(envDump + ".shell").value_or(""), "/bin/zsh on\n");
  std::string dump = platform::readFile(envDump).value_or("");
  // The newlines on both sides pin a whole line of the dump. CLAUDECODE is searched for without
  // them, so that it is caught on the first line too.
  EXPECT_NE(dump.find("\nZDOTDIR=" + zshDir + "\n"), std::string::npos);
  EXPECT_NE(dump.find("\nQUILLET_WORKSPACE=" + files.str() + "\n"), std::string::npos);
  EXPECT_NE(dump.find("\nQUILLET_WORKSPACE_ONLY=1\n"), std::string::npos);
  EXPECT_EQ(dump.find("CLAUDECODE="), std::string::npos);
  svc.CloseSession("zsh");
  ASSERT_TRUE(sink.waitForExit("zsh"));
}

TEST_F(TerminalServiceTest, StartupCommandRunsThenTheShellStays) {
  ScopedEnv shell("SHELL", "/bin/bash");
  TerminalService svc(sink);
  // The command runs in a subshell and the script then execs a login shell: (echo
  // started-$((40+2))); exec '/bin/bash' -l. Without the exec the session would end with the
  // command.
  ASSERT_TRUE(svc.CreateSession("st", files.str(), "", "", true, "echo started-$((40+2))").has_value());
  ASSERT_TRUE(sink.waitForOutput("st", "started-42"));
  // The login shell took over the terminal: it still runs commands.
  ASSERT_TRUE(svc.WriteToSession("st", "echo still-$((1+1))\n").has_value());
  // The terminal echoes the typed line, which contains still-$((1+1)). The text still-2 exists
  // only once the shell has worked out the sum, so the echo cannot satisfy the wait.
  ASSERT_TRUE(sink.waitForOutput("st", "still-2"));
  svc.CloseSession("st");
  ASSERT_TRUE(sink.waitForExit("st"));
}

TEST_F(TerminalServiceTest, ResizeIsSeenByTheChild) {
  ScopedEnv shell("SHELL", "/bin/bash");
  TerminalService svc(sink);
  ASSERT_TRUE(svc.CreateSession("rs", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(svc.ResizeSession("rs", 40, 120).has_value());
  // The marker is printed after the size, so once it shows up the size is in the output as well.
  // It reads size-0 only if stty succeeded; the echoed line has size-$? instead.
  ASSERT_TRUE(svc.WriteToSession("rs", "stty size; echo size-$?\n").has_value());
  ASSERT_TRUE(sink.waitForOutput("rs", "size-0"));
  EXPECT_NE(sink.output("rs").find("40 120"), std::string::npos) << sink.output("rs");
  // Sizes are cut to 16 bits, as the terminal stores them.
  ASSERT_TRUE(svc.ResizeSession("rs", 65536 + 30, 100).has_value());
  // 65566 - 65536 leaves 30. The value is read back from the PTY, so no answer from the child is
  // needed.
  EXPECT_EQ(svc.GetSession("rs")->pty().size().rows, 30);
  svc.CloseSession("rs");
  ASSERT_TRUE(sink.waitForExit("rs"));
}

TEST_F(TerminalServiceTest, CharacterSplitAcrossReadsArrivesWhole) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink);
  ASSERT_TRUE(svc.CreateSession("u8", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(sink.waitForOutput("u8", "fake-shell ready"));
  ASSERT_TRUE(svc.WriteToSession("u8", "split\n").has_value());
  // The child has written "A" and two of the three bytes of "€" and now waits: only "A" may
  // have been sent.
  ASSERT_TRUE(sink.waitForOutput("u8", "A"));
  const std::string before = sink.output("u8");
  // Had the two waiting bytes been sent, the output would end in \x82 instead.
  EXPECT_TRUE(before.ends_with("A")) << ::testing::PrintToString(before);
  ASSERT_TRUE(svc.WriteToSession("u8", "go\n").has_value());
  // The literal is split before B because B is a hex digit: written together, the escape would be
  // read as \xACB.
  ASSERT_TRUE(sink.waitForOutput("u8", "A\xE2\x82\xAC" "B"));
  // The joined output would look right even if the character had been cut, so the pieces are
  // checked one by one. \xAC is the last byte of the character, and a piece starting with it would
  // mean the first two went ahead.
  for (const auto& e : sink.events()) {
    if (e.name != "pty:output:u8") continue;
    std::string piece = e.arg->get<std::string>();
    EXPECT_FALSE(piece.starts_with("\xAC")) << "a piece started inside a character";
  }
  svc.CloseSession("u8");
  ASSERT_TRUE(sink.waitForExit("u8"));
}

TEST_F(TerminalServiceTest, ExitEventComesOnceAndLastAndTheSessionIsGone) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink);
  ASSERT_TRUE(svc.CreateSession("ex", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(sink.waitForOutput("ex", "fake-shell ready"));
  // Both commands go in one write, so the child exits right behind a large burst of output. The
  // exit event may come only after all of that output has been passed on.
  ASSERT_TRUE(svc.WriteToSession("ex", "flood 200000\nexit 3\n").has_value());
  ASSERT_TRUE(sink.waitForExit("ex"));
  // Polled, because the exit event can arrive before the session has left the registry.
  ASSERT_TRUE(eventually([&] { return svc.GetSession("ex") == nullptr; }));
  const auto events = sink.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "pty:exit:ex");
  // The event carries no argument: the child's status of 3 is not passed on.
  EXPECT_FALSE(events.back().arg.has_value());
  EXPECT_EQ(sink.count("pty:exit:ex"), 1u);
  EXPECT_NE(sink.output("ex").find("flood-done"), std::string::npos);

  auto written = svc.WriteToSession("ex", "x");
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().message, "session not found: ex");
  auto resized = svc.ResizeSession("ex", 10, 10);
  ASSERT_FALSE(resized.has_value());
  EXPECT_EQ(resized.error().message, "session not found: ex");
}

TEST_F(TerminalServiceTest, CloseEmitsExitOnceAndClosingAgainDoesNothing) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink);
  ASSERT_TRUE(svc.CreateSession("cl", files.str(), "", "", true, "").has_value());
  auto r = waitForReport();
  // Taken while the child is alive; after the close there is no session left to ask.
  const pid_t pid = r["pid"].get<pid_t>();
  svc.CloseSession("cl");
  ASSERT_TRUE(sink.waitForExit("cl"));
  svc.CloseSession("cl");
  svc.CloseSession("never-existed");
  ASSERT_TRUE(eventually([&] { return svc.GetSession("cl") == nullptr; }));
  EXPECT_EQ(sink.count("pty:exit:cl"), 1u);
  EXPECT_EQ(sink.events().back().name, "pty:exit:cl");
  // Signal 0 only asks whether the process exists. A killed child that has not been waited for
  // still counts as existing, so a failure here shows that it was reaped as well.
  EXPECT_NE(::kill(pid, 0), 0) << "the child was killed and reaped";
  EXPECT_EQ(svc.WriteToSession("cl", "x").error().message, "session not found: cl");
}

TEST_F(TerminalServiceTest, ShutdownEndsEveryChildAndEmptiesTheRegistry) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink);
  std::vector<pid_t> pids;
  for (int i = 0; i < 3; ++i) {
    // Without this, the second and third rounds could pick up the pid of the child before them.
    std::filesystem::remove(reportPath);
    ASSERT_TRUE(svc.CreateSession("s" + std::to_string(i), files.str(), "", "", true, "").has_value());
    pids.push_back(waitForReport()["pid"].get<pid_t>());
  }
  EXPECT_EQ(svc.sessionCount(), 3u);
  svc.Shutdown();
  // Checked without polling: the registry must be empty by the time Shutdown returns.
  EXPECT_EQ(svc.sessionCount(), 0u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(sink.waitForExit("s" + std::to_string(i)));
  for (pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << pid;
  // Counted again after the exit events, since the sessions' own clean-up must leave the emptied
  // registry as it is.
  EXPECT_EQ(svc.sessionCount(), 0u);
}

TEST_F(TerminalServiceTest, ChildHoldsNoOtherTerminalOrDescriptor) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink);
  ASSERT_TRUE(svc.CreateSession("first", files.str(), "", "", true, "").has_value());
  // The first child must have written its report before the file is removed, or a late report from
  // it could be taken for the second child's.
  waitForReport();
  std::filesystem::remove(reportPath);
  ASSERT_TRUE(svc.CreateSession("second", files.str(), "", "", true, "").has_value());
  auto r = waitForReport();
  // The second child is the one to look at: the service holds the first terminal open while it
  // starts this one, and a copy of that descriptor could keep the first terminal from hanging up.
  EXPECT_EQ(r["inheritedFds"], nlohmann::json::array()) << r["inheritedFds"].dump();
  svc.Shutdown();
  ASSERT_TRUE(sink.waitForExit("first"));
  ASSERT_TRUE(sink.waitForExit("second"));
}

TEST_F(TerminalServiceTest, StartFailureRegistersNothingAndEmitsNothing) {
  const std::string missing = files.str() + "/no-such-shell";
  ScopedEnv shell("SHELL", missing.c_str());
  TerminalService svc(sink);
  auto created = svc.CreateSession("bad", files.str(), "", "", true, "");
  ASSERT_FALSE(created.has_value());
  // The system's reason for a failed exec, which happens in the child, has to reach the caller as
  // the result of CreateSession.
  EXPECT_EQ(created.error().message,
            "failed to start pty: fork/exec " + missing + ": No such file or directory");
  EXPECT_EQ(svc.GetSession("bad"), nullptr);

  // A shell that can start, so that the step that fails is now the change to the working folder.
  ScopedEnv realShell("SHELL", "/bin/bash");
  auto badDir = svc.CreateSession("bad", files.str() + "/missing-dir", "", "", true, "");
  ASSERT_FALSE(badDir.has_value());
  EXPECT_TRUE(badDir.error().message.starts_with("failed to start pty: chdir ")) << badDir.error().message;
  EXPECT_EQ(svc.sessionCount(), 0u);
  // No exit event either: a listener must not hear the end of a session that never began.
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(TerminalServiceTest, DebugTraceCopiesOutputAndIsSkippedForUnsafeIds) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink, true);
  EXPECT_EQ(svc.DebugDir(), home.str() + "/.config/quillet/pty-debug");
  ASSERT_TRUE(svc.CreateSession("traced", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(sink.waitForOutput("traced", "fake-shell ready"));
  svc.CloseSession("traced");
  ASSERT_TRUE(sink.waitForExit("traced"));
  // Read after the exit event, when the output is complete; the trace must match it byte for byte.
  EXPECT_EQ(platform::readFile(svc.DebugDir() + "/traced.log").value_or("<missing>"),
            sink.output("traced"));
  // The trace holds everything the terminal showed: this user's eyes only.
  struct stat st {};
  ASSERT_EQ(::stat(svc.DebugDir().c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((svc.DebugDir() + "/traced.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted where a trace will go is never written through; a loose folder is narrowed.
  ASSERT_EQ(::chmod(svc.DebugDir().c_str(), 0755), 0);
  const std::string victim = files.str() + "/victim.txt";
  files.write("victim.txt", "untouched");
  std::filesystem::create_symlink(victim, svc.DebugDir() + "/planted.log");
  ASSERT_TRUE(svc.CreateSession("planted", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(sink.waitForOutput("planted", "fake-shell ready"));
  svc.CloseSession("planted");
  ASSERT_TRUE(sink.waitForExit("planted"));
  EXPECT_EQ(platform::readFile(victim).value_or(""), "untouched");
  // The link is neither followed nor replaced. The session goes without a trace, while its
  // terminal works as usual.
  EXPECT_TRUE(std::filesystem::is_symlink(svc.DebugDir() + "/planted.log"));
  ASSERT_EQ(::stat(svc.DebugDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Joined to the trace folder, this id would give pty-debug/../escaped.log, which is escaped.log
  // one level up. The session must still run, just without a trace.
  ASSERT_TRUE(svc.CreateSession("../escaped", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(sink.waitForOutput("../escaped", "fake-shell ready"));
  svc.CloseSession("../escaped");
  ASSERT_TRUE(sink.waitForExit("../escaped"));
  EXPECT_FALSE(platform::pathExists(home.str() + "/.config/quillet/escaped.log"));

  // The service was built while HOME was set, so an empty result shows that the folder is worked
  // out at the time of the call.
  ScopedEnv noHome("HOME", "");
  EXPECT_EQ(svc.DebugDir(), "");
}

TEST_F(TerminalServiceTest, TracingNeverPrintsWhatWasTyped) {
  ScopedEnv shell("SHELL", fakeShellNamed("sh").c_str());
  TerminalService svc(sink, true);
  ASSERT_TRUE(svc.CreateSession("typed", files.str(), "", "", true, "").has_value());
  ASSERT_TRUE(sink.waitForOutput("typed", "fake-shell ready"));
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(svc.WriteToSession("typed", "hunter2\n").has_value());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // The length is 8: seven characters and the newline. Comparing the whole captured text also
  // catches any other line that would print the input.
  EXPECT_EQ(printed, "[WriteToSession] id=typed len=8\n");
  svc.CloseSession("typed");
  ASSERT_TRUE(sink.waitForExit("typed"));
}

TEST_F(TerminalServiceTest, OneReadTakesEverythingTheChildHasAlreadyWritten) {
  // The line discipline hands over 4 KB per read; a flood must still travel in big pieces.
  // (10000 bytes fit in what the terminal holds without a reader.)
  const std::string written = files.str() + "/written";
  platform::SpawnSpec spec;
  // The script writes 10000 x's, creates the file named by $1 to say so, and then sleeps to keep
  // the terminal open, so the read meets waiting data and not a hang-up. The extra "sh" fills $0,
  // which makes the path $1.
  spec.argv = {"/bin/sh", "-c", "head -c 10000 /dev/zero | tr '\\0' x; : > \"$1\"; exec sleep 30", "sh", written};
  spec.env = processEnv();
  auto pty = platform::Pty::start(spec, {24, 80});
  ASSERT_TRUE(pty.has_value()) << pty.error().message;
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(written); }));
  // Larger than the flood, so the buffer cannot be what limits the read.
  std::string buf(64 * 1024, '\0');
  auto n = (*pty)->read(buf.data(), buf.size());
  ASSERT_TRUE(n.has_value()) << n.error().message;
  // At no more than 4096 bytes a time, 10000 bytes take at least three system reads (4096 + 4096 +
  // 1808), and one call to read must gather them.
  EXPECT_EQ(*n, 10000u);
  EXPECT_EQ(buf.substr(0, *n), std::string(10000, 'x'));
}

TEST_F(TerminalServiceTest, RegisteredInstallerSessionReceivesInputAndResize) {
  // An installer starts and reads its own PTY; the registry only routes input to it.
  platform::SpawnSpec spec;
  spec.argv = {"/bin/sh", "-c", "read line; echo got:$line; stty size"};
  spec.env = processEnv();
  auto pty = platform::Pty::start(spec, {24, 80});
  ASSERT_TRUE(pty.has_value()) << pty.error().message;
  // Ownership is shared: the test goes on reading from the PTY while the registered session writes
  // to it.
  std::shared_ptr<platform::Pty> shared(std::move(*pty));
  TerminalService svc(sink);
  svc.RegisterSession(std::make_shared<Session>("install", shared));
  // Resized before the input is sent. The child is held at its read until the line arrives, so the
  // stty after it is sure to see 33 rows and 90 columns.
  ASSERT_TRUE(svc.ResizeSession("install", 33, 90).has_value());
  ASSERT_TRUE(svc.WriteToSession("install", "hello\n").has_value());
  std::string out;
  char buf[256];
  // The size is the last thing the child prints, so finding it means that the reply to the input
  // is in as well. A read of 0 bytes is the end of the output and stops the loop if the size never
  // comes.
  while (out.find("33 90") == std::string::npos) {
    auto n = shared->read(buf, sizeof buf);
    ASSERT_TRUE(n.has_value());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  EXPECT_NE(out.find("got:hello"), std::string::npos) << out;
  EXPECT_NE(out.find("33 90"), std::string::npos) << out;
  EXPECT_TRUE(sink.events().empty()) << "no reader of ours runs for a registered session";
  svc.UnregisterSession("install");
  EXPECT_EQ(svc.GetSession("install"), nullptr);
}

}  // namespace
}  // namespace quillet::terminal
