// The application's own Python virtual environment at ~/quillet/venv, built from a Python 3.13
// or later found on the machine, so that everything the application starts finds a known,
// recent interpreter first without any change to the user's own installations.
//
// A healthy environment is never touched; one whose interpreter is missing, broken or older
// than 3.13 is deleted and built again (with uv when present, else the interpreter's own venv
// module). Nothing is printed except the output of the programs run, which goes to this
// process's standard error; every failure is returned as an error.
//
// Thread rule: any thread. Rebuilds are serialised, so a start-up rebuild and an install-time
// refresh never work on the folder at the same moment.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/ProcessRunner.h"
#include "platform/SetupPlatform.h"

namespace quillet::python {

// Where this operating system keeps interpreters and uv (environmentOptionsFor gives the
// platform's); tests point them into a temporary folder. A path starting with "~/" is under
// the home directory, read on every search.
struct PythonEnvironmentOptions {
  // Interpreters tried after the ones on PATH, in order.
  std::vector<std::string> fixedPythonPaths;
  // A stand-in that only offers to install the Command Line Tools: tried only while
  // `xcode-select -p` succeeds. "" = none.
  std::string systemPythonPath;
  // uv locations tried after PATH, before the home-relative ones.
  std::vector<std::string> fixedUvPaths;
  // When no interpreter qualifies: the version uv installs for its own use and builds the
  // environment from ("" = never).
  std::string uvPythonVersion;
};

PythonEnvironmentOptions environmentOptionsFor(const platform::SetupPlatform& platform);

class PythonEnvironment {
 public:
  explicit PythonEnvironment(const platform::ProcessRunner& runner, PythonEnvironmentOptions options = {});

  // Makes sure ~/quillet/venv exists and runs a supported Python. Without a supported
  // interpreter, and where the platform allows it, uv installs its own Python
  // (`uv python install <version>`) and builds the environment from it
  // (`uv venv --python <version>`).
  // Errors: "cannot replace unsupported venv: …", "cannot create python dir: …",
  // "python 3.13+ not found", "uv python install failed: …", "uv venv failed: …",
  // "<python> -m venv failed: …".
  Status EnsureVenv();

  // EnsureVenv, then `uv pip install --python <venv python> <packages…>`.
  // Errors: EnsureVenv's as they are, "uv not found: … (install with: brew install uv)",
  // "invalid package name: …", or how the uv run ended.
  Status Install(const std::vector<std::string>& packages);

  // The environment's interpreter can import `name`. Only dotted module names (letters, digits,
  // underscores, parts joined by single dots) are tried; anything else is false without
  // running anything.
  bool ModuleExists(const std::string& name) const;

  // uv on PATH, then the fixed locations, then ~/.local/bin/uv and ~/.cargo/bin/uv.
  Result<std::string> FindUV() const;

  // The first line of `path --version` (standard output and error together); nothing when the
  // path is empty or the run fails.
  std::optional<std::string> pythonVersion(const std::string& path) const;
  std::vector<std::string> pythonCandidates() const;
  Result<std::string> findSupportedPython() const;
  // `xcode-select -p` exits with status 0; mock mode plays no part here.
  bool xcodeToolsInstalled() const;

 private:
  Status buildWithUvPython(const std::string& uv, const std::string& venv);

  const platform::ProcessRunner& runner_;
  PythonEnvironmentOptions options_;
  std::mutex ensureMu_;
};

// The interpreter uv reports for a Python 3.13 or later outside every virtual environment (its
// own managed ones included): `uv python find --system >=3.13`, the first line of its output.
// Nothing when uv finds none or cannot run. The caller still checks the interpreter's version.
std::optional<std::string> uvFoundPython(const platform::ProcessRunner& runner, const std::string& uv);

// "Python 3.13.1" and later (and any 4.x) are supported; no match means not supported.
bool isSupportedPythonVersion(std::string_view text);

// Letters, digits and underscores, in parts joined by single dots.
bool isDottedModuleName(std::string_view name);

}  // namespace quillet::python
