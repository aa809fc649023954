// Detects the tools of the dependency catalogue on this machine.
//
// Detection is stateless: every call looks again, so a tool installed outside the application is
// seen at the next check. Nothing here reports an error: a missing folder, a command that cannot
// start or an unreadable font folder ends as "not found"; a command that exists but fails to run
// is found without a version. Only programs that are actually present are run, and the two
// stand-ins a Mac carries before the Command Line Tools are installed (/usr/bin/git and
// /usr/bin/python3, which only offer to install them) are never taken for the real thing.
//
// Readiness needs only presence: asked for that, the checker finds a command without running it
// for its version (each tool's start-up, a Node program's especially, costs a lot while the
// first window waits for the answer). Python is still run: only its version says whether it
// counts.
//
// Thread rule: const and stateless; any thread, several at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ProcessRunner.h"
#include "platform/SetupPlatform.h"

namespace quillet::setup {

struct DetectResult {
  bool found = false;
  std::string version;
};

// How much a check finds out.
enum class Detect { WithVersion, PresenceOnly };

struct DependencyCheckerOptions {
  // The placeholder programs present on a Mac without the Command Line Tools ("" = none, as on
  // Linux, where /usr/bin/git and /usr/bin/python3 are real). Tests point them at fakes.
  std::string gitPlaceholderPath = "/usr/bin/git";
  std::string systemPythonPath = "/usr/bin/python3";
  // Font folders searched after ~/Library/Fonts.
  std::vector<std::string> systemFontDirs = {"/Library/Fonts"};
  // When set, the font folders to search instead of the two above (the platform's list).
  std::function<std::vector<platform::FontDir>()> fontDirs;
  // Answers "are the Command Line Tools installed"; empty = run `xcode-select -p`.
  std::function<bool()> xcodeInstalled;
  // Where uv installs a Python for its own use (Linux): when no candidate qualifies, the
  // interpreter uv finds counts too, though it is on no command path.
  bool askUvForPython = false;
};

class DependencyChecker {
 public:
  explicit DependencyChecker(const platform::ProcessRunner& runner, DependencyCheckerOptions options = {});

  // Dispatches on a catalogue id, or "claude", "codex", "opencode"; any other id is not found.
  DetectResult checkDep(const std::string& id, Detect detect = Detect::WithVersion) const;

  // The command found through the process's PATH and the common tool folders, run with the one
  // argument; its version is the first line of its trimmed standard output. Not run at all
  // for PresenceOnly (no version).
  DetectResult checkCommand(const std::string& name, const std::string& argument,
                            Detect detect = Detect::WithVersion) const;

  // A Python 3.13 or later that is not the application's own environment: a candidate, or
  // else (askUvForPython) the one uv finds.
  DetectResult checkPythonCommand() const;
  std::vector<std::string> pythonCommandCandidates() const;

  // A font file whose lower-cased name contains "jetbrainsmononerd".
  DetectResult checkNerdFont() const;

  // `xcode-select -p` exits with status 0 (or the injected answer).
  bool isXcodeInstalled() const;

 private:
  const platform::ProcessRunner& runner_;
  DependencyCheckerOptions options_;
};

// True for paths inside ~/quillet/venv/bin: the application's own environment never counts as
// the user's Python.
bool isManagedPythonPath(const std::string& path);

// `xcode-select -p` exits with status 0; false when xcode-select is absent.
bool xcodeSelectReportsTools(const platform::ProcessRunner& runner);

// The checker options that give the rows their meaning on `platform`.
DependencyCheckerOptions checkerOptionsFor(const platform::SetupPlatform& platform);

}  // namespace quillet::setup
