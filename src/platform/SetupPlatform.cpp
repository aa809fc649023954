/*
 * Builds the table of texts, paths and callbacks that describes the guided setup on one operating
 * system. The Linux builder fills in the probes its options leave empty, then copies them into the
 * callbacks, which therefore outlive the options; the Mac builder takes its tools check and script
 * from the caller. Plain fields are fixed when the table is built, while the probes run again on
 * each call, so a finished install can show up without building a new table. hostSetupPlatform()
 * picks one builder at compile time.
 */
#include "platform/SetupPlatform.h"

#include <unistd.h>

#include <algorithm>

#include "core/Home.h"
#include "core/Strings.h"
#include "platform/CommandLookup.h"
#include "platform/FileSystem.h"

namespace quillet::platform {

namespace {

// What Homebrew's own Linux instructions ask for, per package manager.
struct PackageManager {
  const char* program;
  const char* install;  // after "<sudo> "
};
// Tried from top to bottom and the first one found is used, so the order decides on a machine with
// two. The flags -y and --noconfirm keep the package manager from stopping for a yes.
constexpr PackageManager kPackageManagers[] = {
    {"apt-get", "apt-get install -y build-essential procps curl file git"},
    {"dnf", "dnf install -y gcc gcc-c++ make procps-ng curl file git"},
    {"pacman", "pacman -S --needed --noconfirm base-devel procps-ng curl file git"},
};

// The programs the build-tools row stands for.
constexpr const char* kBuildTools[] = {"cc", "make", "curl", "file", "git"};

// Fetched to a temporary file first, so a failed download fails the install instead of
// unpacking nothing and reporting success.
constexpr const char* kLinuxFontInstall =
    "d=\"$HOME/.local/share/fonts/JetBrainsMonoNerdFont\"; t=\"$(mktemp)\" && "
    "curl -fsSL -o \"$t\" https://github.com/ryanoasis/nerd-fonts/releases/latest/download/JetBrainsMono.tar.xz && "
    "mkdir -p \"$d\" && tar -xJf \"$t\" -C \"$d\"; s=$?; rm -f \"$t\"; [ \"$s\" -eq 0 ] && fc-cache -f";

}  // namespace

SetupPlatform linuxSetupPlatform(LinuxSetupOptions o) {
  // Empty options get the real probe here, before the lambdas below copy them.
  if (!o.findCommand) {
    o.findCommand = [](const std::string& name) { return lookupCommand(name, {.commonFolders = true}); };
  }
  if (!o.isRoot) o.isRoot = [] { return ::geteuid() == 0; };
  if (!o.home) o.home = [] { return homeDir(); };

  SetupPlatform p;
  p.toolsName = "Build tools";
  p.toolsDescription = "Compiler, make, curl and git";
  p.toolsStartMessage = "Installing build tools...";
  p.toolsFirstNote = "Homebrew needs the build tools first. Installing them inside this terminal before continuing.";
  p.homebrewDescription = "Package manager for developer tools";
  // One missing tool is enough for false: with cc, make, curl and git but no file, the row counts
  // as not installed.
  p.toolsInstalled = [find = o.findCommand] {
    for (const char* tool : kBuildTools) {
      if (find(tool).empty()) return false;
    }
    return true;
  };
  p.toolsInstallCommand = [find = o.findCommand, sudo = o.sudoPath, isRoot = o.isRoot]() -> Result<std::string> {
    for (const auto& pm : kPackageManagers) {
      if (find(pm.program).empty()) continue;
      // The administrator installs directly: many root-only systems have no sudo at all.
      if (isRoot()) return std::string(pm.install);
      return shellWord(sudo) + " " + pm.install;
    }
    return fail("no supported package manager found (apt-get, dnf or pacman); install a compiler, make, curl, file and git with your system's package manager");
  };
  p.toolsHaveSystemDialog = false;
  p.toolsNeedSudo = true;
  p.formulasNeedSudo = false;
  p.fontDirs = [home = o.home, system = o.systemFontDirs] {
    std::vector<FontDir> dirs;
    const std::string h = home();
    // An unknown home is skipped; joined anyway, it would name /.local/share/fonts at the root.
    // The user's folders come before the system's.
    if (!h.empty()) {
      dirs.push_back({h + "/.local/share/fonts", true});
      dirs.push_back({h + "/.fonts", true});
    }
    for (const auto& dir : system) dirs.push_back({dir, true});
    return dirs;
  };
  // Folders are the outer loop, so position beats version: python3 in the first folder comes
  // before python3.14 in the second. The default four folders give 12 paths.
  for (const auto& dir : o.pythonDirs) {
    for (const char* name : {"python3.14", "python3.13", "python3"}) p.pythonPaths.push_back(dir + "/" + name);
  }
  p.uvPaths = o.uvPaths;
  p.uvPythonVersion = "3.13";
  p.fontInstallCommand = kLinuxFontInstall;
  p.fontThroughHomebrew = false;
  p.homebrewRefusal = [isRoot = o.isRoot]() -> std::string {
    if (!isRoot()) return "";
    return "Homebrew refuses to run as root (the administrator account). Start quillet from your own user account to install it.";
  };
  p.installerWords.homebrewPrefix = "/home/linuxbrew/.linuxbrew";
#if defined(__aarch64__)
  p.installerWords.bottleTag = "arm64_linux";
#else
  p.installerWords.bottleTag = "x86_64_linux";
#endif
  p.installerWords.userFontFolder = "/home/user/.local/share/fonts/JetBrainsMonoNerdFont/";
  p.shellCommand = [zsh = o.zshPath, bash = o.bashPath](const std::string& command, const std::string& path) {
    // Debian's /etc/profile resets PATH for login shells; the command must see ours.
    std::string script = "PATH=" + shellWord(path) + "; export PATH; " + command;
    // The script runs after zsh has read its login files, so its PATH assignment has the last
    // word. zsh is looked for on each call; bash is the fallback and gets no -l, so it reads no
    // profile.
    if (isExecutableFile(zsh)) return std::vector<std::string>{zsh, "-l", "-c", std::move(script)};
    return std::vector<std::string>{bash, "-c", std::move(script)};
  };
  return p;
}

SetupPlatform macSetupPlatform(std::function<bool()> toolsInstalled, std::string xcodeToolsScript) {
  SetupPlatform p;
  p.toolsName = "Xcode Command Line Tools";
  p.toolsDescription = "Apple developer tools";
  p.toolsStartMessage = "Installing Xcode Command Line Tools...";
  p.toolsFirstNote =
      "Homebrew needs Xcode Command Line Tools first. Installing them inside this terminal before continuing.";
  p.homebrewDescription = "macOS package manager";
  p.toolsInstalled = std::move(toolsInstalled);
  p.toolsInstallCommand = [script = std::move(xcodeToolsScript)]() -> Result<std::string> { return script; };
  p.toolsHaveSystemDialog = true;
  // formulasNeedSudo and uvPythonVersion keep the struct's defaults on a Mac: true, and empty for
  // no Python from uv.
  p.toolsNeedSudo = false;
  p.gitPlaceholder = "/usr/bin/git";
  p.pythonPlaceholder = "/usr/bin/python3";
  // Homebrew's two prefixes come before the system. The last entry is the same path as
  // pythonPlaceholder, so finding it does not yet prove a working interpreter.
  p.pythonPaths = {"/opt/homebrew/bin/python3.14", "/opt/homebrew/bin/python3.13", "/opt/homebrew/bin/python3",
                   "/usr/local/bin/python3.14",    "/usr/local/bin/python3.13",    "/usr/local/bin/python3",
                   "/usr/bin/python3"};
  p.uvPaths = {"/opt/homebrew/bin/uv", "/usr/local/bin/uv"};
  p.fontDirs = [] {
    std::vector<FontDir> dirs;
    if (const std::string h = homeDir(); !h.empty()) dirs.push_back({h + "/Library/Fonts", false});
    dirs.push_back({"/Library/Fonts", false});
    return dirs;
  };
  p.fontInstallCommand = "brew install --cask font-jetbrains-mono-nerd-font";
  p.fontThroughHomebrew = true;
  // Set although it refuses nothing: calling an empty std::function would throw.
  p.homebrewRefusal = [] { return std::string(); };
  // Positional: prefix, bottle tag and font folder, in the order InstallerWords declares them.
  p.installerWords = {"/opt/homebrew", "arm64_sequoia", "/Users/user/Library/Fonts/"};
  p.shellCommand = [](const std::string& command, const std::string& path) {
    std::string script = "PATH=" + shellWord(path) + "; export PATH; " + command;
    return std::vector<std::string>{"/bin/zsh", "-l", "-c", std::move(script)};
  };
  return p;
}

// Both arguments matter on a Mac alone; the Linux branch drops them and uses the default options.
SetupPlatform hostSetupPlatform(std::function<bool()> macToolsInstalled, std::string macToolsScript) {
#ifdef __APPLE__
  return macSetupPlatform(std::move(macToolsInstalled), std::move(macToolsScript));
#else
  (void)macToolsInstalled;
  (void)macToolsScript;
  return linuxSetupPlatform();
#endif
}

}  // namespace quillet::platform
