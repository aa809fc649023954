/*
 * Checks the manifest for a newer release and installs one. apply() is the common path: it locks
 * the folder, verifies the release if there is a key, downloads, compares the digest, unpacks and
 * swaps, and for a relaunch starts a detached script and schedules the quit. An error ends the run
 * at once, and before the swap the install folder has not been touched. mu_ guards stopping_,
 * quitTask_ and heldLock_, which are shared with the quit thread or outlive the call.
 */
#include "updater/SelfUpdater.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/Encoding.h"
#include "core/Strings.h"
#include "platform/Detached.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "platform/ProcessEnvironment.h"
#include "platform/Sha256.h"
#include "platform/Signature.h"
#include "platform/TempFolder.h"
#include "platform/UniqueFd.h"
#include "updater/Version.h"

namespace quillet::updater {

namespace {

constexpr const char* kSignatureError = "update signature is missing or invalid";

}  // namespace

// Takes the old process id, the old tree and the launcher as $1 to $3. Signal 0 tests that the
// process exists without disturbing it, so the old tree is deleted only after the program running
// from it has ended. The exec comes last because it replaces the shell.
std::string relaunchScript() {
  return "#!/bin/bash\n"
         "# Wait for the old process to exit\n"
         "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done\n"
         "# Clean up the old install folder and this script\n"
         "rm -rf -- \"$2\"\n"
         "rm -f -- \"$0\"\n"
         "# Relaunch\n"
         "exec \"$3\"\n";
}

Status verifySHA256(const std::string& path, const std::string& expected) {
  auto digest = platform::sha256OfFile(path);
  if (!digest) return std::unexpected(digest.error());
  std::string got = hexLower(*digest);
  // The computed digest is lower case, so the expected one is lowered to match; the message shows
  // it as given.
  if (toLower(expected) != got) return fail("SHA-256 mismatch: expected " + expected + ", got " + got);
  return ok();
}

SelfUpdater::SelfUpdater(EventSink& events, SelfUpdaterOptions options)
    : events_(events), options_(std::move(options)), http_(platform::HttpOptions{.caFile = options_.caFile}) {
  // Filling in the defaults here lets later code call both functions without testing them; quit
  // has no default and is tested where it is used.
  if (!options_.programPath) options_.programPath = [] { return platform::ownExecutablePath(); };
  if (!options_.startDetached) options_.startDetached = [](const auto& argv) { return platform::startDetached(argv); };
}

SelfUpdater::~SelfUpdater() { shutdown(); }

void SelfUpdater::shutdown() {
  http_.abortAll();
  // Declared outside the locked block so that its destructor joins at the end of the function,
  // after mu_ is released and the waiter notified. Joining under the lock would deadlock, since
  // the quit thread needs mu_ to wake.
  std::jthread task;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    task = std::move(quitTask_);
  }
  stopCv_.notify_all();
}

void SelfUpdater::status(const StatusObserver& observer, const char* phase, int progress) {
  if (observer) observer(phase, progress);
  events_.emit("update:status", nlohmann::json{{"phase", phase}, {"progress", progress}});
}

Result<RemoteVersionInfo> SelfUpdater::fetchManifest(const platform::HttpClient& http) {
  platform::HttpRequest request;
  request.url = options_.baseUrl + std::string(kManifestPath);
  auto response = http.send(request);
  if (!response) return fail("failed to check for updates", response.error());
  if (response->status != 200) return fail("version check returned status " + std::to_string(response->status));
  auto info = parseVersionInfo(response->body);
  if (!info) return fail("failed to parse version info", info.error());
  return info;
}

Result<UpdateInfo> SelfUpdater::CheckForUpdate() {
  auto remote = fetchManifest(http_);
  if (!remote) return std::unexpected(remote.error());
  UpdateInfo info;
  info.version = remote->version;
  info.currentVersion = options_.version;
  info.size = remote->size;
  info.releaseNotes = remote->releaseNotes;
  info.url = remote->url;
  info.sha256 = remote->sha256;
  info.available = compareVersions(remote->version, options_.version) > 0;
  // With a release key, an offer must also pass verifyRelease(), which fetches the manifest again.
  // A failure there shows as no update available, not as an error.
  if (info.available && !options_.publicKey.empty()) info.available = verifyRelease(http_, info.url, info.sha256).has_value();
  return info;
}

// A build with a release key installs only what the update site signed: a newer version whose
// address and digest are the ones the signed manifest names.
Status SelfUpdater::verifyRelease(const platform::HttpClient& http, const std::string& url,
                                  const std::string& expectedSha256) {
  // Fetched anew, so the address and digest passed in are compared with what the site names now.
  auto remote = fetchManifest(http);
  if (!remote) return std::unexpected(remote.error());
  auto key = platform::base64Decode(options_.publicKey);
  auto signature = platform::base64Decode(remote->signature);
  std::string message = signedUpdateMessage(options_.platform, remote->version, toLower(remote->sha256));
  // The first two tests guard the dereferences after them, so their order matters. The version
  // test refuses a correctly signed manifest that is older than or equal to the running version.
  // All failures share one message.
  if (!key || !signature || !platform::verifyEd25519(*key, message, *signature) ||
      compareVersions(remote->version, options_.version) <= 0 || remote->url != url ||
      toLower(remote->sha256) != toLower(expectedSha256)) {
    return fail(kSignatureError);
  }
  return ok();
}

Result<InstallFolder> SelfUpdater::currentAppBundlePath() const {
  auto program = options_.programPath();
  if (!program) return fail("cannot determine executable path", program.error());
  // Links are resolved first, because the marker is looked for above the real file, not above a
  // link to it.
  auto resolved = platform::canonicalPath(*program);
  if (!resolved) return fail("cannot resolve executable path", resolved.error());
  return InstallFolder::ofProgram(*resolved);
}

Result<InstallFolder> SelfUpdater::updatableInstallFolder() const {
  auto folder = currentAppBundlePath();
  if (!folder) return folder;
  if (auto writable = folder->checkWritable(); !writable) return std::unexpected(writable.error());
  return folder;
}

Status SelfUpdater::recoverAtStart() {
  auto running = currentAppBundlePath();
  // A program outside an install folder, such as one in a build tree, has nothing to recover.
  if (!running) return ok();
  // After an interrupted swap the program may be running from <stage>/old; without this step the
  // lock and staging names would be built from "old".
  InstallFolder folder = intendedInstallFolder(*running);
  auto lock = platform::FileLock::tryLock(folder.lockPath());
  // Another process is updating this folder: what lies beside it is its work, not a leftover.
  if (!lock || !*lock) return ok();
  return recoverInstallFolder(folder);
}

Status SelfUpdater::DownloadAndApplyUpdate(const std::string& url, const std::string& expectedSha256,
                                           const StatusObserver& observer) {
  return apply(http_, url, expectedSha256, true, observer);
}

Status SelfUpdater::installOnly(const std::string& url, const std::string& expectedSha256) {
  // A client of its own, separate from http_, which is the one shutdown() aborts.
  platform::HttpClient http(platform::HttpOptions{.caFile = options_.caFile});
  return apply(http, url, expectedSha256, false, {});
}

Status SelfUpdater::apply(const platform::HttpClient& http, const std::string& url,
                          const std::string& expectedSha256, bool relaunch, const StatusObserver& observer) {
  // Before anything is downloaded: where the app lives, and whether this user may replace it.
  auto folder = updatableInstallFolder();
  if (!folder) return std::unexpected(folder.error());
  auto lock = platform::FileLock::tryLock(folder->lockPath());
  // Two different outcomes: no value means that locking itself failed, while an empty lock means
  // that someone else holds it.
  if (!lock) return std::unexpected(lock.error());
  if (!*lock) return fail("another update is already in progress");

  status(observer, "downloading", 0);
  if (!options_.publicKey.empty()) {
    if (auto verified = verifyRelease(http, url, expectedSha256); !verified) return verified;
  }
  auto work = platform::TempFolder::create("quillet-update-");
  if (!work) return fail("failed to create temp dir", work.error());
  std::string archive = work->path() + "/update.zip";
  auto downloaded = downloadWithProgress(http, url, archive, [&](int percent) { status(observer, "downloading", percent); });
  if (!downloaded) return fail("download failed", downloaded.error());

  status(observer, "verifying", 0);
  // The digest is taken from the file on disk, before any entry of it is unpacked.
  if (auto verified = verifySHA256(archive, expectedSha256); !verified) return verified;

  status(observer, "extracting", 0);
  auto staged = StagedTree::unpack(*folder, archive, options_.swap);
  if (!staged) return std::unexpected(staged.error());

  status(observer, "installing", 50);
  auto oldTree = staged->swapInto(*folder, options_.swap);
  if (!oldTree) return std::unexpected(oldTree.error());
  {
    // Held until this process ends: the old tree beside the folder is not a leftover yet.
    std::lock_guard guard(mu_);
    // Left in the local variable, the lock would be released when this function returns.
    heldLock_ = std::move(*lock);
  }
  if (!relaunch) return ok();

  status(observer, "restarting", 100);
  // The new tree is already in place here, so an error means that the restart was not arranged,
  // not that the install was undone.
  if (auto spawned = spawnRelaunchTrampoline(*folder, *oldTree); !spawned) {
    return fail("failed to set up relaunch", spawned.error());
  }
  quitSoon();
  return ok();
}

Status SelfUpdater::downloadWithProgress(const platform::HttpClient& http, const std::string& url, const std::string& destination,
                                         const std::function<void(int)>& progress) {
  platform::UniqueFd file;
  int64_t length = -1;
  int64_t written = 0;
  int lastPercent = -1;
  platform::HttpBodyReceiver receiver;
  receiver.begin = [&](long code, int64_t declared) -> Status {
    // The status is checked before the file is opened, so the body of an error page is not saved
    // as the archive.
    if (code != 200) return fail("download returned status " + std::to_string(code));
    if (declared > options_.maxArchiveBytes) return fail("archive too large");
    file.reset(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) return fail("open " + destination + ": " + platform::errnoText(errno));
    length = declared;
    return ok();
  };
  receiver.piece = [&](std::string_view piece) -> Status {
    written += static_cast<int64_t>(piece.size());
    // Counts the bytes that really arrive, since the declared length may be absent or wrong, and
    // does so before writing, so the file stays within the limit.
    if (written > options_.maxArchiveBytes) return fail("archive too large");
    if (auto wrote = platform::writeAll(file.get(), piece, destination); !wrote) return wrote;
    if (length > 0) {
      // With 2000 bytes declared and 500 written this gives 25. The cap covers a body longer than
      // declared, and repeats of the same percentage are not reported. Starting from -1 lets 0
      // through; without a positive length there is no progress at all.
      int percent = static_cast<int>(std::min<int64_t>(100, written * 100 / length));
      if (percent != lastPercent) {
        lastPercent = percent;
        progress(percent);
      }
    }
    return ok();
  };
  platform::HttpRequest request;
  request.url = url;
  return http.receive(request, receiver);
}

Status SelfUpdater::spawnRelaunchTrampoline(const InstallFolder& folder, const std::string& oldTree) {
  auto script = platform::writeTempFile("quillet-relaunch-", ".sh", relaunchScript(), 0755);
  if (!script) return std::unexpected(script.error());
  // Bash gives the script its own path as $0, which it uses to delete itself; the remaining
  // arguments become $1 to $3 in this order.
  return options_.startDetached(
      {"/bin/bash", *script, std::to_string(::getpid()), oldTree, folder.launcher()});
}

void SelfUpdater::quitSoon() {
  std::lock_guard lock(mu_);
  // Assigning over a running jthread would join it while mu_ is held, and that thread needs mu_,
  // so a second request is dropped.
  if (stopping_ || quitTask_.joinable()) return;
  quitTask_ = std::jthread([this](std::stop_token) {
    {
      std::unique_lock wait(mu_);
      // True means shutdown() came first and the quit is called off; running out of time is the
      // normal way on. The wait ends through stopping_, not through the stop token.
      if (stopCv_.wait_for(wait, options_.quitDelay, [this] { return stopping_; })) return;
    }
    // Called with mu_ released, so other threads can still take the lock while it runs.
    if (options_.quit) options_.quit();
  });
}

}  // namespace quillet::updater
