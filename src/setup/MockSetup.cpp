/*
 * Plays scripted installer output with pauses and sends the events that go with it.
 * getMockOutput() chooses the lines, mockLinePause() spreads them over time, and mockEntryTicks()
 * works out beforehand after which lines a queue report is due. Single installs and the queue each
 * run as a background task, and a pause that returns false ends the task on the spot. Events pass
 * through a gate that stop() closes before it ends the tasks, so a task that is still winding down
 * sends nothing more.
 */
#include "setup/MockSetup.h"

#include <algorithm>

#include "setup/InstallCommands.h"
#include "setup/InstallOrder.h"
#include "setup/SetupTool.h"

namespace quillet::setup {

namespace {

const std::string kBlueArrow = "\x1b[34m==>\x1b[0m";
const std::string kGreenArrow = "\x1b[32m==>\x1b[0m";
const std::string kProgressBar = std::string(72, '#') + " 100.0%";

// The whole simulated entry is spread over about this long.
constexpr std::chrono::milliseconds kMockEntryTime{5000};
// Never faster than this per line, so long outputs still scroll visibly.
constexpr std::chrono::milliseconds kMockMinLinePause{40};
// A progress report once this much pause has added up.
constexpr std::chrono::milliseconds kMockTick{1000};
// The single installs print one line this often.
constexpr std::chrono::milliseconds kMockSinglePause{40};

}  // namespace

// The first match wins: an unknown id gets three generic lines, then come tools with a version,
// then tools with lines of their own, and last the ones whose text depends on the platform.
std::vector<std::string> getMockOutput(const std::string& id, const platform::SetupPlatform& platform) {
  const auto& words = platform.installerWords;
  const SetupTool* tool = findSetupTool(id);
  if (!tool) return {kBlueArrow + " Installing " + id + "...", kProgressBar, kGreenArrow + " Done!"};
  // For an id "abc" with version "1.2" the third line reads "Pouring abc--1.2.", then the
  // platform's bottle tag and ".bottle.tar.gz".
  if (!tool->mockVersion.empty()) {
    const std::string& version = tool->mockVersion;
    return {
        kBlueArrow + " Downloading " + id + " " + version + "...",
        kProgressBar,
        kBlueArrow + " Pouring " + id + "--" + version + "." + words.bottleTag + ".bottle.tar.gz",
        kBlueArrow + " Summary",
        "    " + words.homebrewPrefix + "/Cellar/" + id + "/" + version + ": " + tool->mockSummary,
    };
  }
  if (!tool->mockLines.empty()) return tool->mockLines;
  switch (tool->platformPart) {
    case PlatformPart::PackageManager:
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
    case PlatformPart::BuildTools: {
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
    case PlatformPart::Font:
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
    case PlatformPart::None:
      break;
  }
  // Reached by a known tool that has no version, no lines and no platform part, so the result is
  // never empty at this point.
  return {kBlueArrow + " Installing " + id + "...", kProgressBar, kGreenArrow + " Done!"};
}

// 10 lines give 500 ms each. 200 lines would give 25 ms, which is raised to 40 ms, so that entry
// takes 8 s instead of 5. Zero lines are answered first because the division would fail.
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
    // The last line reports even when less than a second has added up, so an entry with any output
    // counts at least one tick.
    if (sum >= kMockTick || line + 1 == lineCount) {
      ++own;
      ticks.push_back({line, own, ticksBefore + own});
      // The excess over a second is dropped, so ticks count reports and not exact seconds: 6 lines
      // of 833 ms make 3 ticks.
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
  // Calling an empty std::function throws, so each of the three gets a default here, before a task
  // can use it.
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
  // Sent on the caller's thread before the task exists, so the start event comes ahead of the
  // output. An id without an install command gets an empty message.
  events_.installStart(kSetupInstallEvents, id, row ? row->startMessage : "");
  // The id is copied into the task, since the caller's string may be gone by the time it plays.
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
    // A stopped run returns here and skips the end event, so it is not reported as a success.
    if (!pace_(stop, kMockSinglePause)) return;
  }
  events_.installDone(family, id, true, "");
}

void MockSetup::runQueuedInstalls(const std::vector<std::string>& ids) {
  auto ordered = normalizeInstallOrder(ids);
  tasks_.start([this, ordered](std::stop_token stop) { playQueue(stop, ordered); });
}

// Plays the entries in order, carrying the tick count from one to the next. Two entries of 5 lines
// have a pause of 1000 ms and so 5 ticks each: the first moves the total from 0 to 5, the second
// to 10, and the closing "done" report repeats 10.
void MockSetup::playQueue(std::stop_token stop, const std::vector<std::string>& ordered) {
  const int total = static_cast<int>(ordered.size());
  const int totalEstimate = totalInstallEstimate(ordered);
  int ticks = 0;
  for (int i = 0; i < total; ++i) {
    const std::string& id = ordered[static_cast<size_t>(i)];
    const std::string name = displayName_(id);
    const int estimate = installEstimate(id);
    // The index i serves as the completed count, because exactly i entries are finished when this
    // one begins. The first report has 0 elapsed for the entry and the total of the earlier ones.
    InstallQueueProgress p{id, name, i, total, 0, estimate, ticks, totalEstimate, "installing", {}};
    events_.depStatus(id, name, "installing");
    events_.progress(p);

    const auto lines = output_(id);
    const auto pause = mockLinePause(lines.size());
    const auto entryTicks = mockEntryTicks(lines.size(), ticks);
    // The reports are sorted by line, so one cursor that only moves forward finds them all.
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
    // The list's size equals the last own count, so the total goes on from where this entry's
    // final report left it.
    ticks += static_cast<int>(entryTicks.size());
    events_.depStatus(id, name, "installed");
    events_.installDone(kSetupInstallEvents, id, true, "");
  }
  // No entry is current any more, so the id, name, elapsed and estimate are blank or 0, while the
  // completed count equals the total.
  events_.progress({"", "", total, total, 0, 0, ticks, totalEstimate, "done", {}});
}

}  // namespace quillet::setup
