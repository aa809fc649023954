/*
 * Keeps a virtual environment usable by running external programs and judging them by exit status
 * and output. Ensuring it asks the environment's interpreter for its version and, when that does
 * not qualify, deletes the folder and rebuilds it from the first suitable interpreter, or from one
 * uv installs where the options allow it. Installing packages goes through that check first and
 * then needs uv itself; testing for a module only uses what is already there. Searches look at
 * PATH before the fixed locations and are repeated on each call, with no results cached.
 */
#include "python/PythonEnvironment.h"

#include <charconv>
#include <filesystem>
#include <set>

#include <re2/re2.h>

#include "core/Home.h"
#include "core/Strings.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "python/VenvPaths.h"

namespace quillet::python {

namespace {

using platform::OutputMode;
using platform::ProcessSpec;

// The start error, or how a run that started ended ("exit status 1").
std::optional<Error> runError(const Result<platform::ProcessResult>& result) {
  if (!result) return result.error();
  if (!result->succeeded()) return Error{result->describe()};
  return std::nullopt;
}

ProcessSpec toStderr(std::vector<std::string> argv) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.stdoutMode = OutputMode::ParentStderr;
  spec.stderrMode = OutputMode::ParentStderr;
  return spec;
}

// "~/x" under the home directory; "" when the home directory is unknown.
std::string underHome(const std::string& path) {
  // Dropping only the tilde keeps the slash: "~/bin/uv" with home "/home/u" gives
  // "/home/u/bin/uv". With no home the result is empty, since "/bin/uv" would be a different, real
  // location.
  if (!path.starts_with("~/")) return path;
  const std::string home = homeDir();
  return home.empty() ? std::string() : home + path.substr(1);
}

// Asks uv for interpreters of this version or later.
constexpr const char* kUvPythonRequest = ">=3.13";

// Fixed ASCII ranges, because isalnum depends on the locale and is undefined for negative char
// values.
bool isAsciiWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The parts are compared as numbers: "Python 3.13.1" gives 3 and 13 and passes, while "Python
// 3.9.2" fails because 9 is below 13. A text without a minor number does not match.
bool isSupportedPythonVersion(std::string_view text) {
  static const RE2 pythonVersionPattern(R"(Python\s+(\d+)\.(\d+)(?:\.(\d+))?)");
  std::string majorText, minorText;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pythonVersionPattern, &majorText, &minorText))
    return false;
  int major = 0, minor = 0;
  // A number too large for int yields an error code, so an overlong version counts as unsupported.
  auto parse = [](const std::string& digits, int& out) {
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc() && end == digits.data() + digits.size();
  };
  if (!parse(majorText, major) || !parse(minorText, minor)) return false;
  return (major == 3 && minor >= 13) || major >= 4;
}

// ModuleExists pastes an accepted name into Python source, so spaces, quotes, semicolons and other
// characters that could change the statement must fail here.
bool isDottedModuleName(std::string_view name) {
  if (name.empty()) return false;
  for (auto part : splitString(name, '.')) {
    if (part.empty()) return false;
    for (char c : part) {
      if (!isAsciiWordChar(c)) return false;
    }
  }
  return true;
}

PythonEnvironmentOptions environmentOptionsFor(const platform::SetupPlatform& platform) {
  PythonEnvironmentOptions options;
  options.fixedPythonPaths = platform.pythonPaths;
  options.systemPythonPath = platform.pythonPlaceholder;
  options.fixedUvPaths = platform.uvPaths;
  options.uvPythonVersion = platform.uvPythonVersion;
  return options;
}

std::optional<std::string> uvFoundPython(const platform::ProcessRunner& runner, const std::string& uv) {
  ProcessSpec spec;
  spec.argv = {uv, "python", "find", "--system", kUvPythonRequest};
  spec.stdoutMode = OutputMode::Capture;
  spec.stderrMode = OutputMode::Discard;
  auto result = runner.run(spec);
  if (!result || !result->succeeded()) return std::nullopt;
  std::string_view trimmed = trimSpace(result->out);
  // Without a newline, find returns npos and substr takes the whole text, so output of one line
  // works too.
  std::string path(trimSpace(trimmed.substr(0, trimmed.find('\n'))));
  if (path.empty()) return std::nullopt;
  return path;
}

// The runner is held by reference and must outlive this object.
PythonEnvironment::PythonEnvironment(const platform::ProcessRunner& runner, PythonEnvironmentOptions options)
    : runner_(runner), options_(std::move(options)) {}

std::optional<std::string> PythonEnvironment::pythonVersion(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  ProcessSpec spec;
  spec.argv = {path, "--version"};
  spec.stdoutMode = OutputMode::Capture;
  // Interpreters before Python 3.4 print their version to standard error, so the streams are
  // merged to catch it.
  spec.stderrMode = OutputMode::ToStdout;
  auto result = runner_.run(spec);
  if (!result || !result->succeeded()) return std::nullopt;
  std::string_view trimmed = trimSpace(result->out);
  return std::string(trimmed.substr(0, trimmed.find('\n')));
}

bool PythonEnvironment::xcodeToolsInstalled() const { return platform::runSucceeds(runner_, {"xcode-select", "-p"}); }

std::vector<std::string> PythonEnvironment::pythonCandidates() const {
  const std::string own = PythonPath();
  std::vector<std::string> candidates;
  std::set<std::string> seen;
  auto add = [&](const std::string& raw) {
    std::string path(trimSpace(raw));
    // The environment's own interpreter is left out because EnsureVenv deletes that folder before
    // building, and it can turn up here when the environment is on PATH. Duplicates are matched by
    // path text, so two links to one interpreter both stay.
    if (path.empty() || seen.contains(path) || path == own || !platform::pathExists(path)) return;
    seen.insert(path);
    candidates.push_back(std::move(path));
  };
  for (const char* name : {"python3.14", "python3.13", "python3", "python"}) add(platform::lookupCommand(name));
  for (const auto& path : options_.fixedPythonPaths) add(underHome(path));
  return candidates;
}

// The first candidate that qualifies wins, so the candidates' order decides the choice and a newer
// interpreter further down is not considered.
Result<std::string> PythonEnvironment::findSupportedPython() const {
  // Only where a placeholder exists is it worth asking whether the tools are there.
  const bool placeholderSkipped = !options_.systemPythonPath.empty() && !xcodeToolsInstalled();
  for (const auto& candidate : pythonCandidates()) {
    if (placeholderSkipped && candidate == options_.systemPythonPath) continue;
    auto version = pythonVersion(candidate);
    if (version && isSupportedPythonVersion(*version)) return candidate;
  }
  return fail("python 3.13+ not found");
}

Result<std::string> PythonEnvironment::FindUV() const {
  if (std::string onPath = platform::lookupCommand("uv"); !onPath.empty()) return onPath;
  for (const auto& raw : options_.fixedUvPaths) {
    const std::string path = underHome(raw);
    // A path under an unknown home arrives empty and is passed over. Existence is enough here; uv
    // is not run to test it.
    if (!path.empty() && platform::pathExists(path)) return path;
  }
  const std::string home = homeDir();
  if (!home.empty()) {
    for (const char* rel : {"/.local/bin/uv", "/.cargo/bin/uv"}) {
      if (platform::pathExists(home + rel)) return home + rel;
    }
  }
  return fail("uv not found in PATH or common locations");
}

Status PythonEnvironment::EnsureVenv() {
  // Held from the version check to the end of the build, so a second caller waits, then finds the
  // finished environment and returns early.
  std::lock_guard lock(ensureMu_);
  const std::string venv = VenvDir();
  const std::string python = PythonPath();
  if (venv.empty()) return fail("cannot determine home directory");

  // A missing interpreter or a failed run gives no version, which leads to a rebuild just as an
  // old version does.
  if (auto version = pythonVersion(python); version && isSupportedPythonVersion(*version)) return ok();

  std::error_code ec;
  // symlink_status sees the entry itself, so a dangling link at this path is found too; remove_all
  // then deletes the link and not its target.
  if (std::filesystem::exists(std::filesystem::symlink_status(venv, ec))) {
    std::filesystem::remove_all(venv, ec);
    if (ec) return fail("cannot replace unsupported venv", Error{"remove " + venv + ": " + ec.message()});
  }
  const std::string parent = std::filesystem::path(venv).parent_path().string();
  if (auto made = platform::makeDirectories(parent, 0755); !made) return fail("cannot create python dir", made.error());

  auto interpreter = findSupportedPython();
  if (!interpreter) {
    // Both exits report the missing interpreter, so the caller does not see the failed search for
    // uv.
    if (options_.uvPythonVersion.empty()) return std::unexpected(interpreter.error());
    auto uv = FindUV();
    if (!uv) return std::unexpected(interpreter.error());
    return buildWithUvPython(*uv, venv);
  }

  // Once uv is found, its failure is final; the interpreter's venv module is used only when there
  // is no uv.
  if (auto uv = FindUV()) {
    if (auto err = runError(runner_.run(toStderr({*uv, "venv", "--python", *interpreter, venv})))) {
      return fail("uv venv failed", *err);
    }
  } else if (auto err = runError(runner_.run(toStderr({*interpreter, "-m", "venv", venv})))) {
    return fail(*interpreter + " -m venv failed", *err);
  }
  return ok();
}

Status PythonEnvironment::buildWithUvPython(const std::string& uv, const std::string& venv) {
  const std::string& version = options_.uvPythonVersion;
  // Does nothing when uv already has this version.
  if (auto err = runError(runner_.run(toStderr({uv, "python", "install", version})))) {
    return fail("uv python install failed", *err);
  }
  if (auto err = runError(runner_.run(toStderr({uv, "venv", "--python", version, venv})))) {
    return fail("uv venv failed", *err);
  }
  return ok();
}

Status PythonEnvironment::Install(const std::vector<std::string>& packages) {
  // Names come from the page; one that looks like an option would change what uv does.
  for (const auto& name : packages) {
    // The whole list is checked before EnsureVenv, so one bad name fails without starting a
    // rebuild.
    if (name.empty() || name.front() == '-') return fail("invalid package name: \"" + name + "\"");
  }
  if (auto ensured = EnsureVenv(); !ensured) return ensured;
  // EnsureVenv can succeed without uv by way of the venv module, so its success does not show that
  // uv is present.
  auto uv = FindUV();
  if (!uv) return fail("uv not found: " + uv.error().message + " (install with: brew install uv)");
  std::vector<std::string> argv = {*uv, "pip", "install", "--python", PythonPath()};
  argv.insert(argv.end(), packages.begin(), packages.end());
  if (auto err = runError(runner_.run(toStderr(std::move(argv))))) return std::unexpected(*err);
  return ok();
}

bool PythonEnvironment::ModuleExists(const std::string& name) const {
  const std::string python = PythonPath();
  if (python.empty() || !platform::pathExists(python)) return false;
  if (!isDottedModuleName(name)) return false;
  // The import really executes the module, so a package that is installed but fails while loading
  // counts as absent.
  return platform::runSucceeds(runner_, {python, "-c", "import " + name});
}

}  // namespace quillet::python
