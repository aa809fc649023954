// The self-updater against a stand-in HTTPS update site: versions, the manifest, the download
// with its progress, digest and signature checks, safe unpacking, the swap of the install folder
// (also when killed at any step), start-up recovery and one update at a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "../support/Eventually.h"
#include "../support/FileText.h"
#include "../support/HomeSnapshot.h"
#include "../support/NodeService.h"
#include "../support/RecordingEventSink.h"
#include "../support/TempHome.h"
#include "../support/UpdateFixtures.h"
#include "platform/FileLock.h"
#include "platform/FolderSwap.h"
#include "platform/Zip.h"
#include "updater/InstallSwap.h"
#include "updater/SelfUpdater.h"
#include "updater/UpdateFramework.h"
#include "updater/Version.h"

namespace quillet::updater {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

// ---- versions ---------------------------------------------------------------------------

TEST(UpdaterVersions, CompareAndParseFollowTheDottedNumberRules) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // A leading "v" and anything after a dash are dropped, absent or non-numeric parts count as 0,
  // and parts beyond the third are ignored. Parts compare as numbers, so 0.3.10 is above 0.3.9
  // although it sorts below it as text.
  const Case cases[] = {
      {"v1.2.10", "1.2.9", 1}, {"1.2", "1.2.0", 0},     {"1.3.0-beta", "1.3.0", 0}, {"1.2.3.4", "1.2.0", 0},
      {"abc", "0.0.0", 0},     {"0.3.10", "0.3.9", 1},  {"1.0.0", "1.0.1", -1},     {"2", "1.99.99", 1},
      {"v0.4.0", "0.3.10", 1}, {"1.2.x", "1.2.0", 0},   {"", "0.0.0", 0},
  };
  for (const auto& c : cases) {
    long long got = compareVersions(c.a, c.b);
    // Only the sign of the result is promised, so any positive value becomes 1 and any negative
    // one -1 before comparing.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
  // The fourth number is dropped and not carried into the third place.
  EXPECT_EQ(parseVersion("1.2.3.4"), (std::array<long long, 3>{1, 2, 0}));
  EXPECT_EQ(parseVersion("v10.20.30-rc1"), (std::array<long long, 3>{10, 20, 30}));
  EXPECT_EQ(parseVersion("abc"), (std::array<long long, 3>{0, 0, 0}));
}

// ---- unpacking ----------------------------------------------------------------------------

TEST(UpdaterZip, EntriesLandUnderTheDestinationWithNormalisedModes) {
  testing::TempDir dir;
  std::string archive = dir.str() + "/a.zip";
  // The stored modes are deliberately unsuitable: setuid, no permissions at all, private to the
  // owner, or writable by everyone. Extraction reduces them to 0755 for folders and executables
  // and 0644 for other files.
  testing::writeZip(archive, {
                                 {"top/", "", 0700},
                                 {"top/setuid-tool", "x", 04755},
                                 {"top/unreadable", "secret", 0},
                                 {"top/private-exec", "y", 0700},
                                 {"top/plain", "z", 0666},
                                 {"/x/y", "absolute", 0644},
                                 {"deep/er/file", "d", 0644},
                             });
  std::string dest = dir.str() + "/out";
  fs::create_directories(dest);
  ::umask(077);
  // The tight umask around this call would turn 0755 into 0700 if the modes were left to file
  // creation, so the checks prove that they are set explicitly. The usual value returns before any
  // check can end the test.
  auto done = platform::extractZip(archive, dest);
  ::umask(022);
  ASSERT_TRUE(done) << done.error().message;
  // The permissions include the setuid bit, so 0755 for setuid-tool also shows that 04000 is gone.
  auto mode = [&](const std::string& rel) { return static_cast<unsigned>(fs::status(dest + "/" + rel).permissions()); };
  EXPECT_EQ(mode("top"), 0755u);
  EXPECT_EQ(mode("top/setuid-tool"), 0755u);
  EXPECT_EQ(mode("top/unreadable"), 0644u);
  EXPECT_EQ(mode("top/private-exec"), 0755u);
  EXPECT_EQ(mode("top/plain"), 0644u);
  // The archive has no entries for "deep" and "deep/er". Folders made on the way to a file get the
  // same mode as listed ones.
  EXPECT_EQ(mode("deep"), 0755u);
  EXPECT_EQ(mode("deep/er"), 0755u);
  // The leading slash of "/x/y" is dropped, so the file lands under the destination and not at the
  // root of the file system.
  EXPECT_EQ(testing::readText(dest + "/x/y"), "absolute");
  EXPECT_EQ(testing::readText(dest + "/top/unreadable"), "secret");
}

TEST(UpdaterZip, HostileArchivesAreRefusedBeforeTheirEntryIsWritten) {
  struct Case {
    std::vector<ZipEntry> entries;
    std::string error;
  };
  // The size limit covers the archive as a whole: 3000 bytes fit in 4096, but the second entry
  // brings the total to 6000. A path that is refused is named in the message exactly as stored.
  const std::vector<Case> cases = {
      {{{"ok", "1"}, {"../evil", "x"}}, "illegal zip path: ../evil"},
      {{{"a/../../evil", "x"}}, "illegal zip path: a/../../evil"},
      {{{"./", ""}}, "illegal zip path: ./"},
      {{{"big", std::string(5000, 'b')}}, "archive too large: more than 4096 bytes unpacked"},
      {{{"one", std::string(3000, 'b')}, {"two", std::string(3000, 'c')}},
       "archive too large: more than 4096 bytes unpacked"},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    std::string archive = dir.str() + "/a.zip";
    testing::writeZip(archive, c.entries);
    // Two levels deep, so that an escaping path would land inside the temporary folder where it
    // can be seen: both "../evil" and "a/../../evil" would end up as inner/evil.
    std::string dest = dir.str() + "/inner/out";
    fs::create_directories(dest);
    auto done = platform::extractZip(archive, dest, {.maxTotalBytes = 4096});
    ASSERT_FALSE(done) << c.error;
    EXPECT_EQ(done.error().message, c.error);
    EXPECT_FALSE(fs::exists(dir.str() + "/evil"));
    EXPECT_FALSE(fs::exists(dir.str() + "/inner/evil"));
  }
  testing::TempDir dir;
  std::ofstream(dir.str() + "/not.zip") << "not a zip";
  auto done = platform::extractZip(dir.str() + "/not.zip", dir.str());
  ASSERT_FALSE(done);
  // Only the start is compared because the reason after it comes from the zip library.
  EXPECT_TRUE(done.error().message.starts_with("open " + dir.str() + "/not.zip: ")) << done.error().message;
}

// ---- against the update site -------------------------------------------------------------

// A temporary root holding the install folder (its path with quotes, a dollar and spaces, beside
// decoys that must survive), the system temporary folder and the update site.
class UpdaterSite : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared, and each uses earlier ones. The
  // comma expressions create a folder just before it is needed: the temporary folder before TMPDIR
  // names it, the served folder before the site starts.
  UpdaterSite()
      : tmp_(root_.str() + "/tmp"),
        tmpdir_("TMPDIR", (fs::create_directories(tmp_), tmp_.c_str())),
        apps_(root_.str() + "/apps \"q\" $HOME 'x'"),
        install_(apps_ + "/quillet"),
        site_(testing::startNodeService("fake_update_site.mjs", (fs::create_directories(root_.str() + "/site/site"),
                                                                  root_.str() + "/site"))) {
    // The decoys have names close to the install folder's, so an update or clean-up that matches
    // too broadly would change them.
    testing::writeAppTree(install_, "1.0.0");
    testing::writeAppTree(apps_ + "/quillet.old", "decoy");
    testing::writeAppTree(apps_ + "/quillet-other", "decoy");
  }

  // The served files lie one level below the service's own folder, which keeps routes.json out of
  // the served tree. The argument starts with a slash.
  std::string siteFile(const std::string& rel) { return root_.str() + "/site/site" + rel; }

  // Replaces the whole table, so answers set by an earlier call do not linger. A path without an
  // entry is answered from the served files.
  void routes(const nlohmann::json& table) { std::ofstream(root_.str() + "/site/routes.json") << table.dump(); }

  // Publishes an archive of an install folder of `version` (or of `entries`); returns its digest.
  std::string publish(const std::string& name, const std::vector<ZipEntry>& entries) {
    testing::writeZip(siteFile("/" + name), entries);
    // The digest is taken from the finished file, so it matches the bytes that are downloaded.
    return testing::fileSha256Hex(siteFile("/" + name));
  }
  std::string publishVersion(const std::string& version) {
    // The top folder in the archive is named like the install folder and holds a complete program
    // tree.
    return publish("quillet-" + version + ".zip", testing::appTreeEntries("quillet", version));
  }
  std::string archiveUrl(const std::string& version) { return site_.baseUrl + "/quillet-" + version + ".zip"; }

  void manifest(const nlohmann::json& record) {
    fs::create_directories(siteFile("/releases"));
    std::ofstream(siteFile("/releases/version.json")) << record.dump();
  }
  nlohmann::json manifestFor(const std::string& version, const std::string& sha) {
    // The size is a fixed figure and not that of the archive. The manifest test compares it, and
    // updates from these manifests install all the same.
    return {{"version", version}, {"url", archiveUrl(version)}, {"sha256", sha}, {"size", 1234},
            {"releaseNotes", "Faster.\nCalmer."}};
  }

  // Everything that would end or replace the running process is swapped for a recorder, so an
  // update runs to its last step inside the test. The callbacks capture the fixture, which must
  // outlive any updater built from these options.
  SelfUpdaterOptions options() {
    SelfUpdaterOptions o;
    o.version = "1.0.0";
    o.baseUrl = site_.baseUrl;
    o.caFile = site_.caFile;
    o.platform = "linux-test";
    // The install folder is derived from the running program's path, here two levels up from
    // bin/quillet.
    o.programPath = [this]() -> Result<std::string> { return install_ + "/bin/quillet"; };
    o.quit = [this] { quitCalls_++; };
    o.quitDelay = std::chrono::milliseconds(10);
    // The relaunch command is recorded and not run, so the script file and the old tree stay on
    // disk for inspection.
    o.startDetached = [this](const std::vector<std::string>& argv) {
      relaunchArgv_ = argv;
      return ok();
    };
    return o;
  }

  // Nothing of a failed update is left: the install folder as it was, no working folder.
  void expectUntouched(const testing::Snapshot& before, const std::string& what) {
    EXPECT_EQ(testing::snapshotTree(install_), before) << what;
    for (const auto& entry : fs::directory_iterator(tmp_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("quillet-")) << what << ": " << entry.path();
    }
    for (const auto& entry : fs::directory_iterator(apps_)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".quillet.update-")) << what << ": " << entry.path();
    }
    EXPECT_TRUE(relaunchArgv_.empty()) << what;
  }

  // Declared first because the other paths are built from it. Members are destroyed in reverse, so
  // the folder outlives the service that uses it.
  testing::TempDir root_;
  std::string tmp_;
  testing::ScopedEnv tmpdir_;
  std::string apps_;
  std::string install_;
  testing::NodeService site_;
  testing::RecordingEventSink events_;
  // Atomic so that a test can poll it while the delayed quit is still pending.
  std::atomic<int> quitCalls_{0};
  std::vector<std::string> relaunchArgv_;
};

// Covers a newer, an equal and an older release, then answers that cannot be used. An equal or
// older release is a successful check with available set to false, not an error.
TEST_F(UpdaterSite, CheckForUpdateReadsTheManifest) {
  SelfUpdater updater(events_, options());
  struct Case {
    nlohmann::json route;  // null: the manifest file below
    std::string version;
    bool available;
    std::string error;
  };
  // "v1.0.0" equals the running 1.0.0, and the version is still reported as written. The cut JSON
  // is 12 bytes long, so the parser reports byte 13, where the text ends too early.
  const std::vector<Case> cases = {
      {nullptr, "1.1.0", true, ""},
      {nullptr, "v1.0.0", false, ""},
      {nullptr, "0.9.9", false, ""},
      {{{"status", 404}, {"body", "gone"}}, "", false, "version check returned status 404"},
      {{{"status", 200}, {"body", "{\"version\": "}}, "", false, "failed to parse version info: invalid JSON at byte 13"},
      {{{"status", 200}, {"body", "{\"size\": \"big\"}"}}, "", false,
       "failed to parse version info: \"size\" is not an integer"},
  };
  for (const auto& c : cases) {
    if (c.route.is_null()) {
      // An empty table removes any override for the manifest's address, so the file written next
      // is what the site returns.
      routes(nlohmann::json::object());
      manifest(manifestFor(c.version, "ab"));
    } else {
      routes({{"/releases/version.json", c.route}});
    }
    auto info = updater.CheckForUpdate();
    if (!c.error.empty()) {
      ASSERT_FALSE(info) << c.error;
      EXPECT_EQ(info.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_EQ(info->available, c.available) << c.version;
    EXPECT_EQ(info->version, c.version);
    EXPECT_EQ(info->currentVersion, "1.0.0");
    EXPECT_EQ(info->size, 1234);
    EXPECT_EQ(info->releaseNotes, "Faster.\nCalmer.");
    EXPECT_EQ(info->url, archiveUrl(c.version));
    // The record is also converted to JSON, since that form with its key names is what the page
    // receives.
    nlohmann::json page = *info;
    EXPECT_EQ(page["currentVersion"], "1.0.0");
    EXPECT_EQ(page["available"], c.available);
  }
  SelfUpdaterOptions plain = options();
  // The address is refused for its scheme before any connection. The .invalid domain does not
  // resolve, so a lookup would have given a different message.
  plain.baseUrl = "http://updates.example.invalid";
  SelfUpdater insecure(events_, plain);
  auto refused = insecure.CheckForUpdate();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "failed to check for updates: insecure address refused");
}

// Reduces the recorded events to the update's phase and progress pairs in order of arrival. Events
// with other names are left out.
std::vector<std::pair<std::string, int>> statuses(const testing::RecordingEventSink& events) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& e : events.events()) {
    if (e.name == "update:status") out.emplace_back((*e.arg)["phase"].get<std::string>(), (*e.arg)["progress"].get<int>());
  }
  return out;
}

TEST_F(UpdaterSite, AnUpdateSwapsTheFolderReportsEachPhaseAndRelaunches) {
  // Large enough to arrive in several pieces, so the progress has steps between 0 and 100.
  auto entries = testing::appTreeEntries("quillet", "1.1.0");
  std::string blob;
  // A fixed seed gives the same archive on every run.
  std::mt19937 noise(7);  // does not compress, so the archive stays large
  for (int i = 0; i < 400000; ++i) blob += static_cast<char>(noise() & 0xff);
  entries.push_back({"quillet/share/blob", blob, 0644});
  std::string sha = publish("quillet-1.1.0.zip", entries);
  // Taken before the update, because afterwards the old tree has to be found again, unchanged, in
  // the working folder.
  auto oldTree = testing::snapshotTree(install_);
  auto decoy = testing::snapshotTree(apps_ + "/quillet.old");

  SelfUpdater updater(events_, options());
  std::string upper = sha;
  // The expected digest is accepted in either letter case. The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto done = updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), upper);
  ASSERT_TRUE(done) << done.error().message;

  auto seen = statuses(events_);
  // One starting report, at least two more from the download and the four later phases make seven.
  ASSERT_GE(seen.size(), 7u);
  EXPECT_EQ(seen.front(), (std::pair<std::string, int>{"downloading", 0}));
  size_t i = 1;
  int last = 0;
  for (; i < seen.size() && seen[i].first == "downloading"; ++i) {
    // Progress has to rise with each report, so a repeated percentage fails as well as one that
    // falls.
    EXPECT_GT(seen[i].second, last);
    last = seen[i].second;
  }
  EXPECT_EQ(last, 100);
  // The index now stands at the first later phase. A value of 3 means at least two reports after
  // the start, so the download did not jump from 0 to 100.
  EXPECT_GE(i, 3u) << "progress between 0 and 100";
  std::vector<std::pair<std::string, int>> tail(seen.begin() + static_cast<long>(i), seen.end());
  EXPECT_EQ(tail, (std::vector<std::pair<std::string, int>>{
                      {"verifying", 0}, {"extracting", 0}, {"installing", 50}, {"restarting", 100}}));

  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.1.0\n");
  EXPECT_EQ(testing::readText(install_ + "/share/blob"), blob);
  EXPECT_EQ(testing::snapshotTree(apps_ + "/quillet.old"), decoy);
  // The five parts are the shell, the script, the process id of the running program, the working
  // folder to remove and the program to start.
  ASSERT_EQ(relaunchArgv_.size(), 5u);
  EXPECT_EQ(relaunchArgv_[0], "/bin/bash");
  EXPECT_EQ(testing::readText(relaunchArgv_[1]), relaunchScript());
  EXPECT_EQ(static_cast<unsigned>(fs::status(relaunchArgv_[1]).permissions()), 0755u);
  EXPECT_TRUE(relaunchArgv_[1].starts_with(tmp_ + "/quillet-relaunch-")) << relaunchArgv_[1];
  EXPECT_EQ(relaunchArgv_[2], std::to_string(::getpid()));
  // The old tree waits beside the folder for the script, which removes exactly this path.
  EXPECT_TRUE(relaunchArgv_[3].starts_with(apps_ + "/.quillet.update-")) << relaunchArgv_[3];
  // The two trees were exchanged in one step, so the old one now lies where the new one had been
  // unpacked, under new/quillet.
  EXPECT_EQ(testing::snapshotTree(relaunchArgv_[3] + "/new/quillet"), oldTree);
  EXPECT_EQ(relaunchArgv_[4], install_ + "/bin/quillet");
  // The quit comes after a delay and may follow the return of the update call, so it is waited
  // for.
  EXPECT_TRUE(testing::eventually([&] { return quitCalls_.load() == 1; }));
  // The download's working folder must be gone. The relaunch script in the same folder stays,
  // since the script was not run.
  for (const auto& entry : fs::directory_iterator(tmp_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("quillet-update-")) << entry.path();
  }
  // The lock stays with this process until it ends: a second update now is refused.
  auto again = updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "another update is already in progress");
}

TEST_F(UpdaterSite, ADownloadWithoutALengthReportsOnlyTheStart) {
  std::string sha = publishVersion("1.1.0");
  // A chunked answer carries no total length, so no percentage can be worked out and "downloading"
  // appears once, at 0.
  routes({{"/quillet-1.1.0.zip", {{"chunked", true}}}});
  SelfUpdater updater(events_, options());
  auto done = updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(statuses(events_), (std::vector<std::pair<std::string, int>>{{"downloading", 0},
                                                                          {"verifying", 0},
                                                                          {"extracting", 0},
                                                                          {"installing", 50},
                                                                          {"restarting", 100}}));
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.1.0\n");
}

// Goes through failures at each stage up to finding the program folder: the address, the transfer,
// the digest and the unpacking. The same updater is used throughout, so a failed attempt must also
// release the lock for the next one.
TEST_F(UpdaterSite, AFailedUpdateLeavesTheInstallFolderByteIdenticalAndNothingBehind) {
  std::string sha = publishVersion("1.1.0");
  // These archives are offered with their correct digests, so they get past that check and fail
  // later, for the reason each case names.
  std::string evilSha = publish("evil.zip", {{"quillet/", ""}, {"quillet/.quillet-bundle", ""}, {"../evil", "x"}});
  // Holds a program but no .quillet-bundle marker, and that marker is what identifies an install
  // folder.
  std::string bareSha = publish("bare.zip", {{"quillet/", ""}, {"quillet/bin/quillet", "x", 0755}});
  std::string bigSha = publish("big.zip", {{"quillet/.quillet-bundle", ""}, {"quillet/big", std::string(9000, 'z')}});
  std::string zeros(64, '0');
  struct Case {
    std::string url;
    std::string sha;
    nlohmann::json routes;
    std::string error;
  };
  // The address must be HTTPS both at the start and after a redirect. For the redirect only the
  // beginning of the message is fixed, because the rest depends on the transfer library.
  const std::vector<Case> cases = {
      {archiveUrl("1.1.0"), zeros, {}, "SHA-256 mismatch: expected " + zeros + ", got " + sha},
      {"http://updates.example.invalid/quillet.zip", sha, {}, "download failed: insecure address refused"},
      {"file://" + siteFile("/quillet-1.1.0.zip"), sha, {}, "download failed: insecure address refused"},
      {site_.baseUrl + "/moved.zip", sha,
       {{"/moved.zip", {{"status", 302}, {"location", "http://127.0.0.1:1/quillet.zip"}}}}, "download failed: "},
      {site_.baseUrl + "/missing.zip", sha, {}, "download failed: download returned status 404"},
      {site_.baseUrl + "/evil.zip", evilSha, {}, "extraction failed: illegal zip path: ../evil"},
      {site_.baseUrl + "/bare.zip", bareSha, {}, "no install folder found in extracted archive"},
      {site_.baseUrl + "/big.zip", bigSha, {}, "extraction failed: archive too large: more than 8192 bytes unpacked"},
  };
  auto before = testing::snapshotTree(install_);
  SelfUpdaterOptions o = options();
  // Lowered so that the 9000 bytes in big.zip exceed it without a large archive.
  o.swap.limits.maxTotalBytes = 8192;
  SelfUpdater updater(events_, o);
  for (const auto& c : cases) {
    // Cases without routes leave the field null, and the table is then written as an empty object.
    routes(c.routes.is_null() ? nlohmann::json::object() : c.routes);
    auto done = updater.DownloadAndApplyUpdate(c.url, c.sha);
    ASSERT_FALSE(done) << c.url;
    EXPECT_TRUE(done.error().message.starts_with(c.error)) << done.error().message;
    // Checked after every case, so leftovers are reported against the address that caused them.
    expectUntouched(before, c.url);
    EXPECT_FALSE(fs::exists(apps_ + "/evil"));
  }
  EXPECT_EQ(quitCalls_.load(), 0);
}

// With a public key in the options, an update needs a manifest whose signature fits that key, a
// version above the running one, and an address equal to the manifest's. The cases break one of
// these at a time, and the correct release at the end shows that the set-up itself works.
TEST_F(UpdaterSite, ABuildWithAReleaseKeyInstallsOnlySignedNewerReleases) {
  testing::ReleaseKey key;
  testing::ReleaseKey stranger;
  std::string sha = publishVersion("1.1.0");
  std::string oldSha = publishVersion("0.9.0");
  auto signedFor = [&](const std::string& version, const std::string& digest, const testing::ReleaseKey& by) {
    auto record = manifestFor(version, digest);
    // The signature covers the platform, the version and the digest together. The platform text
    // has to match the one in options(), or even the right key would be refused.
    record["signature"] = by.signBase64(signedUpdateMessage("linux-test", version, digest));
    return record;
  };
  struct Case {
    std::string what;
    nlohmann::json manifest;
    std::string url;
    std::string sha;
    bool manifestValid = false;  // the manifest itself is a signed, newer release
  };
  // In the third case a genuine signature for 1.1.0 sits beside the version 1.2.0, so the signed
  // message no longer matches. The older release is correctly signed and fails only because 0.9.0
  // is below 1.0.0.
  const std::vector<Case> cases = {
      {"unsigned", manifestFor("1.1.0", sha), archiveUrl("1.1.0"), sha},
      {"signed by another key", signedFor("1.1.0", sha, stranger), archiveUrl("1.1.0"), sha},
      {"signature of another version", [&] {
         auto m = signedFor("1.1.0", sha, key);
         m["version"] = "1.2.0";
         return m;
       }(), archiveUrl("1.1.0"), sha},
      {"signature not Base64", [&] {
         auto m = manifestFor("1.1.0", sha);
         m["signature"] = "%%%";
         return m;
       }(), archiveUrl("1.1.0"), sha},
      {"older signed version", signedFor("0.9.0", oldSha, key), archiveUrl("0.9.0"), oldSha},
      {"address other than the signed manifest's", signedFor("1.1.0", sha, key), site_.baseUrl + "/elsewhere.zip", sha,
       true},
  };
  // The same bytes under a second address: download and digest would both succeed, so the refusal
  // can only come from the address.
  fs::copy_file(siteFile("/quillet-1.1.0.zip"), siteFile("/elsewhere.zip"));
  auto before = testing::snapshotTree(install_);
  SelfUpdaterOptions o = options();
  o.publicKey = key.publicKeyBase64();
  SelfUpdater updater(events_, o);
  for (const auto& c : cases) {
    manifest(c.manifest);
    auto done = updater.DownloadAndApplyUpdate(c.url, c.sha);
    ASSERT_FALSE(done) << c.what;
    // One message serves all cases and does not say which condition failed.
    EXPECT_EQ(done.error().message, "update signature is missing or invalid") << c.what;
    expectUntouched(before, c.what);
    auto info = updater.CheckForUpdate();
    ASSERT_TRUE(info) << info.error().message;
    // The check applies the signature rule too, but it reads the manifest alone. The last case is
    // therefore offered as available although its download address was refused.
    EXPECT_EQ(info->available, c.manifestValid) << c.what;
  }
  // After all the refusals the same updater accepts a proper release, using the address and digest
  // that the check returned.
  manifest(signedFor("1.1.0", sha, key));
  auto info = updater.CheckForUpdate();
  ASSERT_TRUE(info && info->available);
  auto done = updater.DownloadAndApplyUpdate(info->url, info->sha256);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.1.0\n");
}

TEST_F(UpdaterSite, AFolderTheUserCannotReplaceIsRefusedBeforeAnyDownload) {
  std::string sha = publishVersion("1.1.0");
  auto before = testing::snapshotTree(install_);
  // Owned by someone else, as a folder a package manager installed is.
  if (::geteuid() == 0) {
    // Permission bits do not stop root, so under root the folder is given to another user id and
    // ownership becomes the reason for the refusal.
    ASSERT_EQ(::chown(install_.c_str(), 65534, 65534), 0);
  } else {
    // Replacing the folder means renaming it within its parent, so the parent is what loses write
    // permission.
    fs::permissions(apps_, fs::perms(0555));
  }
  SelfUpdater updater(events_, options());
  auto done = updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  // Put back before the first assertion, which could leave the test early and keep the temporary
  // folder from being removed.
  if (::geteuid() != 0) fs::permissions(apps_, fs::perms(0755));
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "install folder " + install_ +
                                      " is not writable by you; update quillet through the package manager that "
                                      "installed it");
  // Not even "downloading 0" was reported, so the refusal came before the transfer began.
  EXPECT_TRUE(statuses(events_).empty());
  expectUntouched(before, "not writable");
}

TEST_F(UpdaterSite, ARunningProgramOutsideAnInstallFolderIsNotUpdated) {
  SelfUpdaterOptions o = options();
  // An existing folder without the layout of an install folder around it.
  o.programPath = [this]() -> Result<std::string> { return tmp_; };
  SelfUpdater updater(events_, o);
  // The digest is no valid one, which does not matter because the folder is checked first.
  auto done = updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), "00");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "not running from an install folder (exe: " + tmp_ + ")");
}

// Tries three overlaps: two updaters in this process, another process holding the lock, and a new
// attempt after that process has ended.
TEST_F(UpdaterSite, OverlappingUpdatesRunOneAtATimeAcrossThreadsAndProcesses) {
  std::string sha = publishVersion("1.1.0");
  std::promise<void> reachedStage;
  std::promise<void> release;
  auto released = release.get_future().share();
  SelfUpdaterOptions o = options();
  // Holds the first update at its "stage" step, when it already owns the lock. The flag lets one
  // call through to set_value, which would throw a second time. It sits behind a shared pointer
  // because the hook has to be copyable and an atomic is not.
  o.swap.beforeStep = [&, first = std::make_shared<std::atomic<bool>>(true)](std::string_view step) {
    if (step == "stage" && first->exchange(false)) {
      reachedStage.set_value();
      released.wait();
    }
  };
  SelfUpdater updater(events_, o);
  auto first = std::async(std::launch::async, [&] { return updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha); });
  // Without this wait the second update might start first and take the lock itself.
  reachedStage.get_future().wait();
  SelfUpdater other(events_, options());
  auto second = other.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  // Comes before the assertions on purpose. A failed assertion leaves the function, and the future
  // from std::async would then wait in its destructor for an update that is still held.
  release.set_value();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "another update is already in progress");
  auto firstDone = first.get();
  EXPECT_TRUE(firstDone) << firstDone.error().message;

  // Another process holding the lock of a second install folder.
  std::string install2 = apps_ + "/quillet2";
  // A second folder is needed because this process keeps the first folder's lock after its
  // successful update. Each install folder has a lock path of its own.
  testing::writeAppTree(install2, "1.0.0");
  // The child reports through "ready" that it has tried for the lock, and it keeps running until
  // the parent closes its end of "hold".
  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(hold), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(hold[1]);  // so the parent's close is the end of the pipe
    auto lock = platform::FileLock::tryLock(InstallFolder(install2).lockPath());
    // Two things can go wrong: the attempt may fail, or it may succeed without getting the lock.
    // Only a lock actually held is reported as 'y'.
    char c = (lock && *lock) ? 'y' : 'n';
    static_cast<void>(::write(ready[1], &c, 1));
    // Nothing is ever written to this pipe, so the read returns when the parent closes it. The
    // child then leaves through _exit, which runs no destructors and so does not delete the
    // temporary folder it shares with the parent.
    static_cast<void>(::read(hold[0], &c, 1));
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported, so the next attempt meets a lock that is already held.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  SelfUpdaterOptions o2 = options();
  o2.programPath = [&]() -> Result<std::string> { return install2 + "/bin/quillet"; };
  SelfUpdater third(events_, o2);
  auto refused = third.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "another update is already in progress");
  ::close(hold[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child has been waited for, so its lock ended with it. The lock file may still exist, but
  // the file alone does not block an update.
  SelfUpdater fourth(events_, o2);
  auto after = fourth.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  EXPECT_TRUE(after) << after.error().message;
  EXPECT_EQ(testing::readText(install2 + "/share/version.txt"), "1.1.0\n");
  // hold[1] was closed earlier to let the child go.
  for (int fd : {ready[0], ready[1], hold[0]}) ::close(fd);
}

TEST_F(UpdaterSite, StartUpRecoveryClearsLeftoversAndSparesEverythingElse) {
  auto decoy = testing::snapshotTree(apps_ + "/quillet.old");
  auto before = testing::snapshotTree(install_);
  // Two kinds of leftover, an unfinished staging folder and an old tree still waiting for removal.
  // The random ending differs, so recovery has to match on the prefix.
  fs::create_directories(apps_ + "/.quillet.update-AbC123/new/quillet");
  testing::writeAppTree(apps_ + "/.quillet.update-XyZ789/old", "0.1.0");
  // Belongs to the neighbour "quillet-other". Its name also begins with ".quillet", so recovery
  // must match the whole folder name up to ".update-".
  fs::create_directories(apps_ + "/.quillet-other.update-Keep01");
  SelfUpdater updater(events_, options());
  auto recovered = updater.recoverAtStart();
  ASSERT_TRUE(recovered) << recovered.error().message;
  EXPECT_FALSE(fs::exists(apps_ + "/.quillet.update-AbC123"));
  EXPECT_FALSE(fs::exists(apps_ + "/.quillet.update-XyZ789"));
  EXPECT_TRUE(fs::exists(apps_ + "/.quillet-other.update-Keep01"));
  EXPECT_EQ(testing::snapshotTree(install_), before);
  EXPECT_EQ(testing::snapshotTree(apps_ + "/quillet.old"), decoy);

  // A leftover never blocks the next update.
  fs::create_directories(apps_ + "/.quillet.update-Stale1/new/quillet");
  // The install folder was complete all along, so recovery had nothing to restore and an ordinary
  // update can follow.
  std::string sha = publishVersion("1.1.0");
  auto done = updater.DownloadAndApplyUpdate(archiveUrl("1.1.0"), sha);
  EXPECT_TRUE(done) << done.error().message;
}

// ---- the desktop's update framework ----------------------------------------------------------

// Records what the framework shows and answers the new-version dialog as told.
class ScriptedPresenter : public UpdatePresenter {
 public:
  explicit ScriptedPresenter(UpdateChoice answer) : answer_(answer) {}
  // Keeps the callback so that a test can call it in place of a click on the menu item. Returning
  // true tells the framework that the item was added.
  bool installMenuItem(std::function<void()> onCheck) override {
    add("menu");
    onCheck_ = std::move(onCheck);
    return true;
  }
  void showUpToDate(const std::string& version) override { add("up to date " + version); }
  UpdateChoice askToInstall(const std::string& version, const std::string& current, const std::string& notes) override {
    add("ask " + version + " over " + current + ": " + notes);
    return answer_;
  }
  void showProgress(const std::string& phase, int) override {
    // Progress arrives many times per phase, and how often depends on the download. Logging a
    // phase only when it changes gives a fixed list to compare, and empty phases are skipped.
    // log() and add() each take the lock themselves, so it must not be held here.
    if (!phase.empty() && (log().empty() || log().back() != "progress " + phase)) add("progress " + phase);
  }
  void showFailure(const std::string& message) override { add("failure " + message); }

  // Returns a copy made under the lock, because the framework may add lines while a test is
  // reading.
  std::vector<std::string> log() const {
    std::lock_guard lock(mu_);
    return log_;
  }
  bool waitFor(const std::string& line) {
    // Polls, since the framework's lines may arrive after the call that caused them has returned.
    return testing::eventually([&] {
      auto l = log();
      return std::find(l.begin(), l.end(), line) != l.end();
    });
  }
  // Empty until installMenuItem has run, and calling an empty function throws.
  std::function<void()> onCheck_;

 private:
  void add(std::string line) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(line));
  }
  UpdateChoice answer_;
  // Mutable so that the const log() can lock it.
  mutable std::mutex mu_;
  std::vector<std::string> log_;
};

// The phases of a complete installation as the presenter logs them, with repeated reports merged
// and percentages left out.
const std::vector<std::string> kInstallSteps = {"progress downloading", "progress verifying", "progress extracting",
                                                "progress installing", "progress restarting"};

TEST_F(UpdaterSite, ADevBuildStartsTheFrameworkOnlyWhenTheUserChecks) {
  manifest(manifestFor("1.0.0", "ab"));
  SelfUpdater updater(events_, options());
  ScriptedPresenter presenter(UpdateChoice::Later);
  // The version "dev" marks a development build to the framework. The updater below it keeps 1.0.0
  // from its own options, and that is the version the message names.
  UpdateFramework framework(updater, {.version = "dev"});
  ASSERT_TRUE(framework.initUpdater(&presenter));
  // Initialising succeeds but shows nothing, not even the menu item.
  EXPECT_TRUE(presenter.log().empty());
  ASSERT_TRUE(framework.checkForUpdates(&presenter));
  ASSERT_TRUE(presenter.waitFor("up to date 1.0.0"));
  presenter.onCheck_();  // the menu item
  EXPECT_TRUE(testing::eventually([&] {
    auto log = presenter.log();
    // One line from the direct check and one from the menu callback. Counting is needed because
    // both lines are the same.
    return std::count(log.begin(), log.end(), "up to date 1.0.0") == 2;
  })) << "the menu item checks too";
  framework.shutdown();
  // The first user check sets up the menu item before it shows a result.
  EXPECT_EQ(presenter.log().front(), "menu");

  UpdateFramework web(updater, {.version = "1.0.0"});
  // Without a presenter there is no desktop to show anything on, so the check is refused with a
  // fixed message.
  auto refused = web.checkForUpdates(nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, UpdateFramework::kNoDesktop);
}

TEST_F(UpdaterSite, TheBackgroundCheckInstallsAtOnceWhileNoTabIsBusy) {
  std::string sha = publishVersion("1.1.0");
  manifest(manifestFor("1.1.0", sha));
  SelfUpdater updater(events_, options());
  // The answer Later would put the update off if the dialog appeared, so a finished installation
  // shows that nobody was asked.
  ScriptedPresenter presenter(UpdateChoice::Later);
  UpdateFramework framework(updater, {.version = "1.0.0", .terminalsBusy = [] { return false; }});
  ASSERT_TRUE(framework.initUpdater(&presenter));
  ASSERT_TRUE(presenter.waitFor("progress restarting"));
  // Stops the framework before the log and the relaunch command are compared, so that nothing is
  // still being added.
  framework.shutdown();
  auto expected = std::vector<std::string>{"menu"};
  expected.insert(expected.end(), kInstallSteps.begin(), kInstallSteps.end());
  EXPECT_EQ(presenter.log(), expected);
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.1.0\n");
  EXPECT_EQ(relaunchArgv_.size(), 5u);
}

TEST_F(UpdaterSite, ABusyTabMakesTheBackgroundCheckAskAndLaterInstallsOnQuit) {
  std::string sha = publishVersion("1.1.0");
  manifest(manifestFor("1.1.0", sha));
  SelfUpdater updater(events_, options());
  ScriptedPresenter presenter(UpdateChoice::Later);
  // The other settings match the idle case. The busy answer alone turns the immediate installation
  // into a question.
  UpdateFramework framework(updater, {.version = "1.0.0", .terminalsBusy = [] { return true; }});
  ASSERT_TRUE(framework.initUpdater(&presenter));
  ASSERT_TRUE(presenter.waitFor("ask 1.1.0 over 1.0.0: Faster.\nCalmer."));
  // The answer Later leaves the program folder as it is for now.
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.0.0\n");
  // Quitting: transfers end, then the put-off update installs without a relaunch.
  updater.shutdown();
  framework.shutdown();
  // Has to work after both shutdowns, as it is the last step of quitting. The program is already
  // ending, so neither a relaunch nor another quit is requested.
  framework.installOnQuit();
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.1.0\n");
  EXPECT_TRUE(relaunchArgv_.empty());
  EXPECT_EQ(quitCalls_.load(), 0);
}

TEST_F(UpdaterSite, SkippingAVersionAndSwitchingChecksOffKeepTheBackgroundQuiet) {
  std::string sha = publishVersion("1.1.0");
  manifest(manifestFor("1.1.0", sha));
  SelfUpdater updater(events_, options());
  std::string skipped;
  {
    // The inner block ends the first framework before the next ones are built. The skipped version
    // survives it, as stored settings would between two runs.
    ScriptedPresenter presenter(UpdateChoice::Skip);
    UpdateFramework framework(updater, {.version = "1.0.0",
                                        .skippedVersion = [&] { return skipped; },
                                        .skipVersion = [&](const std::string& v) { skipped = v; },
                                        .terminalsBusy = [] { return true; }});
    ASSERT_TRUE(framework.initUpdater(&presenter));
    ASSERT_TRUE(testing::eventually([&] { return skipped == "1.1.0"; }));
  }
  // The first round has checks on but the version skipped, the second has checks switched off. In
  // both the presenter would accept and no tab is busy, so an offer that slipped through would
  // install and show in the log.
  for (bool automatic : {true, false}) {
    ScriptedPresenter presenter(UpdateChoice::Install);
    UpdateFramework framework(updater, {.version = "1.0.0",
                                        .automaticChecks = [automatic] { return automatic; },
                                        .skippedVersion = [&] { return skipped; },
                                        .terminalsBusy = [] { return false; }});
    ASSERT_TRUE(framework.initUpdater(&presenter));
    framework.shutdown();
    EXPECT_EQ(presenter.log(), std::vector<std::string>{"menu"}) << automatic;
  }
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.0.0\n");
  // The user's own check still offers the skipped version.
  ScriptedPresenter presenter(UpdateChoice::Install);
  // Automatic checks stay off here, so the installation can only come from the user's own check.
  UpdateFramework framework(updater, {.version = "1.0.0", .automaticChecks = [] { return false; },
                                      .skippedVersion = [&] { return skipped; }});
  ASSERT_TRUE(framework.checkForUpdates(&presenter));
  ASSERT_TRUE(presenter.waitFor("progress restarting"));
  framework.shutdown();
  EXPECT_EQ(testing::readText(install_ + "/share/version.txt"), "1.1.0\n");
}

TEST_F(UpdaterSite, AFailedUserCheckIsShownAndAnUnreplaceableFolderDoesNotStart) {
  routes({{"/releases/version.json", {{"status", 500}, {"body", "down"}}}});
  SelfUpdater updater(events_, options());
  ScriptedPresenter presenter(UpdateChoice::Later);
  // With automatic checks off, the failure shown below belongs to the check the user asked for.
  UpdateFramework framework(updater, {.version = "1.0.0", .automaticChecks = [] { return false; }});
  ASSERT_TRUE(framework.checkForUpdates(&presenter));
  ASSERT_TRUE(presenter.waitFor("failure version check returned status 500"));
  framework.shutdown();

  SelfUpdaterOptions o = options();
  // This path lies outside any install folder, so the framework refuses to start and adds no menu
  // item that could not work.
  o.programPath = [this]() -> Result<std::string> { return tmp_; };
  SelfUpdater outside(events_, o);
  ScriptedPresenter none(UpdateChoice::Later);
  UpdateFramework notInstalled(outside, {.version = "1.0.0"});
  auto started = notInstalled.initUpdater(&none);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "not running from an install folder (exe: " + tmp_ + ")");
  EXPECT_TRUE(none.log().empty());
}

// ---- a kill at every step of the swap ------------------------------------------------------

class UpdaterKill : public ::testing::TestWithParam<bool> {};

// For each step of the swap a child process is killed just before it, then the folder is examined,
// recovered and updated once more. The test runs twice: with the atomic exchange of the two
// folders, and with the fallback of two renames.
TEST_P(UpdaterKill, AKillAtAnyStepLeavesTheOldOrTheNewTreeAndRecoveryMendsIt) {
  const bool exchange = GetParam();
  testing::TempDir root;
  std::string apps = root.str() + "/apps $x";
  std::string install = apps + "/quillet";
  testing::writeAppTree(install, "1.0.0");
  testing::writeAppTree(apps + "/quillet.old", "decoy");
  std::string archive = root.str() + "/update.zip";
  testing::writeZip(archive, testing::appTreeEntries("quillet", "1.1.0"));
  const auto oldTree = testing::snapshotTree(install);
  const auto decoy = testing::snapshotTree(apps + "/quillet.old");
  InstallFolder folder(install);

  // One complete update without the download: unpack beside the install folder, swap, then remove
  // the working folder whose path the swap returned. The hook runs before each named step, which
  // is where the kill is placed.
  auto runSwap = [&](const StepHook& hook) -> Status {
    SwapOptions options;
    options.exchange = exchange;
    options.beforeStep = hook;
    auto staged = StagedTree::unpack(folder, archive, options);
    if (!staged) return std::unexpected(staged.error());
    auto swapped = staged->swapInto(folder, options);
    if (!swapped) return std::unexpected(swapped.error());
    return platform::removeTree(*swapped);  // what the relaunch script does
  };

  // An undisturbed first run collects the step names, so the loop follows the real sequence and
  // needs no list of its own. It also leaves the new tree in place to be recorded for comparison.
  std::vector<std::string> steps;
  ASSERT_TRUE(runSwap([&](std::string_view s) { steps.emplace_back(s); }));
  const auto newTree = testing::snapshotTree(install);
  ASSERT_NE(newTree, oldTree);
  ASSERT_GE(steps.size(), 8u);
  // Shows that the requested method was really used, because each one has a step name of its own.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), exchange ? "exchange" : "move-new"), 1);

  // Runs one past the last index. With 8 steps, 0 to 7 kill before that step, and 8 matches none,
  // so the child finishes normally.
  for (size_t kill = 0; kill <= steps.size(); ++kill) {
    // The earlier round left the new tree in place, so each round starts again from 1.0.0.
    fs::remove_all(install);
    testing::writeAppTree(install, "1.0.0");
    pid_t child = ::fork();
    if (child == 0) {
      size_t seen = 0;
      auto done = runSwap([&](std::string_view) {
        // SIGKILL cannot be caught and no destructor runs, so the disk stays exactly as it was
        // before the step.
        if (seen++ == kill) ::kill(::getpid(), SIGKILL);
      });
      ::_exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string where = kill < steps.size() ? steps[kill] : "after the last step";
    if (kill < steps.size()) {
      // Makes sure the child really died by a signal. If the steps had changed, it could finish
      // and the round would prove nothing.
      ASSERT_TRUE(WIFSIGNALED(status)) << where;
    }

    // The folder may be absent, which is represented by an empty snapshot.
    auto now = fs::exists(install) ? testing::snapshotTree(install) : testing::Snapshot{};
    if (!exchange && where == "move-new") {
      // The one moment without an install folder: the old tree has been moved away and the new one
      // is not yet in place. The exchange has no such gap, which is why this exception applies to
      // the two renames alone.
      EXPECT_FALSE(fs::exists(install)) << "between the two renames the folder is away";
    } else {
      EXPECT_TRUE(now == oldTree || now == newTree) << "killed before " << where;
    }
    // Must leave a complete tree in every case, including the one where the folder was missing.
    // Either version will do.
    ASSERT_TRUE(recoverInstallFolder(folder)) << where;
    now = testing::snapshotTree(install);
    EXPECT_TRUE(now == oldTree || now == newTree) << "recovered after a kill before " << where;
    for (const auto& entry : fs::directory_iterator(apps)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".quillet.update-")) << where;
    }
    EXPECT_EQ(testing::snapshotTree(apps + "/quillet.old"), decoy) << where;

    // A full update after the recovery, without a hook, shows that no leftover blocks it. It ends
    // with the new tree whether the recovery kept the old version or the new one.
    auto second = runSwap({});
    ASSERT_TRUE(second) << where << ": " << second.error().message;
    EXPECT_EQ(testing::snapshotTree(install), newTree) << where;
  }
}

// The names replace the index in the test output, so a failure shows which of the two methods it
// concerns.
INSTANTIATE_TEST_SUITE_P(ExchangeAndTwoRenames, UpdaterKill, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Exchange" : "TwoRenames"; });

TEST(UpdaterRecovery, AProgramRunningFromAStagedOldTreeBelongsAtTheInstallFolder) {
  // A program whose tree was moved aside finds itself inside the working folder. The intended
  // folder is read from that folder's name: ".quillet.update-AbC123" stands beside "quillet". The
  // paths here are made up, since the answer comes from the text alone.
  InstallFolder staged("/home/u/apps $x/.quillet.update-AbC123/old");
  EXPECT_EQ(intendedInstallFolder(staged).path(), "/home/u/apps $x/quillet");
  InstallFolder normal("/home/u/.local/lib/quillet");
  EXPECT_EQ(intendedInstallFolder(normal).path(), "/home/u/.local/lib/quillet");
  // The name "old" is not enough by itself. The parent has to be an update's working folder, so
  // this path stays as it is.
  InstallFolder oldNamed("/home/u/apps/old");
  EXPECT_EQ(intendedInstallFolder(oldNamed).path(), "/home/u/apps/old");
}

}  // namespace
}  // namespace quillet::updater
