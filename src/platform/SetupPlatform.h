// What the guided setup's rows mean on this operating system. Row ids and event payloads are
// the same everywhere; the build-tools row, the font folders, the placeholder programs, the
// shell installers run under and the root rule differ between macOS and Linux.
//
// Thread rule: immutable after construction; any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Result.h"

namespace quillet::platform {

struct FontDir {
  std::string path;
  bool recursive = false;  // system font trees keep files in sub-folders
};

// How this system's installers word their output; mock mode's simulated installs show it.
struct InstallerWords {
  std::string homebrewPrefix;  // where Homebrew puts itself
  std::string bottleTag;       // the system tag in the names of Homebrew's bottles
  std::string userFontFolder;  // the user's font folder, for an example user named "user"
};

struct SetupPlatform {
  // The "xcode-tools" row: its display name, description and start message.
  std::string toolsName;
  std::string toolsDescription;
  std::string toolsStartMessage;
  // The grey note shown when Homebrew has to install the tools first.
  std::string toolsFirstNote;
  std::string homebrewDescription;

  // Whether the build tools are present.
  std::function<bool()> toolsInstalled;
  // The shell command that installs them (through sudo unless running as root); an error when
  // it cannot be done here.
  std::function<Result<std::string>()> toolsInstallCommand;
  // Whether installing the tools is a system dialog the user answers (TriggerXcodeInstall).
  bool toolsHaveSystemDialog = false;
  // The tools command asks sudo itself: the queue validates the typed password first.
  bool toolsNeedSudo = false;
  // Whether a Homebrew formula may ask sudo during its install (macOS packages can; Homebrew on
  // Linux installs into its own prefix and never does), so the queue validates the password first.
  bool formulasNeedSudo = true;

  // Programs that exist before the tools are installed but only offer to install them; "" = none.
  std::string gitPlaceholder;
  std::string pythonPlaceholder;

  // Where the managed Python environment looks for an interpreter after PATH, in order; a path
  // starting with "~/" is under the home directory, read on every search.
  std::vector<std::string> pythonPaths;
  // Where it looks for uv after PATH, before ~/.local/bin and ~/.cargo/bin ("~/" likewise).
  std::vector<std::string> uvPaths;
  // The Python version uv installs for its own use when the machine has no Python 3.13 or later
  // ("" = never: on a Mac, Homebrew's Python is the way). A Debian 12 or Ubuntu 24.04 user's
  // system Python is older, and this is how such a user gets one without administrator rights.
  std::string uvPythonVersion;

  // Folders searched for the Nerd Font, in order; the home directory is asked on every call.
  std::function<std::vector<FontDir>()> fontDirs;
  // The command that installs the Nerd Font.
  std::string fontInstallCommand;
  // Whether the font is installed through Homebrew (then it is skipped when Homebrew failed).
  bool fontThroughHomebrew = true;

  // Non-empty when Homebrew cannot be installed by this process (Linux: running as root).
  std::function<std::string()> homebrewRefusal;

  InstallerWords installerWords;

  // argv that runs a shell command line for an installer: a login zsh when there is one,
  // otherwise bash. `path` is the command path the command must see; a login shell's start-up
  // files may reset PATH, so it is set again inside the command.
  std::function<std::vector<std::string>(const std::string& command, const std::string& path)> shellCommand;
};

struct LinuxSetupOptions {
  std::string sudoPath = "/usr/bin/sudo";
  // Finds a program on this process's PATH and the common tool folders; "" = not found.
  std::function<std::string(const std::string&)> findCommand;
  std::string zshPath = "/bin/zsh";
  std::string bashPath = "/bin/bash";
  std::function<bool()> isRoot;
  std::function<std::string()> home;
  std::vector<std::string> systemFontDirs = {"/usr/local/share/fonts", "/usr/share/fonts"};
  // Folders searched for python3.14, python3.13 and python3, in order: Homebrew's shared and
  // home prefixes, then the system's.
  std::vector<std::string> pythonDirs = {"/home/linuxbrew/.linuxbrew/bin", "~/.linuxbrew/bin", "/usr/local/bin",
                                         "/usr/bin"};
  std::vector<std::string> uvPaths = {"/home/linuxbrew/.linuxbrew/bin/uv", "~/.linuxbrew/bin/uv",
                                      "/usr/local/bin/uv"};
};

SetupPlatform linuxSetupPlatform(LinuxSetupOptions options = {});
SetupPlatform macSetupPlatform(std::function<bool()> toolsInstalled, std::string xcodeToolsScript);

// The one for the system this program was built for.
SetupPlatform hostSetupPlatform(std::function<bool()> macToolsInstalled, std::string macToolsScript);

}  // namespace quillet::platform
