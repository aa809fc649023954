// Every tool the guided setup knows, one row each: what it is called, how it is found, how it
// is installed, how long that takes, what mock mode plays for it, and the few behaviours only
// some rows have. The setup screens' catalogue, the checker, the install commands, the install
// queue and mock mode all read this table; adding a tool is one row.
//
// Thread rule: immutable; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/SetupPlatform.h"

namespace quillet::setup {

// How a tool is found on this machine.
enum class ToolCheck {
  Command,     // `command` on the command paths, asked for its version with `versionArgument`
  BuildTools,  // the platform's build tools (Command Line Tools, build-essential)
  Python,      // a Python 3.13 or later that is not the app's own environment
  Font,        // the Nerd Font in the platform's font folders
};

// Which of the platform's words replace the row's own (platform::SetupPlatform).
enum class PlatformPart {
  None,
  BuildTools,      // name, description, start message and command are the platform's
  PackageManager,  // description, and the platform's refusal to install it
  Font,            // install command, and whether it goes through Homebrew
};

struct SetupTool {
  std::string id;
  std::string name;
  std::string description;  // the setup screens' line; "" for the AI tools, which are not listed there
  bool onSetupScreens = false;
  ToolCheck check = ToolCheck::Command;
  std::string command;  // ToolCheck::Command
  std::string versionArgument;
  std::string installCommand;
  std::string startMessage;
  int estimateSeconds = 30;
  bool throughHomebrew = false;  // gets the administrator password; skipped when Homebrew failed
  PlatformPart platformPart = PlatformPart::None;

  // Mock mode: a Homebrew formula's version and install summary, or the lines it prints.
  std::string mockVersion;
  std::string mockSummary;
  std::vector<std::string> mockLines;

  // Behaviours of the package manager's row.
  bool answersContinuePrompt = false;   // "Press RETURN/ENTER to continue" is answered once
  bool failureSkipsDependents = false;  // when it fails, the rows installed through it are skipped
  bool installsBuildToolsFirst = false; // its installer needs the build tools in the same terminal
  bool lastToUsePassword = false;       // entries after it get no password
};

// The ten rows of the setup screens in catalogue order (the order of checking, display and
// installing), then "claude", "codex", "opencode".
const std::vector<SetupTool>& setupTools();
// The row of `id`, or null.
const SetupTool* findSetupTool(std::string_view id);
// Whether the row of `id` has one of the behaviours above (an unknown id has none), e.g.
// `toolDoes(id, &SetupTool::answersContinuePrompt)`.
bool toolDoes(std::string_view id, bool SetupTool::*behaviour);
// The row as it stands on `platform`: the platform's names, commands and Homebrew use.
SetupTool onPlatform(const SetupTool& tool, const platform::SetupPlatform& platform);

// Homebrew's installer, fetched and then run; `unattended` answers its questions itself (when
// the administrator password was given).
std::string homebrewInstallCommand(bool unattended);

// Installs the Command Line Tools through the software-update tool, without the system dialog;
// does nothing when they are present.
const std::string& xcodeToolsInstallScript();

}  // namespace quillet::setup
