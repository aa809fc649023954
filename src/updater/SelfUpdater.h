// The self-updater: reads the update site's version manifest, and on request downloads the new
// app as a zip archive, checks its digest (and, in a build with a release key, its signature),
// unpacks it beside the install folder, swaps it in and relaunches through a small script that
// waits for this process to end. Progress reaches the page as "update:status" events.
//
// One update at a time, also across processes: an update holds the install folder's lock file
// from its start until this process ends (after a successful swap the old tree must stay until
// the relaunch script removes it).
//
// Ends: shutdown() aborts a transfer in flight (the update fails with its transport error and
// leaves the install folder as it was) and joins the delayed-quit task.
//
// Thread rule: any thread; several calls at once are safe (a second update is refused).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/EventSink.h"
#include "core/Result.h"
#include "platform/FileLock.h"
#include "platform/HttpClient.h"
#include "updater/InstallFolder.h"
#include "updater/InstallSwap.h"
#include "updater/UpdateRecords.h"

namespace quillet::updater {

// The manifest's place under the update site's base address.
inline constexpr std::string_view kManifestPath = "/releases/version.json";
// Downloads beyond this are refused (the app is tens of MB).
inline constexpr int64_t kMaxArchiveBytes = 1LL << 30;

struct SelfUpdaterOptions {
  std::string version;       // the running version
  std::string baseUrl;       // update site, for this platform and architecture
  std::string platform;      // named in signed releases, e.g. "linux-x86_64"
  std::string publicKey;     // Base64 Ed25519 release key; "" = releases are not signed
  std::string caFile;        // trusted certificates; "" = the system's
  // The running program's path; default: the kernel's record of it.
  std::function<Result<std::string>()> programPath;
  // Asks the shell to quit; called about quitDelay after a successful update.
  std::function<void()> quit;
  std::chrono::milliseconds quitDelay{500};
  // Starts the relaunch script detached; default: platform::startDetached.
  std::function<Status(const std::vector<std::string>& argv)> startDetached;
  SwapOptions swap;
  int64_t maxArchiveBytes = kMaxArchiveBytes;
};

class SelfUpdater {
 public:
  SelfUpdater(EventSink& events, SelfUpdaterOptions options);
  ~SelfUpdater();
  SelfUpdater(const SelfUpdater&) = delete;
  SelfUpdater& operator=(const SelfUpdater&) = delete;

  // Errors: "failed to check for updates: <cause>", "version check returned status <n>",
  // "failed to parse version info: <cause>". In a build with a release key a release whose
  // signature does not verify is never reported as available.
  Result<UpdateInfo> CheckForUpdate();

  // Installs the archive at `url` whose SHA-256 is `expectedSha256`, then relaunches: this
  // process is asked to quit shortly after success. Errors as the steps say; see the source.
  // `observer` (optional) sees each status as the page does.
  using StatusObserver = std::function<void(const std::string& phase, int progress)>;
  Status DownloadAndApplyUpdate(const std::string& url, const std::string& expectedSha256,
                                const StatusObserver& observer = {});

  // The same without relaunch or quit, for an update chosen for when the app quits: it runs
  // after shutdown() and so has transfers of its own.
  Status installOnly(const std::string& url, const std::string& expectedSha256);

  // The install folder this process runs from, ready to be replaced by this user.
  Result<InstallFolder> updatableInstallFolder() const;

  // Start-up: restores an install folder an interrupted update left missing and removes what
  // interrupted updates left beside it. Nothing to do (or not an install folder) is success.
  Status recoverAtStart();

  void shutdown();

 private:
  Status apply(const platform::HttpClient& http, const std::string& url, const std::string& expectedSha256,
               bool relaunch, const StatusObserver& observer);
  Result<InstallFolder> currentAppBundlePath() const;
  Result<RemoteVersionInfo> fetchManifest(const platform::HttpClient& http);
  Status verifyRelease(const platform::HttpClient& http, const std::string& url, const std::string& expectedSha256);
  Status downloadWithProgress(const platform::HttpClient& http, const std::string& url, const std::string& destination,
                              const std::function<void(int)>& progress);
  Status spawnRelaunchTrampoline(const InstallFolder& folder, const std::string& oldTree);
  void status(const StatusObserver& observer, const char* phase, int progress);
  void quitSoon();

  EventSink& events_;
  SelfUpdaterOptions options_;
  platform::HttpClient http_;
  std::mutex mu_;  // guards heldLock_, quitTask_, stopping_
  std::optional<platform::FileLock> heldLock_;  // after a swap, until the process ends
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::jthread quitTask_;
};

// Verifies the file's SHA-256 against `expected` (hex, any letter case).
// Error: "SHA-256 mismatch: expected <expected>, got <computed>", or the read error.
Status verifySHA256(const std::string& path, const std::string& expected);

// The relaunch script: waits for process $1 to end, removes folder $2, starts program $3.
// The paths travel as arguments, so no path is ever read as shell text.
std::string relaunchScript();

}  // namespace quillet::updater
