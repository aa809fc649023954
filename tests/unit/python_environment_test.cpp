// The managed Python environment, built and checked with fake interpreters and a fake uv that
// record what they were asked to do.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/FakeUv.h"
#include "../support/TempHome.h"
#include "platform/ProcessRunner.h"
#include "python/PythonEnvironment.h"
#include "python/VenvPaths.h"
#include "setup/DependencyChecker.h"

namespace quillet::python {
namespace {

namespace fs = std::filesystem;
using quillet::testing::FakeMachineTest;
using quillet::testing::ScopedEnv;
using quillet::testing::writeFakeTool;
using quillet::testing::writeFakeUv;
using quillet::testing::writeRecordingTool;

// The fakes all append their tag and arguments to the one log, so calls() lists the processes in
// the order they were started. Tests compare whole lists where they can, which catches an unwanted
// extra probe as well as a missing one.
class PythonEnvironmentTest : public FakeMachineTest {
 protected:
  // PATH is narrowed to the fake bin folder and the fixed locations are moved under the temporary
  // root, so a Python or uv installed on the developer's machine cannot be picked up and change a
  // result.
  PythonEnvironmentTest() : path_("PATH", bin_.string().c_str()) {
    options_.fixedPythonPaths = {(root_.path() / "opt/python3.13").string(), (root_.path() / "usr/bin/python3").string()};
    // The same file is also the second fixed path. It is therefore an ordinary candidate, held
    // back only until the command line tools are known to be there.
    options_.systemPythonPath = (root_.path() / "usr/bin/python3").string();
    options_.fixedUvPaths = {(root_.path() / "opt/uv").string()};
  }

  // A working environment interpreter: reports `version`, imports only "json" and "os.path".
  std::string venvPythonScript(const std::string& version) const {
    // The import text is matched as one whole argument, so only those exact two strings succeed
    // and anything longer exits 1. Logging comes first, so a failing import is still recorded.
    return "echo \"venv-python $*\" >> '" + log_.string() + "'\n"
           "case \"$1\" in\n"
           "  --version) echo '" + version + "' ;;\n"
           "  -c) case \"$2\" in 'import json'|'import os.path') exit 0 ;; *) exit 1 ;; esac ;;\n"
           "esac\n";
  }

  // An interpreter that reports `version` and can build an environment with -m venv.
  void fakeInterpreter(const fs::path& path, const std::string& tag, const std::string& version, int exitCode = 0) {
    // The environment it builds reports 3.13.1 whatever version the builder claims, which lets a
    // test tell the new environment from the interpreter that made it.
    std::string venvPython = venvPythonScript("Python 3.13.1");
    // In "-m venv DIR" the folder is $3. The quoted FAKE delimiter stops the outer shell from
    // expanding $1 and $* while it writes the inner script, and venvPython must end in a newline
    // so that the closing FAKE stands alone on its line. A non-zero exitCode affects only
    // --version: the text is still printed, but the probe fails.
    writeFakeTool(path, "echo \"" + tag + " $*\" >> '" + log_.string() + "'\n"
                        "if [ \"$1\" = --version ]; then echo '" + version + "'; exit " + std::to_string(exitCode) + "; fi\n"
                        "if [ \"$1\" = -m ] && [ \"$2\" = venv ]; then\n"
                        "  mkdir -p \"$3/bin\"\n"
                        "  cat > \"$3/bin/python3\" <<'FAKE'\n#!/bin/sh\nPATH=/usr/bin:/bin\n" + venvPython + "FAKE\n"
                        "  chmod 755 \"$3/bin/python3\"\n"
                        "fi\n");
  }

  // A uv that builds environments and records package installs; exits with `exitCode`.
  void fakeUv(const fs::path& path, int exitCode = 0) {
    std::string venvPython = venvPythonScript("Python 3.13.1");
    // In "uv venv --python X DIR" the folder is $4, not $3 as with the venv module. The call is
    // logged before the early exit, so a failing uv leaves a trace too. Other commands, such as
    // pip install, fall through and succeed.
    writeFakeTool(path, "echo \"uv $*\" >> '" + log_.string() + "'\n"
                        "if [ " + std::to_string(exitCode) + " -ne 0 ]; then exit " + std::to_string(exitCode) + "; fi\n"
                        "if [ \"$1\" = venv ]; then\n"
                        "  mkdir -p \"$4/bin\"\n"
                        "  cat > \"$4/bin/python3\" <<'FAKE'\n#!/bin/sh\nPATH=/usr/bin:/bin\n" + venvPython + "FAKE\n"
                        "  chmod 755 \"$4/bin/python3\"\n"
                        "fi\n");
  }

  // pyvenv.cfg doubles as a marker. Neither fake builder writes one, so finding it afterwards
  // means the old folder survived, and missing it means the folder was removed before the rebuild.
  void existingVenv(const std::string& version) {
    writeFakeTool(PythonPath(), venvPythonScript(version));
    home_.write("quillet/venv/pyvenv.cfg", "home = /old\n");
  }

  ScopedEnv path_;
  platform::ProcessRunner runner_;
  PythonEnvironmentOptions options_;
};

TEST_F(PythonEnvironmentTest, PathsAreUnderTheWorkspace) {
  EXPECT_EQ(VenvDir(), home_.str() + "/quillet/venv");
  // The interpreter lies inside VenvDir(), so removing that folder also removes what the health
  // check would run.
  EXPECT_EQ(PythonPath(), home_.str() + "/quillet/venv/bin/python3");
  ScopedEnv noHome("HOME", "");
  EXPECT_EQ(VenvDir(), "");
  EXPECT_EQ(PythonPath(), "");
}

// 3.13.1 meets the minimum, so a newer interpreter on PATH is no reason to rebuild.
TEST_F(PythonEnvironmentTest, AHealthyEnvironmentIsCheckedOnceAndLeftAlone) {
  existingVenv("Python 3.13.1");
  fakeInterpreter(bin_ / "python3.14", "python3.14", "Python 3.14.0");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.EnsureVenv());
  // Both the 3.14 interpreter and uv would have logged a line had they been started; the single
  // version probe shows that the search for a builder never began.
  EXPECT_EQ(calls(), std::vector<std::string>{"venv-python --version"});
  EXPECT_TRUE(fs::exists(home_.path() / "quillet/venv/pyvenv.cfg"));
}

// Three fake interpreters stand for the three outcomes of the search: one that fails its probe,
// one that is accepted, and one that is never reached.
TEST_F(PythonEnvironmentTest, AnOldEnvironmentIsRebuiltWithUvAndTheNewestSupportedInterpreter) {
  existingVenv("Python 3.12.7");
  fakeInterpreter(bin_ / "python3.14", "python3.14", "Python 3.14.0", 1);  // broken: skipped
  fakeInterpreter(bin_ / "python3.13", "python3.13", "Python 3.13.2");
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.12.7");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_FALSE(fs::exists(home_.path() / "quillet/venv/pyvenv.cfg")) << "the old environment must be gone";
  // 3.12.7 fails the check, so the search starts. python3.14 prints a good version but exits 1,
  // which disqualifies it; python3.13 answers 3.13.2 and ends the search, so plain python3 has no
  // line. uv receives the full path of the chosen interpreter rather than its name.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "venv-python --version",
                         "python3.14 --version",
                         "python3.13 --version",
                         "uv venv --python " + (bin_ / "python3.13").string() + " " + VenvDir(),
                     }));
  // 3.13.1 belongs to neither the old environment (3.12.7) nor the builder (3.13.2), so it can
  // only come from the interpreter uv just wrote. This probe adds to the log, so it has to follow
  // the comparison above.
  EXPECT_EQ(env.pythonVersion(PythonPath()), "Python 3.13.1");
}

// No uv is placed anywhere, and no environment exists yet, so the log starts directly with the
// candidate's probe.
TEST_F(PythonEnvironmentTest, WithoutUvTheInterpretersOwnVenvModuleBuildsIt) {
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.13.0");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls(), (std::vector<std::string>{"python3 --version", "python3 -m venv " + VenvDir()}));
  EXPECT_TRUE(fs::exists(PythonPath()));

  // Building can do without uv but installing cannot. The environment is healthy by now, so the
  // error is about uv alone; Install puts its own prefix before FindUV's message and the install
  // hint after it.
  auto installed = env.Install({"requests"});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message,
            "uv not found: uv not found in PATH or common locations (install with: brew install uv)");
}

// The outdated environment is deleted even though nothing can replace it, so a caller that gets
// this error must not expect the old interpreter to be there still.
TEST_F(PythonEnvironmentTest, NoSupportedPythonRemovesTheOldEnvironmentAndSaysSo) {
  existingVenv("Python 3.12.7");
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.12.7");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "python 3.13+ not found");
  EXPECT_FALSE(fs::exists(VenvDir()));
  // uv is on PATH but is not asked for a Python of its own with these options, unlike with the
  // Linux ones further down.
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("uv ")) << line;
}

// On a Mac without the command line tools, /usr/bin/python3 is a stub that asks the user to
// install them. Even a version probe would trigger that, so the file must not be started at all,
// although its fake would report a supported version.
TEST_F(PythonEnvironmentTest, ThePlaceholderPythonRunsOnlyWithTheCommandLineTools) {
  fakeInterpreter(root_.path() / "usr/bin/python3", "system-python3", "Python 3.13.1");
  PythonEnvironment env(runner_, options_);
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "python 3.13+ not found");
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("system-python3")) << line;

  // Now xcode-select answers with a folder. The same env object then succeeds, so the earlier
  // refusal must not be remembered between calls.
  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools");
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls().back(), "system-python3 -m venv " + VenvDir());
}

TEST_F(PythonEnvironmentTest, FixedLocationsAreTriedAfterPath) {
  // No Python is on PATH here, so the search has to go on to fixedPythonPaths, where this is the
  // first entry.
  fakeInterpreter(root_.path() / "opt/python3.13", "opt-python3.13", "Python 3.13.4");
  PythonEnvironment env(runner_, options_);
  EXPECT_EQ(env.findSupportedPython(), (root_.path() / "opt/python3.13").string());
}

TEST_F(PythonEnvironmentTest, CandidatesSkipOnlyTheEnvironmentsOwnInterpreter) {
  // This puts the environment's own bin folder first on PATH, as in a shell where it has been
  // activated.
  ScopedEnv path("PATH", (home_.str() + "/quillet/venv/bin:" + bin_.string()).c_str());
  existingVenv("Python 3.13.1");
  fakeInterpreter(home_.path() / "quillet/venv/bin/python3.13", "venv-python3.13", "Python 3.13.1");
  fakeInterpreter(bin_ / "python", "python", "Python 3.13.1");
  PythonEnvironment env(runner_, options_);
  // venv/bin/python3 is missing from the list because it is the file that a rebuild deletes. The
  // exclusion is for that one path and not for its folder, so python3.13 beside it stays a
  // candidate. An unversioned "python" counts as well.
  EXPECT_EQ(env.pythonCandidates(), (std::vector<std::string>{home_.str() + "/quillet/venv/bin/python3.13",
                                                              (bin_ / "python").string()}));
}

// A uv that fails ends the attempt. python3 could have built the environment with its venv module
// here, yet uv's exit status is what gets reported.
TEST_F(PythonEnvironmentTest, FailedBuildsAreReportedWithTheirTool) {
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.13.0");
  fakeUv(bin_ / "uv", 3);
  PythonEnvironment env(runner_, options_);
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "uv venv failed: exit status 3");

  fs::remove(bin_ / "uv");
  // This interpreter passes the version probe with status 0 and exits 4 for anything else, so it
  // is chosen and then fails at the build. The message gives its full path, which tells the user
  // which of several Pythons failed.
  writeFakeTool(bin_ / "python3", "[ \"$1\" = --version ] && echo 'Python 3.13.0' && exit 0\nexit 4\n");
  status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, (bin_ / "python3").string() + " -m venv failed: exit status 4");
}

// Install checks the environment first, and only then runs uv. The target is named through
// --python, so no activated environment is needed, and a version pin such as rich==13.9.4 is
// passed on unchanged.
TEST_F(PythonEnvironmentTest, InstallRunsUvPipInstallIntoTheEnvironment) {
  existingVenv("Python 3.13.1");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.Install({"requests", "rich==13.9.4"}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"venv-python --version",
                                               "uv pip install --python " + PythonPath() + " requests rich==13.9.4"}));
}

// uv would read a name with leading dashes as an option, here one that changes where packages come
// from. One such name refuses the whole request, including the valid "requests".
TEST_F(PythonEnvironmentTest, InstallRefusesNamesThatWouldBeOptions) {
  existingVenv("Python 3.13.1");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  auto status = env.Install({"requests", "--index-url=http://example.invalid"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "invalid package name: \"--index-url=http://example.invalid\"");
  // The names are checked before anything is started: not even the environment's version probe has
  // run.
  EXPECT_TRUE(calls().empty());
}

// This uv exits 2 for every command, but the existing environment is healthy, so pip install is
// the first to meet it. The message is the bare exit status, without the tool prefix that failed
// builds carry.
TEST_F(PythonEnvironmentTest, InstallReportsHowUvEnded) {
  existingVenv("Python 3.13.1");
  fakeUv(bin_ / "uv", 2);
  PythonEnvironment env(runner_, options_);
  auto status = env.Install({"nosuchpackage"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "exit status 2");
}

// Locations are filled from the least to the most preferred and none is emptied again, so each new
// file has to outrank those already present. Using one env throughout also shows that a found path
// is not kept for the next call.
TEST_F(PythonEnvironmentTest, UvIsLookedForOnPathThenFixedThenInHome) {
  PythonEnvironment env(runner_, options_);
  EXPECT_EQ(env.FindUV().error().message, "uv not found in PATH or common locations");
  writeFakeTool(home_.path() / ".cargo/bin/uv", "exit 0\n");
  EXPECT_EQ(env.FindUV(), home_.str() + "/.cargo/bin/uv");
  writeFakeTool(home_.path() / ".local/bin/uv", "exit 0\n");
  EXPECT_EQ(env.FindUV(), home_.str() + "/.local/bin/uv");
  writeFakeTool(root_.path() / "opt/uv", "exit 0\n");
  EXPECT_EQ(env.FindUV(), (root_.path() / "opt/uv").string());
  writeFakeTool(bin_ / "uv", "exit 0\n");
  EXPECT_EQ(env.FindUV(), (bin_ / "uv").string());
}

TEST_F(PythonEnvironmentTest, ModuleExistsImportsOnlyDottedNames) {
  PythonEnvironment env(runner_, options_);
  // Asking about a module does not build an environment; with none there the answer is false and
  // nothing is logged.
  EXPECT_FALSE(env.ModuleExists("json")) << "no environment yet";
  existingVenv("Python 3.13.1");
  EXPECT_TRUE(env.ModuleExists("json"));
  EXPECT_TRUE(env.ModuleExists("os.path"));
  EXPECT_FALSE(env.ModuleExists("nosuchmodule"));
  // The name becomes part of the Python code after "import", so "json; import os" would run a
  // second statement. Such names must be turned down before a process starts.
  for (const char* bad : {"os path", "json; import os", "json;", "a..b", ".json", "json.", "", "-c", "ünïcode"}) {
    EXPECT_FALSE(env.ModuleExists(bad)) << bad;
  }
  // The return values alone would not prove that, because the fake also fails for unknown imports.
  // Three lines for the three well-formed names do: no bad name reached the interpreter.
  EXPECT_EQ(calls(), (std::vector<std::string>{"venv-python -c import json", "venv-python -c import os.path",
                                               "venv-python -c import nosuchmodule"}));
}

// On Linux, with the platform's own search pointed into the temporary root: Homebrew's shared
// prefix, Homebrew in the home folder, /usr/local and the system's /usr.
class LinuxPythonTest : public PythonEnvironmentTest {
 protected:
  LinuxPythonTest() {
    platform::LinuxSetupOptions o;
    // The "~/" entry stays as written here and is resolved against HOME when candidates are
    // collected, so it lands in the temporary home.
    o.pythonDirs = {(root_.path() / "linuxbrew/bin").string(), "~/.linuxbrew/bin",
                    (root_.path() / "usr/local/bin").string(), (root_.path() / "usr/bin").string()};
    o.uvPaths = {(root_.path() / "linuxbrew/bin/uv").string()};
    linux_ = platform::linuxSetupPlatform(o);
    // Present but never to be asked on Linux.
    writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools");
  }
  // This uses linux_ and not the fixture's options_, so the fixed paths set in the base
  // constructor play no part in these tests.
  PythonEnvironment environment() const { return PythonEnvironment(runner_, environmentOptionsFor(linux_)); }
  // Built from the same description as the environment, so the setup row and EnsureVenv look for
  // Python in the same folders.
  setup::DependencyChecker checker() const { return setup::DependencyChecker(runner_, setup::checkerOptionsFor(linux_)); }

  platform::SetupPlatform linux_;
};

// The path that is held back in the Mac-like tests is used at once here. xcode-select is on PATH
// and would have logged a line if asked.
TEST_F(LinuxPythonTest, TheSystemPythonServesWhenItIsRecentEnough) {
  fakeInterpreter(root_.path() / "usr/bin/python3", "system-python3", "Python 3.13.3");
  fakeUv(bin_ / "uv");
  auto env = environment();
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "system-python3 --version",
                         "uv venv --python " + (root_.path() / "usr/bin/python3").string() + " " + VenvDir(),
                     }));
}

// Position in the list decides, not the version: the home folder's 3.13.2 is taken before the
// system's 3.13.3.
TEST_F(LinuxPythonTest, HomebrewsPythonIsFoundInBothPrefixesBeforeTheSystems) {
  fakeInterpreter(root_.path() / "usr/bin/python3", "system-python3", "Python 3.13.3");
  fakeInterpreter(home_.path() / ".linuxbrew/bin/python3.13", "home-brew-python", "Python 3.13.2");
  auto env = environment();
  EXPECT_EQ(env.findSupportedPython(), home_.str() + "/.linuxbrew/bin/python3.13");
  // Two more are added around it. The shared prefix's plain python3, at 3.14.0, now wins over
  // /usr/local's 3.14.1, because a folder is searched under all its names before the next folder
  // is tried.
  fakeInterpreter(root_.path() / "linuxbrew/bin/python3", "shared-brew-python", "Python 3.14.0");
  fakeInterpreter(root_.path() / "usr/local/bin/python3.14", "local-python", "Python 3.14.1");
  EXPECT_EQ(env.pythonCandidates(), (std::vector<std::string>{
                                        (root_.path() / "linuxbrew/bin/python3").string(),
                                        home_.str() + "/.linuxbrew/bin/python3.13",
                                        (root_.path() / "usr/local/bin/python3.14").string(),
                                        (root_.path() / "usr/bin/python3").string(),
                                    }));
  EXPECT_EQ(env.findSupportedPython(), (root_.path() / "linuxbrew/bin/python3").string());
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("xcode-select")) << line;
}

TEST_F(LinuxPythonTest, AnOlderSystemPythonGetsUvsOwnPythonAndThePythonRowSeesIt) {
  // Debian 12's Python, and uv on the command path.
  fakeInterpreter(root_.path() / "usr/bin/python3", "system-python3", "Python 3.11.2");
  // This is the shared fake, not the fixture's fakeUv: it can also find and install a Python of
  // its own.
  writeFakeUv(bin_ / "uv", log_);
  EXPECT_FALSE(checker().checkDep("python").found) << "no Python 3.13 anywhere yet";

  auto env = environment();
  ASSERT_TRUE(env.EnsureVenv());
  auto ran = calls();
  // The log still holds what the checker above started, so this list covers that check and
  // EnsureVenv together. The space in "uv " matters: it keeps lines from the tool tagged
  // "uv-python" out.
  std::erase_if(ran, [](const std::string& line) { return !line.starts_with("uv "); });
  // The install has to come before the build, and uv venv is given the version 3.13 instead of a
  // path, leaving uv to locate what it has just installed.
  EXPECT_EQ(ran, (std::vector<std::string>{"uv python find --system >=3.13", "uv python install 3.13",
                                           "uv venv --python 3.13 " + VenvDir()}));
  EXPECT_EQ(env.pythonVersion(PythonPath()), "Python 3.13.1");
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("xcode-select")) << line;

  // uv keeps its Python off the command path; the row still finds it, and never takes the
  // application's own environment for it.
  auto row = checker().checkDep("python");
  EXPECT_TRUE(row.found);
  EXPECT_EQ(row.version, "Python 3.13.1");
  // The application's environment reports 3.13.1 too, so the version text cannot show which
  // interpreter was asked. The last line of the log can.
  EXPECT_EQ(calls().back(), "uv-python --version");

  // A healthy environment is left alone from then on.
  std::filesystem::remove(log_);
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls(), std::vector<std::string>{"venv-python --version"});
}

TEST_F(LinuxPythonTest, WithoutUvOrWhenItsDownloadFailsTheErrorSaysWhy) {
  fakeInterpreter(root_.path() / "usr/bin/python3", "system-python3", "Python 3.11.2");
  auto env = environment();
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "python 3.13+ not found");

  // This uv is placed at the fixed location instead of on PATH, so the test also covers finding it
  // there. The error now names the failed download in place of the general message.
  writeFakeUv(root_.path() / "linuxbrew/bin/uv", log_, /*failing=*/true);
  status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "uv python install failed: exit status 1");
  EXPECT_EQ(calls().back(), "uv python install 3.13") << "no environment is built without the Python";
  EXPECT_FALSE(std::filesystem::exists(VenvDir()));
}

TEST(LinuxPythonSearch, LooksInHomebrewsFoldersAndFallsBackOnUv) {
  const auto p = platform::linuxSetupPlatform();
  // Four folders times three names gives twelve entries, with the folder as the outer loop: 3.14,
  // 3.13 and plain python3 in one folder come before the next folder. The "~" is still unexpanded
  // at this stage.
  EXPECT_EQ(p.pythonPaths, (std::vector<std::string>{
                               "/home/linuxbrew/.linuxbrew/bin/python3.14", "/home/linuxbrew/.linuxbrew/bin/python3.13",
                               "/home/linuxbrew/.linuxbrew/bin/python3",    "~/.linuxbrew/bin/python3.14",
                               "~/.linuxbrew/bin/python3.13",               "~/.linuxbrew/bin/python3",
                               "/usr/local/bin/python3.14",                 "/usr/local/bin/python3.13",
                               "/usr/local/bin/python3",                    "/usr/bin/python3.14",
                               "/usr/bin/python3.13",                       "/usr/bin/python3",
                           }));
  EXPECT_EQ(p.pythonPlaceholder, "");
  EXPECT_EQ(p.uvPythonVersion, "3.13");
  const auto mac = platform::macSetupPlatform({}, "");
  // This is the stub that must not be started before the command line tools are installed.
  EXPECT_EQ(mac.pythonPlaceholder, "/usr/bin/python3");
  EXPECT_EQ(mac.uvPythonVersion, "") << "a Mac gets its Python from Homebrew";
}

TEST(PythonVersionRule, AcceptsThreeThirteenAndLater) {
  // Parts are compared as numbers, major before minor: 3.9 is older than 3.13 although "9" sorts
  // after "1", and 4.0 passes despite its small minor. The word "Python" is case-sensitive, may
  // stand anywhere in the text and may be followed by a tab. 99999999999 does not fit a 32-bit int
  // and must give false, not wrap round or throw.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Python 3.13.0", true},   {"Python 3.13", true},       {"Python 3.14.2", true},
      {"Python 4.0", true},      {"Python 10.1.0", true},     {"Python 3.12.9", false},
      {"Python 3.9.6", false},   {"Python 2.7.18", false},    {"python 3.13.0", false},
      {"3.13.0", false},         {"", false},                 {"Python\t3.13.1", true},
      {"note: Python 3.13.1 (main)", true},                   {"Python 99999999999.1", false},
  };
  for (const auto& [text, supported] : cases) {
    EXPECT_EQ(isSupportedPythonVersion(text), supported) << text;
  }
}

TEST(DottedModuleName, LettersDigitsUnderscoresAndSingleDots) {
  for (const char* good : {"json", "os.path", "google.cloud.storage", "_private", "py3", "A.B_c.d9"}) {
    EXPECT_TRUE(isDottedModuleName(good)) << good;
  }
  // A dot must have a name on both sides. Hyphens are common in package names but not valid in an
  // import, and "é" is outside the accepted ASCII letters.
  for (const char* bad : {"", ".", "a.", ".a", "a..b", "a b", "a-b", "a;b", "a/b", "é"}) {
    EXPECT_FALSE(isDottedModuleName(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillet::python
