/*
 * Finds out whether each setup tool is present by combining path lookups, short process runs and a
 * scan of font folders. checkDep picks the method from the tool's row: the build tools check, the
 * Python search, the font search or a plain command lookup. The command and Python checks also ask
 * isXcodeInstalled, because a placeholder program can exist at a real path before the tools behind
 * it do. checkerOptionsFor translates a platform description into the options that steer all this.
 */
#include "setup/DependencyChecker.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "platform/CommandEnv.h"
#include "core/Home.h"
#include "core/PathText.h"
#include "core/Strings.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "python/PythonEnvironment.h"
#include "python/VenvPaths.h"
#include "setup/SetupTool.h"

namespace quillet::setup {

namespace {

using platform::OutputMode;
using platform::ProcessSpec;

// The first line of the trimmed text.
std::string firstLine(std::string_view text) {
  // Trimming comes first so that leading blank lines can't become the answer: "\nfoo 1.2\nmore"
  // gives "foo 1.2". Without a newline, find returns npos and substr keeps the whole text.
  std::string_view trimmed = trimSpace(text);
  return std::string(trimmed.substr(0, trimmed.find('\n')));
}

// Lexically cleaned, without a trailing slash, "." for an empty path.
std::string cleanPath(const std::string& path) {
  std::string clean = quillet::cleanPath(path);
  return clean.empty() ? "." : clean;
}

// Whether a font file of the Nerd Font is in `dir` (or below it); unreadable folders are skipped.
bool folderHasNerdFont(const platform::FontDir& dir) {
  auto matches = [](const std::filesystem::path& p) {
    return toLower(p.filename().string()).find("jetbrainsmononerd") != std::string::npos;
  };
  // The error_code overloads keep a missing or unreadable folder from throwing: ec is set, the
  // loop doesn't run or stops, and the answer is false.
  std::error_code ec;
  if (!dir.recursive) {
    std::filesystem::directory_iterator it(dir.path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      if (matches(it->path())) return true;
    }
    return false;
  }
  // Without skip_permission_denied, one closed subfolder would end the search before the folders
  // after it were looked at.
  std::filesystem::recursive_directory_iterator it(
      dir.path, std::filesystem::directory_options::skip_permission_denied, ec),
      end;
  for (; !ec && it != end; it.increment(ec)) {
    // A folder named after the font (where it is unpacked) is not the font itself.
    std::error_code typeEc;
    if (matches(it->path()) && !it->is_directory(typeEc)) return true;
  }
  return false;
}

}  // namespace

bool isManagedPythonPath(const std::string& path) {
  const std::string venv(trimSpace(python::VenvDir()));
  if (venv.empty()) return false;
  const std::string bin = cleanPath(venv + "/bin");
  const std::string clean = cleanPath(path);
  // The added "/" limits the prefix test to whole components: a sibling such as venv/bin2 is not
  // taken for something inside venv/bin.
  return clean == bin || clean.starts_with(bin + "/");
}

bool xcodeSelectReportsTools(const platform::ProcessRunner& runner) {
  return platform::runSucceeds(runner, {"xcode-select", "-p"});
}

// Only a reference to the runner is kept, so the runner must outlive the checker.
DependencyChecker::DependencyChecker(const platform::ProcessRunner& runner, DependencyCheckerOptions options)
    : runner_(runner), options_(std::move(options)) {}

bool DependencyChecker::isXcodeInstalled() const {
  if (options_.xcodeInstalled) return options_.xcodeInstalled();
  return xcodeSelectReportsTools(runner_);
}

DetectResult DependencyChecker::checkDep(const std::string& id, Detect detect) const {
  const SetupTool* tool = findSetupTool(id);
  if (!tool) return {};
  switch (tool->check) {
    case ToolCheck::BuildTools:
      if (isXcodeInstalled()) return {true, "installed"};
      return {};
    case ToolCheck::Python:
      return checkPythonCommand();
    case ToolCheck::Font:
      return checkNerdFont();
    case ToolCheck::Command:
      break;
  }
  return checkCommand(tool->command, tool->versionArgument, detect);
}

DetectResult DependencyChecker::checkCommand(const std::string& name, const std::string& argument,
                                             Detect detect) const {
  const std::string path = platform::lookupCommand(name, {.commonFolders = true});
  if (path.empty()) return {};
  // Before the Command Line Tools are installed, /usr/bin/git only offers to install them.
  if (!options_.gitPlaceholderPath.empty() && name == "git" && path == options_.gitPlaceholderPath &&
      !isXcodeInstalled()) {
    return {};
  }
  if (detect == Detect::PresenceOnly) return {true, ""};

  ProcessSpec spec;
  spec.argv = {path, argument};
  spec.stdoutMode = OutputMode::Capture;
  spec.stderrMode = OutputMode::Discard;
  auto result = runner_.run(spec);
  // The file was found, so a failed run costs only the version, not the result.
  if (!result || !result->succeeded()) return {true, ""};
  return {true, firstLine(result->out)};
}

// The order decides which Python is reported, since checkPythonCommand takes the first supported
// one: names found by lookup, then each common folder, then the configured system path.
std::vector<std::string> DependencyChecker::pythonCommandCandidates() const {
  std::vector<std::string> candidates;
  std::set<std::string> seen;
  auto add = [&](const std::string& raw) {
    std::string path(trimSpace(raw));
    if (path.empty() || isManagedPythonPath(path) || !platform::pathExists(path)) return;
    // Once per program, whatever links lead to it (/bin/python3 is /usr/bin/python3 on most
    // systems): each candidate costs a run of the interpreter.
    auto program = platform::canonicalPath(path);
    // When the path can't be resolved, its own text serves as the key. The list keeps the first
    // spelling that led to a program, not the resolved one.
    if (!seen.insert(program ? *program : path).second) return;
    candidates.push_back(std::move(path));
  };
  static const char* const kNames[] = {"python3", "python3.14", "python3.13", "python"};
  for (const char* name : kNames) add(platform::lookupCommand(name));
  for (const auto& dir : commonBinDirs()) {
    for (const char* name : kNames) add(dir + "/" + name);
  }
  add(options_.systemPythonPath);
  return candidates;
}

DetectResult DependencyChecker::checkPythonCommand() const {
  // The version line of a supported interpreter, or nothing.
  auto supported = [this](const std::string& path) -> std::optional<std::string> {
    ProcessSpec spec;
    spec.argv = {path, "--version"};
    spec.stdoutMode = OutputMode::Capture;
    // Python 2 prints its version on standard error, so both streams are read together; its answer
    // then reaches the version test as text.
    spec.stderrMode = OutputMode::ToStdout;
    auto result = runner_.run(spec);
    if (!result || !result->succeeded()) return std::nullopt;
    std::string version = firstLine(result->out);
    if (!python::isSupportedPythonVersion(version)) return std::nullopt;
    return version;
  };
  // Asked once before the loop, as the answer may cost a process run, and not asked at all when no
  // system path is configured.
  const bool placeholder = !options_.systemPythonPath.empty() && !isXcodeInstalled();
  for (const auto& candidate : pythonCommandCandidates()) {
    // Without the Command Line Tools this file only offers to install them.
    if (placeholder && candidate == options_.systemPythonPath) continue;
    if (auto version = supported(candidate)) return {true, *version};
  }
  // Reached only when no candidate qualified. The path uv reports must still lie outside the
  // managed environment, exist and pass the same version test.
  if (options_.askUvForPython) {
    if (const std::string uv = platform::lookupCommand("uv", {.commonFolders = true}); !uv.empty()) {
      auto path = python::uvFoundPython(runner_, uv);
      if (path && !isManagedPythonPath(*path) && platform::pathExists(*path)) {
        if (auto version = supported(*path)) return {true, *version};
      }
    }
  }
  return {};
}

DetectResult DependencyChecker::checkNerdFont() const {
  std::vector<platform::FontDir> dirs;
  // An injected list replaces both defaults, even when it returns no folders; the home folder is
  // then not added.
  if (options_.fontDirs) {
    dirs = options_.fontDirs();
  } else {
    const std::string home = homeDir();
    if (!home.empty()) dirs.push_back({home + "/Library/Fonts", false});
    for (const auto& dir : options_.systemFontDirs) dirs.push_back({dir, false});
  }
  for (const auto& dir : dirs) {
    if (folderHasNerdFont(dir)) return {true, "installed"};
  }
  return {};
}

DependencyCheckerOptions checkerOptionsFor(const platform::SetupPlatform& platform) {
  DependencyCheckerOptions options;
  options.gitPlaceholderPath = platform.gitPlaceholder;
  options.systemPythonPath = platform.pythonPlaceholder;
  options.fontDirs = platform.fontDirs;
  options.xcodeInstalled = platform.toolsInstalled;
  options.askUvForPython = !platform.uvPythonVersion.empty();
  return options;
}

}  // namespace quillet::setup
