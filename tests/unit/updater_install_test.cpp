// A real install folder, made by the packaging and per-user install scripts in a temporary HOME,
// updates itself from a stand-in HTTPS update site: the old program exits, the relaunch script
// removes exactly the old tree and starts the new program, which reports its version.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>

#include "../support/Eventually.h"
#include "../support/FileText.h"
#include "../support/HomeSnapshot.h"
#include "../support/NodeService.h"
#include "../support/TempHome.h"
#include "platform/ProcessEnvironment.h"
#include "platform/ProcessRunner.h"
#include "platform/Spawn.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Packages two versions of a probe program, installs the older one and lets it update itself to
// the newer one through real scripts and processes. The script helpers turn a failed command into
// an exception, which ends the test at once, since nothing later makes sense without the archives.
// Control then passes to the installed program: the test waits for the first process to exit and
// follows the rest through a report file that both versions write to. The temporary folder, the
// update site and the install folder all live under one temporary HOME, so leftovers can be
// checked by listing folders.
std::string runScript(const std::vector<std::string>& argv) {
  platform::ProcessRunner runner;
  platform::ProcessSpec spec;
  spec.argv = argv;
  auto result = runner.run(spec);
  if (!result) throw std::runtime_error(result.error().message);
  if (!result->succeeded()) throw std::runtime_error(argv[0] + " failed: " + result->err);
  return result->out;
}

// The package script's output: the archive's path, then its digest.
std::pair<std::string, std::string> package(const std::string& probe, const std::string& version,
                                            const std::string& out) {
  std::string printed = runScript({std::string(QUILLET_SOURCE_DIR) + "/scripts/package", "--quillet", probe,
                                   "--quillet-web", probe, "--version", version, "--out", out});
  size_t newline = printed.find('\n');
  // A SHA-256 digest is 64 hexadecimal digits, so the fixed length leaves out the line break after
  // it.
  return {printed.substr(0, newline), printed.substr(newline + 1, 64)};
}

TEST(UpdaterInstall, AnInstalledAppUpdatesItselfAndRelaunchesTheNewVersion) {
  testing::TempHome home;
  std::string tmp = home.str() + "/tmp";
  fs::create_directories(tmp);
  // Temporary files of the update land in this folder, which lets the last check see whether any
  // remain. The spawned program gets the setting through its environment list.
  testing::ScopedEnv tmpdir("TMPDIR", tmp.c_str());
  std::string siteDir = home.str() + "/site";
  fs::create_directories(siteDir + "/site/releases");
  auto site = testing::startNodeService("fake_update_site.mjs", siteDir);
  std::string probe = std::string(QUILLET_TEST_HELPERS_DIR) + "/update_probe";

  auto [oldArchive, oldSha] = package(probe, "1.0.0", home.str() + "/packages");
  // Written straight into the folder the site serves, while the old archive goes elsewhere because
  // it is only installed from disk.
  auto [newArchive, newSha] = package(probe, "1.1.0", siteDir + "/site");
  std::string newName = newArchive.substr(newArchive.rfind('/') + 1);
  std::ofstream(siteDir + "/site/releases/version.json")
      << nlohmann::json{{"version", "1.1.0"}, {"url", site.baseUrl + "/" + newName}, {"sha256", newSha},
                        {"size", fs::file_size(newArchive)}, {"releaseNotes", "New."}}
             .dump();

  // Spaces, quotes, a dollar sign and backticks each break a script or desktop entry that quotes
  // paths carelessly.
  std::string apps = home.str() + "/Apps \"q\" $HOME 'x' `y`";
  std::string install = apps + "/quillet";
  fs::create_directories(apps + "/quillet.old");
  // An unrelated folder with a name that a simple updater might use for its backup. It has to
  // survive unchanged.
  std::ofstream(apps + "/quillet.old/keep") << "decoy";
  const auto decoy = testing::snapshotTree(apps + "/quillet.old");
  runScript({std::string(QUILLET_SOURCE_DIR) + "/scripts/install-user", oldArchive, install});

  EXPECT_EQ(fs::read_symlink(home.str() + "/.local/bin/quillet"), install + "/bin/quillet");
  EXPECT_TRUE(fs::exists(home.str() + "/.local/share/icons/hicolor/64x64/apps/quillet.png"));
  std::string entry = testing::readText(home.str() + "/.local/share/applications/quillet.desktop");
  // Inside a quoted Exec argument the characters ", $ and ` need a backslash, and the desktop
  // file's own string escaping doubles that backslash. The file therefore holds two backslashes
  // before each of them, while the single quotes stay bare.
  EXPECT_NE(entry.find("Exec=\"" + home.str() + "/Apps \\\\\"q\\\\\" \\\\$HOME 'x' \\\\`y\\\\`/quillet/bin/quillet\"\n"),
            std::string::npos)
      << entry;
  EXPECT_TRUE(fs::exists(install + "/.quillet-bundle"));
  EXPECT_EQ(testing::readText(install + "/share/quillet/version"), "1.0.0\n");

  std::string reportFile = home.str() + "/report.txt";
  platform::SpawnSpec spec;
  // Started through the link in .local/bin, so the program has to resolve it to find its real
  // install folder.
  spec.argv = {home.str() + "/.local/bin/quillet"};
  spec.env = platform::environmentList();
  spec.env.push_back("QUILLET_PROBE_REPORT=" + reportFile);
  spec.env.push_back("QUILLET_PROBE_SITE=" + site.baseUrl);
  spec.env.push_back("QUILLET_PROBE_CA=" + site.caFile);
  auto old = platform::spawnProcess(spec, {});
  ASSERT_TRUE(old) << old.error().message;
  // This is the end of the old process only. The new version is started separately and is not a
  // child to wait for, hence the polling of the report below.
  auto exited = old->wait();
  EXPECT_TRUE(exited.succeeded()) << exited.describe();

  // The order matters: the old version quits before the new one starts, and the new one finds
  // nothing further to install.
  const std::string expected = "started 1.0.0\nquitting 1.0.0\nstarted 1.1.0\nup to date\n";
  EXPECT_TRUE(testing::eventually([&] { return fs::exists(reportFile) && testing::readText(reportFile) == expected; }))
      << (fs::exists(reportFile) ? testing::readText(reportFile) : "no report");
  EXPECT_EQ(testing::readText(install + "/share/quillet/version"), "1.1.0\n");
  EXPECT_EQ(testing::snapshotTree(apps + "/quillet.old"), decoy);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(apps)) left.push_back(e.path().filename().string());
  // Directory iteration has no defined order.
  std::sort(left.begin(), left.end());
  // The old tree is gone; only the lock file stays beside the folder.
  EXPECT_EQ(left, (std::vector<std::string>{".quillet.update.lock", "quillet", "quillet.old"}));
  EXPECT_TRUE(testing::eventually([&] { return fs::is_empty(tmp); })) << "the relaunch script removes itself";
}

}  // namespace
}  // namespace quillet
