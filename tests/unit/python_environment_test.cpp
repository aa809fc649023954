// The managed Python environment, built and checked with fake interpreters and a fake uv that
// record what they were asked to do.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/FakeMachine.h"
#include "../support/FakeTool.h"
#include "../support/TempHome.h"
#include "platform/ProcessRunner.h"
#include "python/PythonEnvironment.h"
#include "python/VenvPaths.h"

namespace quillet::python {
namespace {

namespace fs = std::filesystem;
using quillet::testing::FakeMachineTest;
using quillet::testing::ScopedEnv;
using quillet::testing::writeFakeTool;
using quillet::testing::writeRecordingTool;

class PythonEnvironmentTest : public FakeMachineTest {
 protected:
  PythonEnvironmentTest() : path_("PATH", bin_.string().c_str()) {
    options_.fixedPythonPaths = {(root_.path() / "opt/python3.13").string(), (root_.path() / "usr/bin/python3").string()};
    options_.systemPythonPath = (root_.path() / "usr/bin/python3").string();
    options_.fixedUvPaths = {(root_.path() / "opt/uv").string()};
  }

  // A working environment interpreter: reports `version`, imports only "json" and "os.path".
  std::string venvPythonScript(const std::string& version) const {
    return "echo \"venv-python $*\" >> '" + log_.string() + "'\n"
           "case \"$1\" in\n"
           "  --version) echo '" + version + "' ;;\n"
           "  -c) case \"$2\" in 'import json'|'import os.path') exit 0 ;; *) exit 1 ;; esac ;;\n"
           "esac\n";
  }

  // An interpreter that reports `version` and can build an environment with -m venv.
  void fakeInterpreter(const fs::path& path, const std::string& tag, const std::string& version, int exitCode = 0) {
    std::string venvPython = venvPythonScript("Python 3.13.1");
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
    writeFakeTool(path, "echo \"uv $*\" >> '" + log_.string() + "'\n"
                        "if [ " + std::to_string(exitCode) + " -ne 0 ]; then exit " + std::to_string(exitCode) + "; fi\n"
                        "if [ \"$1\" = venv ]; then\n"
                        "  mkdir -p \"$4/bin\"\n"
                        "  cat > \"$4/bin/python3\" <<'FAKE'\n#!/bin/sh\nPATH=/usr/bin:/bin\n" + venvPython + "FAKE\n"
                        "  chmod 755 \"$4/bin/python3\"\n"
                        "fi\n");
  }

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
  EXPECT_EQ(PythonPath(), home_.str() + "/quillet/venv/bin/python3");
  ScopedEnv noHome("HOME", "");
  EXPECT_EQ(VenvDir(), "");
  EXPECT_EQ(PythonPath(), "");
}

TEST_F(PythonEnvironmentTest, AHealthyEnvironmentIsCheckedOnceAndLeftAlone) {
  existingVenv("Python 3.13.1");
  fakeInterpreter(bin_ / "python3.14", "python3.14", "Python 3.14.0");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls(), std::vector<std::string>{"venv-python --version"});
  EXPECT_TRUE(fs::exists(home_.path() / "quillet/venv/pyvenv.cfg"));
}

TEST_F(PythonEnvironmentTest, AnOldEnvironmentIsRebuiltWithUvAndTheNewestSupportedInterpreter) {
  existingVenv("Python 3.12.7");
  fakeInterpreter(bin_ / "python3.14", "python3.14", "Python 3.14.0", 1);  // broken: skipped
  fakeInterpreter(bin_ / "python3.13", "python3.13", "Python 3.13.2");
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.12.7");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_FALSE(fs::exists(home_.path() / "quillet/venv/pyvenv.cfg")) << "the old environment must be gone";
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "venv-python --version",
                         "python3.14 --version",
                         "python3.13 --version",
                         "uv venv --python " + (bin_ / "python3.13").string() + " " + VenvDir(),
                     }));
  EXPECT_EQ(env.pythonVersion(PythonPath()), "Python 3.13.1");
}

TEST_F(PythonEnvironmentTest, WithoutUvTheInterpretersOwnVenvModuleBuildsIt) {
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.13.0");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls(), (std::vector<std::string>{"python3 --version", "python3 -m venv " + VenvDir()}));
  EXPECT_TRUE(fs::exists(PythonPath()));

  auto installed = env.Install({"requests"});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message,
            "uv not found: uv not found in PATH or common locations (install with: brew install uv)");
}

TEST_F(PythonEnvironmentTest, NoSupportedPythonRemovesTheOldEnvironmentAndSaysSo) {
  existingVenv("Python 3.12.7");
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.12.7");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "python 3.13+ not found");
  EXPECT_FALSE(fs::exists(VenvDir()));
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("uv ")) << line;
}

TEST_F(PythonEnvironmentTest, ThePlaceholderPythonRunsOnlyWithTheCommandLineTools) {
  fakeInterpreter(root_.path() / "usr/bin/python3", "system-python3", "Python 3.13.1");
  PythonEnvironment env(runner_, options_);
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "python 3.13+ not found");
  for (const auto& line : calls()) EXPECT_FALSE(line.starts_with("system-python3")) << line;

  writeRecordingTool(bin_ / "xcode-select", "xcode-select", log_, "/Library/Developer/CommandLineTools");
  ASSERT_TRUE(env.EnsureVenv());
  EXPECT_EQ(calls().back(), "system-python3 -m venv " + VenvDir());
}

TEST_F(PythonEnvironmentTest, FixedLocationsAreTriedAfterPath) {
  fakeInterpreter(root_.path() / "opt/python3.13", "opt-python3.13", "Python 3.13.4");
  PythonEnvironment env(runner_, options_);
  EXPECT_EQ(env.findSupportedPython(), (root_.path() / "opt/python3.13").string());
}

TEST_F(PythonEnvironmentTest, CandidatesSkipOnlyTheEnvironmentsOwnInterpreter) {
  ScopedEnv path("PATH", (home_.str() + "/quillet/venv/bin:" + bin_.string()).c_str());
  existingVenv("Python 3.13.1");
  fakeInterpreter(home_.path() / "quillet/venv/bin/python3.13", "venv-python3.13", "Python 3.13.1");
  fakeInterpreter(bin_ / "python", "python", "Python 3.13.1");
  PythonEnvironment env(runner_, options_);
  EXPECT_EQ(env.pythonCandidates(), (std::vector<std::string>{home_.str() + "/quillet/venv/bin/python3.13",
                                                              (bin_ / "python").string()}));
}

TEST_F(PythonEnvironmentTest, FailedBuildsAreReportedWithTheirTool) {
  fakeInterpreter(bin_ / "python3", "python3", "Python 3.13.0");
  fakeUv(bin_ / "uv", 3);
  PythonEnvironment env(runner_, options_);
  auto status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "uv venv failed: exit status 3");

  fs::remove(bin_ / "uv");
  writeFakeTool(bin_ / "python3", "[ \"$1\" = --version ] && echo 'Python 3.13.0' && exit 0\nexit 4\n");
  status = env.EnsureVenv();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, (bin_ / "python3").string() + " -m venv failed: exit status 4");
}

TEST_F(PythonEnvironmentTest, InstallRunsUvPipInstallIntoTheEnvironment) {
  existingVenv("Python 3.13.1");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  ASSERT_TRUE(env.Install({"requests", "rich==13.9.4"}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"venv-python --version",
                                               "uv pip install --python " + PythonPath() + " requests rich==13.9.4"}));
}

TEST_F(PythonEnvironmentTest, InstallRefusesNamesThatWouldBeOptions) {
  existingVenv("Python 3.13.1");
  fakeUv(bin_ / "uv");
  PythonEnvironment env(runner_, options_);
  auto status = env.Install({"requests", "--index-url=http://example.invalid"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "invalid package name: \"--index-url=http://example.invalid\"");
  EXPECT_TRUE(calls().empty());
}

TEST_F(PythonEnvironmentTest, InstallReportsHowUvEnded) {
  existingVenv("Python 3.13.1");
  fakeUv(bin_ / "uv", 2);
  PythonEnvironment env(runner_, options_);
  auto status = env.Install({"nosuchpackage"});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "exit status 2");
}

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
  EXPECT_FALSE(env.ModuleExists("json")) << "no environment yet";
  existingVenv("Python 3.13.1");
  EXPECT_TRUE(env.ModuleExists("json"));
  EXPECT_TRUE(env.ModuleExists("os.path"));
  EXPECT_FALSE(env.ModuleExists("nosuchmodule"));
  for (const char* bad : {"os path", "json; import os", "json;", "a..b", ".json", "json.", "", "-c", "ünïcode"}) {
    EXPECT_FALSE(env.ModuleExists(bad)) << bad;
  }
  EXPECT_EQ(calls(), (std::vector<std::string>{"venv-python -c import json", "venv-python -c import os.path",
                                               "venv-python -c import nosuchmodule"}));
}

TEST(PythonVersionRule, AcceptsThreeThirteenAndLater) {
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
  for (const char* bad : {"", ".", "a.", ".a", "a..b", "a b", "a-b", "a;b", "a/b", "é"}) {
    EXPECT_FALSE(isDottedModuleName(bad)) << bad;
  }
}

}  // namespace
}  // namespace quillet::python
