#include "setup/InstallCommands.h"

#include "core/Strings.h"
#include "setup/DependencyCatalog.h"

namespace quillet::setup {

namespace {

// The vendors' published installer addresses. Each script is fetched first and run only when
// the download succeeded: `curl … | bash` and `bash -c "$(curl …)"` both exit 0 when curl fails,
// which would report a failed download as a finished install.
constexpr const char* kHomebrewFetch =
    "brew_install=\"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"";
constexpr const char* kHomebrewRun = "/bin/bash -c \"$brew_install\"";
constexpr const char* kClaudeInstaller =
    "claude_install=\"$(curl -fsSL https://claude.ai/install.sh)\" && bash -c \"$claude_install\"";
constexpr const char* kOpenCodeInstaller =
    "opencode_install=\"$(curl -fsSL https://opencode.ai/install)\" && bash -c \"$opencode_install\"";

const std::string& homebrewInstaller() {
  static const std::string command = std::string(kHomebrewFetch) + " && " + kHomebrewRun;
  return command;
}

// The marker file makes `softwareupdate -l` list the Command Line Tools; the label is taken
// from the first line that names them in either of the two layouts the tool prints.
constexpr const char* kXcodeToolsInstallScript = R"SH(if xcode-select -p >/dev/null 2>&1; then
  exit 0
fi
marker="/tmp/.com.apple.dt.CommandLineTools.installondemand.in-progress"
trap 'rm -f "$marker"' EXIT
sudo touch "$marker"
label="$(softwareupdate -l 2>/dev/null | awk '
  /^\* / && /Command Line Tools/ { sub(/^\* /, ""); sub(/^Label: /, ""); print; exit }
  /Label: Command Line Tools/ { sub(/.*Label: /, ""); print; exit }
')"
if [ -z "$label" ]; then
  echo "Unable to find Command Line Tools in softwareupdate output." >&2
  exit 1
fi
echo "Installing $label"
sudo softwareupdate -i "$label" --verbose
if [ -d /Library/Developer/CommandLineTools ]; then
  sudo xcode-select --switch /Library/Developer/CommandLineTools
fi)SH";

}  // namespace

const std::string& xcodeToolsInstallScript() {
  static const std::string script = kXcodeToolsInstallScript;
  return script;
}

const std::vector<InstallCommand>& installCommandTable() {
  static const std::vector<InstallCommand> table = {
      {"homebrew", homebrewInstaller(), "Installing Homebrew package manager...", ""},
      {"xcode-tools", xcodeToolsInstallScript(), "Installing Xcode Command Line Tools...", ""},
      {"git", "brew install git", "Installing Git...", ""},
      {"go", "brew install go", "Installing Go...", ""},
      {"node", "brew install node", "Installing Node.js...", ""},
      {"python", "brew install python", "Installing Python 3.13+...", ""},
      {"uv", "brew install uv", "Installing uv...", ""},
      {"ripgrep", "brew install ripgrep", "Installing ripgrep...", ""},
      {"jq", "brew install jq", "Installing jq...", ""},
      {"nerd-font", "brew install --cask font-jetbrains-mono-nerd-font", "Installing JetBrains Mono Nerd Font...", ""},
      {"claude", kClaudeInstaller, "Installing Claude Code...", ""},
      {"codex", "npm i -g @openai/codex", "Installing Codex...", ""},
      {"opencode", kOpenCodeInstaller, "Installing OpenCode...", ""},
  };
  return table;
}

std::optional<InstallCommand> findInstallCommand(const std::string& id) {
  for (const auto& row : installCommandTable()) {
    if (row.id == id) return row;
  }
  return std::nullopt;
}

const std::map<std::string, std::string>& installDisplayNames() {
  static const std::map<std::string, std::string> names = {
      {"xcode-tools", "Xcode Command Line Tools"},
      {"homebrew", "Homebrew"},
      {"git", "Git"},
      {"go", "Go"},
      {"node", "Node.js"},
      {"python", "Python"},
      {"uv", "uv"},
      {"ripgrep", "ripgrep"},
      {"jq", "jq"},
      {"nerd-font", "JetBrains Mono Nerd Font"},
      {"claude", "Claude Code"},
      {"codex", "Codex"},
      {"opencode", "OpenCode"},
  };
  return names;
}

std::optional<InstallCommand> findInstallCommand(const std::string& id, const platform::SetupPlatform& platform) {
  auto row = findInstallCommand(id);
  if (!row) return row;
  if (id == "xcode-tools") {
    row->startMessage = platform.toolsStartMessage;
    if (auto command = platform.toolsInstallCommand()) {
      row->command = *command;
    } else {
      row->unavailable = command.error().message;
    }
  } else if (id == "nerd-font") {
    row->command = platform.fontInstallCommand;
  } else if (id == "homebrew" && platform.homebrewRefusal) {
    row->unavailable = platform.homebrewRefusal();
  }
  return row;
}

std::string installDisplayName(const std::string& id, const platform::SetupPlatform& platform) {
  if (id == "xcode-tools") return platform.toolsName;
  return installDisplayName(id);
}

std::string installDisplayName(const std::string& id) {
  const auto& names = installDisplayNames();
  auto it = names.find(id);
  return it == names.end() ? id : it->second;
}

const std::map<std::string, int>& installEstimates() {
  static const std::map<std::string, int> estimates = {
      {"xcode-tools", 300}, {"homebrew", 120}, {"git", 30},    {"go", 45},     {"node", 45},
      {"python", 60},       {"uv", 15},        {"ripgrep", 15}, {"jq", 10},     {"nerd-font", 20},
      {"claude", 30},       {"codex", 20},     {"opencode", 20},
  };
  return estimates;
}

int installEstimate(const std::string& id) {
  // An id without an estimate counts as an ordinary Homebrew formula would.
  constexpr int kDefaultEstimateSeconds = 30;
  const auto& estimates = installEstimates();
  auto it = estimates.find(id);
  return it == estimates.end() ? kDefaultEstimateSeconds : it->second;
}

std::string stillNotFoundText(const std::string& displayName, const std::string& id) {
  return displayName + " finished, but the `" + id + "` command still wasn't found";
}

bool installsThroughHomebrew(const std::string& id, const platform::SetupPlatform& platform) {
  return brewDependencyIDs().contains(id) && (id != "nerd-font" || platform.fontThroughHomebrew);
}

std::string sudoValidationPrefix(const std::string& sudoPath) {
  // -k first forgets any cached credential, so the typed password is really checked; the
  // validation that follows caches it again for the installer's own sudo calls.
  const std::string sudo = shellWord(sudoPath);
  return sudo + " -k && " + sudo + " -S -v && ";
}

QueuedInstallCommand getQueuedInstallCommand(const std::string& id, const std::string& password,
                                             const platform::SetupPlatform& platform,
                                             const std::string& sudoPath) {
  auto row = findInstallCommand(id, platform);
  if (!row) return {};
  QueuedInstallCommand out{row->command, row->startMessage, false, row->unavailable};
  if (!out.unavailable.empty()) return out;
  if (id == "homebrew") {
    out.command = std::string(kHomebrewFetch) + " && " + (password.empty() ? "" : "NONINTERACTIVE=1 ") + kHomebrewRun;
    // Homebrew's installer needs the build tools; install them first in the same terminal.
    if (!(platform.toolsInstalled && platform.toolsInstalled())) {
      auto tools = platform.toolsInstallCommand();
      if (!tools) {
        out.unavailable = tools.error().message;
        return out;
      }
      out.command = "(" + *tools + ") && " + out.command;
    }
  }
  const bool brewBased = installsThroughHomebrew(id, platform) && platform.formulasNeedSudo;
  const bool sudoTools = id == "xcode-tools" && platform.toolsNeedSudo;
  if (!password.empty() && (id == "homebrew" || brewBased || sudoTools)) {
    out.command = sudoValidationPrefix(sudoPath) + out.command;
    out.usesPassword = true;
  }
  return out;
}

}  // namespace quillet::setup
