/*
 * Builds the table of installable tools and answers lookups on it. The table is made once, on
 * first use, from two row builders plus hand-filled rows for the package manager and the build
 * tools, and stays constant afterwards. Callers find a row by id, ask for a behaviour flag through
 * toolDoes(), or take a copy adjusted by onPlatform(). Install commands are shell text, so their
 * quoting and `&&` order decide whether a failed download is noticed.
 */
#include "setup/SetupTool.h"

namespace quillet::setup {

namespace {

// The vendors' published installer addresses. Each script is fetched first and run only when
// the download succeeded: `curl … | bash` and `bash -c "$(curl …)"` both exit 0 when curl fails,
// which would report a failed download as a finished install.
constexpr const char* kHomebrewFetch =
    "brew_install=\"$(curl -fsSL https://raw.githubusercontent.com/Homebrew/install/HEAD/install.sh)\"";
// Reads the shell variable set by kHomebrewFetch, so both halves must run in the same shell, fetch
// first.
constexpr const char* kHomebrewRun = "/bin/bash -c \"$brew_install\"";
// The assignment takes the exit status of its curl, and -f makes curl fail on HTTP errors, so `&&`
// stops before bash runs an empty or wrong script. The inner quotes keep the script's line breaks.
constexpr const char* kClaudeInstaller =
    "claude_install=\"$(curl -fsSL https://claude.ai/install.sh)\" && bash -c \"$claude_install\"";
constexpr const char* kOpenCodeInstaller =
    "opencode_install=\"$(curl -fsSL https://opencode.ai/install)\" && bash -c \"$opencode_install\"";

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

// 72 marks plus the 7 characters of " 100.0%" make 79, which fits on one line of an 80-column
// terminal.
const std::string kProgressBar = std::string(72, '#') + " 100.0%";
// The closing reset keeps the colour from running into the lines that follow.
std::string green(const std::string& text) { return "\x1b[32m" + text + "\x1b[0m"; }

// The id doubles as the Homebrew formula name, while `command` is the program looked up
// afterwards: "ripgrep" gives "brew install ripgrep" but is checked as "rg". The check stays
// ToolCheck::Command unless the caller changes the returned row, as Python and the font do.
SetupTool formula(std::string id, std::string name, std::string description, std::string command,
                  std::string versionArgument, std::string startMessage, int estimate, std::string mockVersion,
                  std::string mockSummary) {
  SetupTool tool;
  tool.id = id;
  tool.name = std::move(name);
  tool.description = std::move(description);
  tool.onSetupScreens = true;
  tool.command = std::move(command);
  tool.versionArgument = std::move(versionArgument);
  tool.installCommand = "brew install " + id;
  tool.startMessage = std::move(startMessage);
  tool.estimateSeconds = estimate;
  tool.throughHomebrew = true;
  tool.mockVersion = std::move(mockVersion);
  tool.mockSummary = std::move(mockSummary);
  return tool;
}

// The order of the assignments matters: `id` is copied into `command` and `name` into the start
// message before each is moved away. onSetupScreens and throughHomebrew keep their false defaults,
// so these rows stay off the setup screens and do not depend on Homebrew.
SetupTool aiTool(std::string id, std::string name, std::string installCommand, int estimate,
                 std::vector<std::string> mockLines) {
  SetupTool tool;
  tool.command = id;
  tool.id = std::move(id);
  tool.startMessage = "Installing " + name + "...";
  tool.name = std::move(name);
  tool.versionArgument = "--version";
  tool.installCommand = std::move(installCommand);
  tool.estimateSeconds = estimate;
  tool.mockLines = std::move(mockLines);
  return tool;
}

// Row order is behaviour, since checking, display and installing follow it. Homebrew comes first
// because the formula rows are installed with its `brew` command.
std::vector<SetupTool> makeTable() {
  std::vector<SetupTool> rows;

  SetupTool homebrew;
  homebrew.id = "homebrew";
  homebrew.name = "Homebrew";
  homebrew.description = "macOS package manager";
  homebrew.onSetupScreens = true;
  homebrew.command = "brew";
  homebrew.versionArgument = "--version";
  // The table holds the attended form; the unattended one has to be requested from
  // homebrewInstallCommand(true).
  homebrew.installCommand = homebrewInstallCommand(false);
  homebrew.startMessage = "Installing Homebrew package manager...";
  homebrew.estimateSeconds = 120;
  homebrew.platformPart = PlatformPart::PackageManager;
  // No other row sets these four flags. toolDoes() lets callers ask for them without comparing
  // ids.
  homebrew.answersContinuePrompt = true;
  homebrew.failureSkipsDependents = true;
  homebrew.installsBuildToolsFirst = true;
  homebrew.lastToUsePassword = true;
  rows.push_back(std::move(homebrew));

  SetupTool buildTools;
  buildTools.id = "xcode-tools";
  buildTools.name = "Xcode Command Line Tools";
  buildTools.description = "Apple developer tools";
  buildTools.onSetupScreens = true;
  // This check does not use `command` or `versionArgument`, so both stay empty.
  buildTools.check = ToolCheck::BuildTools;
  buildTools.installCommand = kXcodeToolsInstallScript;
  buildTools.startMessage = "Installing Xcode Command Line Tools...";
  buildTools.estimateSeconds = 300;
  buildTools.platformPart = PlatformPart::BuildTools;
  rows.push_back(std::move(buildTools));

  rows.push_back(formula("git", "Git", "Version control (for safety snapshots)", "git", "--version",
                         "Installing Git...", 30, "2.47.1", "1,648 files, 52.1MB"));
  rows.push_back(formula("go", "Go", "Build toolchain for bundled utilities", "go", "version", "Installing Go...", 45,
                         "1.26.1", "14,930 files, 228.4MB"));
  rows.push_back(formula("node", "Node.js", "JavaScript runtime", "node", "--version", "Installing Node.js...", 45,
                         "22.12.0", "2,389 files, 76.4MB"));
  // No command is given because the Python check replaces the plain command lookup; the install
  // command is still "brew install python", from the id.
  SetupTool python = formula("python", "Python", "Python 3.13+ runtime", "", "", "Installing Python 3.13+...", 60,
                             "3.13.1", "3,271 files, 64.2MB");
  python.check = ToolCheck::Python;
  rows.push_back(std::move(python));
  rows.push_back(formula("uv", "uv", "Fast Python package manager", "uv", "--version", "Installing uv...", 15, "0.6.x",
                         "9 files, 31.2MB"));
  rows.push_back(formula("ripgrep", "ripgrep", "Fast code search", "rg", "--version", "Installing ripgrep...", 15,
                         "14.1.1", "11 files, 7.4MB"));
  rows.push_back(
      formula("jq", "jq", "JSON processing", "jq", "--version", "Installing jq...", 10, "1.7.1", "19 files, 1.2MB"));

  SetupTool font = formula("nerd-font", "JetBrains Mono Nerd Font", "Terminal font with icons", "", "",
                           "Installing JetBrains Mono Nerd Font...", 20, "", "");
  font.check = ToolCheck::Font;
  // Replaces the "brew install nerd-font" that formula() derived from the id, as the font is a
  // cask under another name. throughHomebrew stays true here; onPlatform() may change it.
  font.installCommand = "brew install --cask font-jetbrains-mono-nerd-font";
  font.platformPart = PlatformPart::Font;
  rows.push_back(std::move(font));

  rows.push_back(aiTool("claude", "Claude Code", kClaudeInstaller, 30,
                        {"Downloading Claude Code CLI...", kProgressBar, "Installing to /usr/local/bin/claude...",
                         green("Claude Code installed successfully!"), "Run `claude` to get started."}));
  rows.push_back(aiTool("codex", "Codex", "npm i -g @openai/codex", 20,
                        {"added 1 package in 4s", "", green("+ @openai/codex@0.1.0"), "installed 1 package globally"}));
  rows.push_back(aiTool("opencode", "OpenCode", kOpenCodeInstaller, 20,
                        {"Downloading OpenCode...", kProgressBar, "Installing to /usr/local/bin/opencode...",
                         green("OpenCode installed successfully!")}));
  return rows;
}

}  // namespace

// The script exits 0 at once when xcode-select already reports a path. Otherwise awk stops at its
// first match: "* Label: Command Line Tools for Xcode-16.0" loses "* " and then "Label: ", leaving
// "Command Line Tools for Xcode-16.0" to install. An empty label ends the script with status 1.
const std::string& xcodeToolsInstallScript() {
  static const std::string script = kXcodeToolsInstallScript;
  return script;
}

// With `unattended` the text becomes the fetch, then `NONINTERACTIVE=1 /bin/bash -c
// "$brew_install"`. The assignment stands directly before bash, so it applies to that one process.
std::string homebrewInstallCommand(bool unattended) {
  return std::string(kHomebrewFetch) + " && " + (unattended ? "NONINTERACTIVE=1 " : "") + kHomebrewRun;
}

// The static table is built once even when several threads call first, and it is never changed, so
// pointers from findSetupTool() stay valid while the program runs.
const std::vector<SetupTool>& setupTools() {
  static const std::vector<SetupTool> table = makeTable();
  return table;
}

const SetupTool* findSetupTool(std::string_view id) {
  for (const auto& tool : setupTools()) {
    if (tool.id == id) return &tool;
  }
  return nullptr;
}

// `->*` binds tighter than `&&`, so the flag is read only after the null check has passed.
bool toolDoes(std::string_view id, bool SetupTool::*behaviour) {
  const SetupTool* tool = findSetupTool(id);
  return tool && tool->*behaviour;
}

// Works on a copy because the table is shared. Rows marked PlatformPart::None, such as "git", come
// back unchanged.
SetupTool onPlatform(const SetupTool& tool, const platform::SetupPlatform& platform) {
  SetupTool out = tool;
  switch (tool.platformPart) {
    case PlatformPart::BuildTools:
      out.name = platform.toolsName;
      out.description = platform.toolsDescription;
      out.startMessage = platform.toolsStartMessage;
      break;
    case PlatformPart::PackageManager:
      out.description = platform.homebrewDescription;
      break;
    case PlatformPart::Font:
      out.installCommand = platform.fontInstallCommand;
      out.throughHomebrew = platform.fontThroughHomebrew;
      break;
    case PlatformPart::None:
      break;
  }
  return out;
}

}  // namespace quillet::setup
