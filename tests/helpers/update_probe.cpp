// Stands in for the app inside an install folder in the self-update tests. It reports that it
// started and which version it is (share/quillet/version of its folder), and when the update
// site offers a newer version it updates itself exactly as the app does, then waits for the
// updater to ask it to quit.
//
// Environment: QUILLET_PROBE_REPORT (a file, appended to), QUILLET_PROBE_SITE (update site
// base address), QUILLET_PROBE_CA (the site's CA).
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "core/EventSink.h"
#include "platform/ProcessEnvironment.h"
#include "updater/InstallFolder.h"
#include "updater/SelfUpdater.h"

namespace {
void report(const std::string& line) {
  std::ofstream(quillet::platform::getEnv("QUILLET_PROBE_REPORT"), std::ios::app) << line << "\n";
}
}  // namespace

int main() {
  auto exe = quillet::platform::ownExecutablePath();
  auto folder = quillet::updater::InstallFolder::ofProgram(exe ? *exe : "");
  if (!folder) {
    report("error " + folder.error().message);
    return 1;
  }
  std::string version;
  std::getline(std::ifstream(folder->path() + "/share/quillet/version"), version);
  report("started " + version);

  std::atomic<bool> quit{false};
  quillet::NullEventSink events;
  quillet::updater::SelfUpdaterOptions options;
  options.version = version;
  options.baseUrl = quillet::platform::getEnv("QUILLET_PROBE_SITE");
  options.caFile = quillet::platform::getEnv("QUILLET_PROBE_CA");
  options.platform = "linux-test";
  options.quit = [&quit] { quit = true; };
  quillet::updater::SelfUpdater updater(events, options);
  if (auto recovered = updater.recoverAtStart(); !recovered) report("recovery " + recovered.error().message);
  auto info = updater.CheckForUpdate();
  if (!info) {
    report("error " + info.error().message);
    return 1;
  }
  if (!info->available) {
    report("up to date");
    return 0;
  }
  if (auto done = updater.DownloadAndApplyUpdate(info->url, info->sha256); !done) {
    report("error " + done.error().message);
    return 1;
  }
  while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  report("quitting " + version);
  return 0;
}
