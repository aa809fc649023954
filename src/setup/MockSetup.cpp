#include "setup/MockSetup.h"

#include <algorithm>
#include <map>

#include "setup/InstallCommands.h"
#include "setup/InstallOrder.h"

namespace quillet::setup {

namespace {

const std::string kBlueArrow = "\x1b[34m==>\x1b[0m";
const std::string kGreenArrow = "\x1b[32m==>\x1b[0m";
const std::string kProgressBar = std::string(72, '#') + " 100.0%";

std::string green(const std::string& text) { return "\x1b[32m" + text + "\x1b[0m"; }

struct Formula {
  const char* version;
  const char* summary;
};

const std::map<std::string, Formula>& mockFormulas() {
  static const std::map<std::string, Formula> formulas = {
      {"go", {"1.26.1", "14,930 files, 228.4MB"}},  {"jq", {"1.7.1", "19 files, 1.2MB"}},
      {"uv", {"0.6.x", "9 files, 31.2MB"}},         {"git", {"2.47.1", "1,648 files, 52.1MB"}},
      {"node", {"22.12.0", "2,389 files, 76.4MB"}}, {"python", {"3.13.1", "3,271 files, 64.2MB"}},
      {"ripgrep", {"14.1.1", "11 files, 7.4MB"}},
  };
  return formulas;
}

// The whole simulated entry is spread over about this long.
constexpr std::chrono::milliseconds kMockEntryTime{5000};
// Never faster than this per line, so long outputs still scroll visibly.
constexpr std::chrono::milliseconds kMockMinLinePause{40};
// A progress report once this much pause has added up.
constexpr std::chrono::milliseconds kMockTick{1000};
// The single installs print one line this often.
constexpr std::chrono::milliseconds kMockSinglePause{40};

}  // namespace

std::vector<std::string> getMockOutput(const std::string& id, const platform::SetupPlatform& platform) {
  const auto& words = platform.installerWords;
  if (auto it = mockFormulas().find(id); it != mockFormulas().end()) {
    const std::string version = it->second.version;
    return {
        kBlueArrow + " Downloading " + id + " " + version + "...",
        kProgressBar,
        kBlueArrow + " Pouring " + id + "--" + version + "." + words.bottleTag + ".bottle.tar.gz",
        kBlueArrow + " Summary",
        "    " + words.homebrewPrefix + "/Cellar/" + id + "/" + version + ": " + it->second.summary,
    };
  }
  if (id == "homebrew") {
    return {
        kBlueArrow + " This script will install:",
        words.homebrewPrefix + "/bin/brew",
        words.homebrewPrefix + "/share/doc/homebrew",
        words.homebrewPrefix + "/share/man/man1/brew.1",
        kBlueArrow + " Downloading and installing Homebrew...",
        "remote: Enumerating objects: 274958, done.",
        "remote: Counting objects: 100% (142/142), done.",
        kProgressBar,
        kGreenArrow + " Installation successful!",
        kGreenArrow + " Homebrew is ready.",
    };
  }
  if (id == "xcode-tools") {
    const std::string& name = platform.toolsName;
    if (platform.toolsHaveSystemDialog) {
      return {kBlueArrow + " Installing " + name + "...", kProgressBar, kGreenArrow + " " + name + " installed!"};
    }
    // From the system's package manager, as Debian's and Ubuntu's prints it.
    return {
        "Reading package lists... Done",
        "Building dependency tree... Done",
        "The following NEW packages will be installed:",
        "  build-essential file g++ make",
        kProgressBar,
        "Setting up build-essential (12.9) ...",
        kGreenArrow + " " + name + " installed!",
    };
  }
  if (id == "nerd-font") {
    if (platform.fontThroughHomebrew) {
      return {
          kBlueArrow + " Downloading font-jetbrains-mono-nerd-font...",
          kProgressBar,
          kBlueArrow + " Installing Cask font-jetbrains-mono-nerd-font",
          kBlueArrow + " Moving Font 'JetBrainsMonoNerdFont-Regular.ttf' to '" + words.userFontFolder + "'",
          kGreenArrow + " font-jetbrains-mono-nerd-font was successfully installed!",
      };
    }
    return {
        kBlueArrow + " Downloading JetBrainsMono.tar.xz...",
        kProgressBar,
        kBlueArrow + " Unpacking 'JetBrainsMonoNerdFont-Regular.ttf' into '" + words.userFontFolder + "'",
        kBlueArrow + " Updating the font cache (fc-cache)",
        kGreenArrow + " JetBrains Mono Nerd Font was successfully installed!",
    };
  }
  if (id == "claude") {
    return {"Downloading Claude Code CLI...", kProgressBar, "Installing to /usr/local/bin/claude...",
            green("Claude Code installed successfully!"), "Run `claude` to get started."};
  }
  if (id == "codex") {
    return {"added 1 package in 4s", "", green("+ @openai/codex@0.1.0"), "installed 1 package globally"};
  }
  if (id == "opencode") {
    return {"Downloading OpenCode...", kProgressBar, "Installing to /usr/local/bin/opencode...",
            green("OpenCode installed successfully!")};
  }
  return {kBlueArrow + " Installing " + id + "...", kProgressBar, kGreenArrow + " Done!"};
}

std::chrono::milliseconds mockLinePause(size_t lineCount) {
  if (lineCount == 0) return kMockMinLinePause;
  auto pause = kMockEntryTime / static_cast<long>(lineCount);
  return std::max<std::chrono::milliseconds>(pause, kMockMinLinePause);
}

std::vector<MockTick> mockEntryTicks(size_t lineCount, int ticksBefore) {
  std::vector<MockTick> ticks;
  const auto pause = mockLinePause(lineCount);
  std::chrono::milliseconds sum{0};
  int own = 0;
  for (size_t line = 0; line < lineCount; ++line) {
    sum += pause;
    if (sum >= kMockTick || line + 1 == lineCount) {
      ++own;
      ticks.push_back({line, own, ticksBefore + own});
      sum = std::chrono::milliseconds{0};
    }
  }
  return ticks;
}

MockSetup::MockSetup(EventSink& events, NameFn displayName, Pace pace, OutputFn output)
    : gate_(events),
      events_(gate_),
      displayName_(std::move(displayName)),
      pace_(std::move(pace)),
      output_(std::move(output)) {
  if (!output_) {
    // Mock mode never installs anything, so the platform's install checks are never asked.
    output_ = [host = platform::hostSetupPlatform({}, xcodeToolsInstallScript())](const std::string& id) {
      return getMockOutput(id, host);
    };
  }
  if (!pace_) pace_ = [](std::stop_token stop, std::chrono::milliseconds d) { return sleepUnlessStopped(stop, d); };
  if (!displayName_) displayName_ = [](const std::string& id) { return installDisplayName(id); };
}

Status MockSetup::runSetupInstall(const std::string& id) {
  auto row = findInstallCommand(id);
  events_.installStart(kSetupInstallEvents, id, row ? row->startMessage : "");
  tasks_.start([this, id](std::stop_token stop) { playSingle(stop, kSetupInstallEvents, id); });
  return ok();
}

Status MockSetup::runAIToolInstall(const std::string& id) {
  events_.installStart(kAIInstallEvents, id, "Installing " + displayName_(id));
  tasks_.start([this, id](std::stop_token stop) { playSingle(stop, kAIInstallEvents, id); });
  return ok();
}

void MockSetup::playSingle(std::stop_token stop, const InstallEventNames& family, const std::string& id) {
  for (const auto& line : output_(id)) {
    events_.output(family, line + "\r\n");
    if (!pace_(stop, kMockSinglePause)) return;
  }
  events_.installDone(family, id, true, "");
}

void MockSetup::runQueuedInstalls(const std::vector<std::string>& ids) {
  auto ordered = normalizeInstallOrder(ids);
  tasks_.start([this, ordered](std::stop_token stop) { playQueue(stop, ordered); });
}

void MockSetup::playQueue(std::stop_token stop, const std::vector<std::string>& ordered) {
  const int total = static_cast<int>(ordered.size());
  const int totalEstimate = totalInstallEstimate(ordered);
  int ticks = 0;
  for (int i = 0; i < total; ++i) {
    const std::string& id = ordered[static_cast<size_t>(i)];
    const std::string name = displayName_(id);
    const int estimate = installEstimate(id);
    InstallQueueProgress p{id, name, i, total, 0, estimate, ticks, totalEstimate, "installing", {}};
    events_.depStatus(id, name, "installing");
    events_.progress(p);

    const auto lines = output_(id);
    const auto pause = mockLinePause(lines.size());
    const auto entryTicks = mockEntryTicks(lines.size(), ticks);
    size_t nextTick = 0;
    for (size_t line = 0; line < lines.size(); ++line) {
      events_.output(kSetupInstallEvents, lines[line] + "\r\n");
      if (!pace_(stop, pause)) return;
      if (nextTick < entryTicks.size() && entryTicks[nextTick].afterLine == line) {
        p.currentElapsed = entryTicks[nextTick].currentElapsed;
        p.totalElapsed = entryTicks[nextTick].totalElapsed;
        ++nextTick;
        events_.progress(p);
      }
    }
    ticks += static_cast<int>(entryTicks.size());
    events_.depStatus(id, name, "installed");
    events_.installDone(kSetupInstallEvents, id, true, "");
  }
  events_.progress({"", "", total, total, 0, 0, ticks, totalEstimate, "done", {}});
}

}  // namespace quillet::setup
