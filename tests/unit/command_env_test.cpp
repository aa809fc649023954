/*
 * Pins how the environment of a command is put together: PATH merging, the common tool folders,
 * first-match access to KEY=value entries, and an account name read from a file under HOME.
 * enrichCommandEnv combines these pieces, so the small functions are tested first and the later
 * tests spell out the joined PATH in full. TempHome and ScopedEnv change the environment of the
 * test process itself, so each must be in place before the function that reads it is called. The
 * last test looks up real files in the same common folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/TempHome.h"
#include "platform/CommandEnv.h"
#include "platform/CommandLookup.h"

namespace quillet {
namespace {

using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

TEST(PrependPathEntries, TrimsDropsEmptyAndKeepsFirstOccurrence) {
  // The added folders lead: /b and /c come first, " /a " is trimmed to /a, then the old /b, the
  // empty entry and the second /a are dropped, giving /b:/c:/a.
  EXPECT_EQ(prependPathEntries(" /a :/b::/a", {"/b", "/c"}), "/b:/c:/a");
  EXPECT_EQ(prependPathEntries("", {}), "");
  EXPECT_EQ(prependPathEntries("/x:/y:/x", {}), "/x:/y");
}

TEST(CommonBinDirs, HomeRelativeFoldersOnlyWithAKnownHome) {
  TempHome home;
  auto dirs = commonBinDirs();
  // Seven folders under HOME, six fixed ones at indexes 7 to 12, and .linuxbrew under HOME last
  // make 14.
  ASSERT_EQ(dirs.size(), 14u);
  EXPECT_EQ(dirs[0], home.str() + "/quillet/venv/bin");
  EXPECT_EQ(dirs[1], home.str() + "/.config/quillet/bin");
  EXPECT_EQ(dirs[6], home.str() + "/go/bin");
  EXPECT_EQ(dirs[7], "/opt/homebrew/bin");
  EXPECT_EQ(dirs[11], "/home/linuxbrew/.linuxbrew/bin");
  EXPECT_EQ(dirs[13], home.str() + "/.linuxbrew/bin");
  // An empty HOME counts as unknown. The eight HOME folders then vanish instead of turning into
  // root paths such as /go/bin.
  ScopedEnv noHome("HOME", "");
  EXPECT_EQ(commonBinDirs(), (std::vector<std::string>{"/opt/homebrew/bin", "/opt/homebrew/sbin",
                                                        "/usr/local/bin", "/usr/local/sbin",
                                                        "/home/linuxbrew/.linuxbrew/bin",
                                                        "/home/linuxbrew/.linuxbrew/sbin"}));
  EXPECT_EQ(gogDefaultAccountPath(), "");
}

TEST(EnvList, ValueAndSetFollowTheFirstMatchingEntry) {
  EnvList env = {"PATHX=1", "PATH=/first", "PATH=/second"};
  // The whole key must match up to the equals sign: PATHX does not answer for PATH, nor PATH for
  // PAT.
  EXPECT_EQ(envValue(env, "PATH"), "/first");
  EXPECT_EQ(envValue(env, "PAT"), "");
  EXPECT_EQ(envValue(env, "MISSING"), "");
  setEnvValue(env, "PATH", "/new");
  // Setting rewrites the first match in place and leaves the later duplicate alone; a key that is
  // absent is appended.
  EXPECT_EQ(env, (EnvList{"PATHX=1", "PATH=/new", "PATH=/second"}));
  setEnvValue(env, "EXTRA", "v=w");
  EXPECT_EQ(env.back(), "EXTRA=v=w");
}

TEST(EnrichCommandEnv, EmptyPathEntryIsRebuiltFromTheProcessPath) {
  TempHome home;
  ScopedEnv path("PATH", "/proc/own:/usr/bin");
  // A PATH entry without a value keeps its position but takes the process PATH as its tail. The
  // size stays 2 because this HOME has no account file, so no GOG_ACCOUNT is added.
  EnvList env = enrichCommandEnv({"A=1", "PATH="}, {"/extra"});
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[0], "A=1");
  const std::string expected = "PATH=/extra:" + home.str() + "/quillet/venv/bin:" + home.str() +
                               "/.config/quillet/bin:" + home.str() + "/.local/bin:" + home.str() +
                               "/.bun/bin:" + home.str() + "/.npm/bin:" + home.str() + "/.cargo/bin:" +
                               home.str() + "/go/bin:/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:" +
                               "/usr/local/sbin:/home/linuxbrew/.linuxbrew/bin:/home/linuxbrew/.linuxbrew/sbin:" + home.str() + "/.linuxbrew/bin:/proc/own:/usr/bin";
  EXPECT_EQ(env[1], expected);
}

TEST(EnrichCommandEnv, OnlyTheFirstOfTwoPathEntriesIsReplaced) {
  ScopedEnv noHome("HOME", "");
  EnvList env = enrichCommandEnv({"PATH=/one", "PATH=/two"}, {});
  EXPECT_EQ(env[0], "PATH=/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/local/sbin:/home/linuxbrew/.linuxbrew/bin:/home/linuxbrew/.linuxbrew/sbin:/one");
  EXPECT_EQ(env[1], "PATH=/two");
}

TEST(EnrichCommandEnv, UnknownHomeStartsWithExtraThenSystemFolders) {
  ScopedEnv noHome("HOME", "");
  EnvList env = enrichCommandEnv({"PATH=/bin"}, {"/g/bin", "/h"});
  EXPECT_EQ(envValue(env, "PATH"),
            "/g/bin:/h:/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/local/sbin:" +
            std::string("/home/linuxbrew/.linuxbrew/bin:/home/linuxbrew/.linuxbrew/sbin:/bin"));
  EXPECT_EQ(envValue(env, "GOG_ACCOUNT"), "");
}

TEST(EnrichCommandEnv, FillsAnEmptyGogAccountFromTheFileButNeverReplacesOne) {
  TempHome home;
  home.write(".config/quillet/google/account.txt", "  me@example.com \n");
  EXPECT_EQ(loadGOGAccount(), "me@example.com");
  // An empty value counts as unset and is filled where it stands, while a missing key goes to the
  // end.
  EnvList filled = enrichCommandEnv({"GOG_ACCOUNT=", "PATH=/bin"}, {});
  EXPECT_EQ(filled[0], "GOG_ACCOUNT=me@example.com");
  EnvList appended = enrichCommandEnv({"PATH=/bin"}, {});
  EXPECT_EQ(appended.back(), "GOG_ACCOUNT=me@example.com");
  // An account already set wins; make the file unreadable to prove it is not even consulted.
  auto file = home.path() / ".config/quillet/google/account.txt";
  // The file has to go first, since a folder cannot be created over it. Unlike a permission
  // change, this makes reading fail for root too.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // reading a directory fails
  EnvList kept = enrichCommandEnv({"GOG_ACCOUNT=work@example.com", "PATH=/bin"}, {});
  EXPECT_EQ(kept[0], "GOG_ACCOUNT=work@example.com");
  EXPECT_EQ(loadGOGAccount(), "");
}

TEST(FindCommandPath, FallsBackToTheCommonFoldersAndReportsMissingAsEmpty) {
  TempHome home;
  TempDir onPath;
  auto own = onPath.write("owntool", "#!/bin/sh\n");
  ::chmod(own.c_str(), 0755);
  auto local = home.write(".local/bin/onlyhere", "#!/bin/sh\n");
  ::chmod(local.c_str(), 0755);
  ScopedEnv path("PATH", onPath.str().c_str());
  EXPECT_EQ(platform::lookupCommand("owntool", {.commonFolders = true}), own.string());
  EXPECT_EQ(platform::lookupCommand("onlyhere", {.commonFolders = true}), local.string());
  // The fixed common folders are those of the real machine, so the name must be one that no
  // installed tool has.
  EXPECT_EQ(platform::lookupCommand("no-such-tool-anywhere-42", {.commonFolders = true}), "");
}

}  // namespace
}  // namespace quillet
