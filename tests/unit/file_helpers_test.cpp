// The page's small file-system and command helpers.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "../support/TempHome.h"
#include "app/App.h"
#include "bridge/Registry.h"
#include "platform/ProcessEnvironment.h"

namespace quillet {
namespace {

using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;

// What the order tests compare of an entry: its name and kind. Paths hold the temporary folder's
// name and are checked separately.
struct Row {
  std::string name;
  bool isDir;
};

std::vector<Row> rows(const std::vector<FileEntry>& entries) {
  std::vector<Row> out;
  for (const auto& e : entries) out.push_back({e.name, e.isDir});
  return out;
}

bool operator==(const Row& a, const Row& b) { return a.name == b.name && a.isDir == b.isDir; }
// GoogleTest finds this through the namespace of Row, so it must stay beside it; a failed
// comparison then prints a folder as "A/" and a file as "a.txt".
void PrintTo(const Row& r, std::ostream* os) { *os << r.name << (r.isDir ? "/" : ""); }

TEST(ListDirectory, FoldersFirstThenNamesIgnoringCaseAndNoHiddenEntries) {
  TempHome home;
  TempDir dir;
  dir.write("b.txt", "");
  dir.write(".hidden", "");
  dir.write("a.txt", "");
  std::filesystem::create_directory(dir.path() / "A");
  std::filesystem::create_directory(dir.path() / ".git");
  auto app = NewApp();
  auto listed = app->ListDirectory(dir.str());
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_EQ(rows(*listed), (std::vector<Row>{{"A", true}, {"a.txt", false}, {"b.txt", false}}));
  EXPECT_EQ((*listed)[0].path, dir.str() + "/A");
  EXPECT_EQ((*listed)[2].path, dir.str() + "/b.txt");
}

// Plain byte order would put "Beta.md" and "Zeta.md" before "alpha.md", as capitals come first in
// ASCII. The link has isDir false although its target is a folder, so it sorts among the files,
// between Beta.md and Zeta.md.
TEST(ListDirectory, MixedCaseOrderAndLinksToFoldersCountAsFiles) {
  TempHome home;
  TempDir dir;
  dir.write("Zeta.md", "");
  dir.write("alpha.md", "");
  dir.write("Beta.md", "");
  std::filesystem::create_directory(dir.path() / "zoo");
  std::filesystem::create_directory(dir.path() / "Apps");
  std::filesystem::create_directory_symlink(dir.path() / "zoo", dir.path() / "link-to-zoo");
  auto listed = NewApp()->ListDirectory(dir.str() + "/");  // a trailing slash joins cleanly
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(rows(*listed), (std::vector<Row>{{"Apps", true},
                                            {"zoo", true},
                                            {"alpha.md", false},
                                            {"Beta.md", false},
                                            {"link-to-zoo", false},
                                            {"Zeta.md", false}}));
  EXPECT_EQ((*listed)[1].path, dir.str() + "/zoo");
}

TEST(ListDirectory, MissingPathNamesTheCause) {
  TempDir dir;
  const std::string missing = dir.str() + "/nope";
  auto listed = NewApp()->ListDirectory(missing);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().message,
            "failed to read directory: open " + missing + ": No such file or directory");
}

// Calls by name with a JSON array of arguments, through the registry that bindMethods fills. A
// failure comes back as ok false with the text in error.
TEST(ListDirectory, ReachesThePageAsRecordsAndAnEmptyFolderAsNull) {
  TempDir dir;
  dir.write("x.txt", "");
  std::filesystem::create_directory(dir.path() / "empty");
  auto app = NewApp();
  bridge::Registry registry;
  app->bindMethods(registry);
  auto outcome = registry.call("ListDirectory", nlohmann::json::array({dir.str()}));
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(*outcome.result, nlohmann::json::parse(R"([
      {"name": "empty", "path": ")" + dir.str() + R"(/empty", "isDir": true},
      {"name": "x.txt", "path": ")" + dir.str() + R"(/x.txt", "isDir": false}])"));
  auto empty = registry.call("ListDirectory", nlohmann::json::array({dir.str() + "/empty"}));
  ASSERT_TRUE(empty.ok);
  // An empty folder arrives as null, not as [], so whoever reads the result must accept both null
  // and an array.
  EXPECT_TRUE(empty.result->is_null());
  auto missing = registry.call("ListDirectory", nlohmann::json::array({dir.str() + "/gone"}));
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.starts_with("failed to read directory: "));
}

// Unlike ListDirectory, which reports a link to a folder as a file, DirectoryExists answers for
// the link's target.
TEST(FileHelpers, ExistenceChecksFollowLinks) {
  TempDir dir;
  dir.write("f", "x");
  std::filesystem::create_directory(dir.path() / "d");
  std::filesystem::create_directory_symlink(dir.path() / "d", dir.path() / "to-d");
  // The target "gone" is never created, so the link itself is there but FileExists says false.
  std::filesystem::create_symlink(dir.path() / "gone", dir.path() / "broken");
  auto app = NewApp();
  struct Case {
    const char* name;
    bool exists, isDir;
  } cases[] = {{"f", true, false}, {"d", true, true}, {"to-d", true, true},
               {"broken", false, false}, {"missing", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(app->FileExists(dir.str() + "/" + c.name), c.exists) << c.name;
    EXPECT_EQ(app->DirectoryExists(dir.str() + "/" + c.name), c.isDir) << c.name;
  }
}

TEST(FileHelpers, CreateDirectoryMakesParentsAndAcceptsExistingFolders) {
  TempDir dir;
  auto app = NewApp();
  const std::string deep = dir.str() + "/a/b/c";
  ASSERT_TRUE(app->CreateDirectory(deep));
  EXPECT_TRUE(app->DirectoryExists(deep));
  // The mask keeps the nine permission bits and drops set-id and sticky bits, which a new folder
  // may take over from its parent.
  EXPECT_EQ(std::filesystem::status(dir.path() / "a").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0755));
  EXPECT_TRUE(app->CreateDirectory(deep));
  dir.write("file", "");
  // "file" is a plain file, so no folder can be made below it, and the error carries the system's
  // reason.
  auto blocked = app->CreateDirectory(dir.str() + "/file/sub");
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().message, "mkdir " + dir.str() + "/file/sub: Not a directory");
}

TEST(FileHelpers, HomeDirIsTheCurrentHome) {
  TempHome home;
  EXPECT_EQ(NewApp()->GetHomeDir(), home.str());
  // Without HOME the answer is an empty string, not an error. A new App is built for each check,
  // so this does not show what an existing App would answer after HOME changes.
  ScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(NewApp()->GetHomeDir(), "");
}

// The recorded path belongs to the process, not to an App: a free function sets it and a new App
// reads it. The folder is the path without its last part.
TEST(FileHelpers, AppDirIsTheFolderOfTheStartedProgram) {
  platform::recordProgramPath("/opt/quillet/bin/quillet");
  EXPECT_EQ(NewApp()->GetAppDir(), "/opt/quillet/bin");
  // Null clears the record, which also keeps the made-up path from reaching later tests in this
  // process.
  platform::recordProgramPath(nullptr);
  EXPECT_EQ(NewApp()->GetAppDir(), "");
}

TEST(FileHelpers, CheckCommandExistsIsFalseInMockModeWhateverIsInstalled) {
  TempHome home;
  TempDir bin;
  bin.write("mytool", "#!/bin/sh\n");
  std::filesystem::permissions(bin.path() / "mytool", std::filesystem::perms(0755));
  ScopedEnv path("PATH", (bin.str() + ":/usr/bin:/bin").c_str());
  // One App serves all three blocks below while QUILLET_MOCK changes around it, so the variable
  // has to be looked at on each call and not kept from construction.
  auto app = NewApp();
  {
    ScopedEnv mock("QUILLET_MOCK", nullptr);
    EXPECT_TRUE(app->CheckCommandExists("mytool"));
    EXPECT_TRUE(app->CheckCommandExists("sh"));
    EXPECT_FALSE(app->CheckCommandExists("no-such-tool-anywhere"));
  }
  {
    ScopedEnv mock("QUILLET_MOCK", "true");
    EXPECT_FALSE(app->CheckCommandExists("mytool"));
    EXPECT_FALSE(app->CheckCommandExists("sh"));
  }
  {
    // Only the exact lower-case "true" turns mock mode on; "TRUE" leaves the real lookup in place.
    ScopedEnv mock("QUILLET_MOCK", "TRUE");
    EXPECT_TRUE(app->CheckCommandExists("mytool"));
  }
}

}  // namespace
}  // namespace quillet
