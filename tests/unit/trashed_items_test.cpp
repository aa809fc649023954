// The Trash list and Put back, on a temporary HOME with the real trash-cli and hand-made records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/ProcessRunner.h"
#include "platform/Trash.h"
#include "../support/FileText.h"
#include "../support/TempHome.h"
#include "trash/TrashedItems.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempHome;
using testing::ScopedEnv;

// Runs the Trash listing, restore and record-parsing code against a Trash inside a temporary HOME.
// Items get there in two ways, through the real command-line tool or planted by hand with a chosen
// record text, and the tests then list them and restore them by the id the listing gave. The
// fixture works out the two Trash folders once and hands the same pair to the code under test and
// to the helpers, so both look at the same place. The parsing and naming tests need no Trash and
// run on plain strings.
class TrashedItemsTest : public ::testing::Test {
 protected:
  TempHome home;
  // Declared before folders because members are initialised in this order and the folder lookup
  // depends on XDG_DATA_HOME. A value inherited from the developer's session would move the Trash
  // out of the temporary HOME.
  ScopedEnv noXdg{"XDG_DATA_HOME", nullptr};
  platform::TrashFolders folders = platform::userTrashFolders(home.str());
  trash::TrashedItems items{folders};

  // Moves `path` to the Trash the way the desktop does it.
  void trashWithTool(const fs::path& path) {
    platform::ProcessRunner runner;
    platform::ProcessSpec spec;
    spec.argv = {"/usr/bin/trash", "--", path.string()};
    auto result = runner.run(spec);
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(result->succeeded()) << result->err;
    // symlink_status looks at the link itself, so a dangling link left at the path would still
    // count as present.
    ASSERT_FALSE(fs::exists(fs::symlink_status(path)));
  }

  // Puts an item in the Trash by hand: the entry under `id` and, unless `record` is empty, its
  // record text.
  fs::path plant(const std::string& id, const std::string& record, const std::string& content = "x") {
    // A fresh HOME has no Trash at all. Later calls find both folders in place and change nothing.
    fs::create_directories(folders.files);
    fs::create_directories(folders.info);
    std::ofstream(fs::path(folders.files) / id) << content;
    // The record is tied to its entry by name alone: the entry "gone" has the record
    // "gone.trashinfo" in the info folder.
    if (!record.empty()) std::ofstream(fs::path(folders.info) / (id + ".trashinfo")) << record;
    return fs::path(folders.files) / id;
  }

  std::vector<trash::TrashedItem> listed(const std::string& workspace = "") {
    auto result = items.list(workspace);
    EXPECT_TRUE(result) << result.error().message;
    // A failed listing is recorded above and then becomes an empty list, so the caller's size
    // check stops the test and no missing result is dereferenced.
    return result ? *result : std::vector<trash::TrashedItem>{};
  }
};

// A record needs an absolute, cleanly decoded Path inside the [Trash Info] group, or the whole
// record is rejected. A missing or malformed date is milder: the record stands and the date is
// empty. Escapes are bytes, so %25 gives "%" and %C3%A9 gives the two UTF-8 bytes of "é".
TEST(TrashRecord, ParsesTheDesktopsRecordForm) {
  struct Case {
    std::string text;
    bool parsed;
    std::string path, date;
  } cases[] = {
      {"[Trash Info]\nPath=/home/u/a.txt\nDeletionDate=2026-12-15T06:41:00\n", true, "/home/u/a.txt", "2026-12-15T06:41:00"},
      {"[Trash Info]\r\nPath=/home/u/my%20file%25.txt\r\nDeletionDate=2026-01-02T03:04:05\r\n", true, "/home/u/my file%.txt", "2026-01-02T03:04:05"},
      {"[Trash Info]\nPath=/home/u/caf%C3%A9\n", true, "/home/u/café", ""},
      {"[Trash Info]\nPath=/x\nDeletionDate=yesterday\n", true, "/x", ""},
      {"# comment\n[Other]\nPath=/nope\n[Trash Info]\nPath=/yes\n", true, "/yes", ""},
      {"Path=/home/u/a\n", false, "", ""},                        // no group
      {"[Trash Info]\nDeletionDate=2026-12-15T06:41:00\n", false, "", ""},
      {"[Trash Info]\nPath=relative/a\n", false, "", ""},
      {"[Trash Info]\nPath=/home/u/../../etc/passwd\n", false, "", ""},
      {"[Trash Info]\nPath=/home/u/%2\n", false, "", ""},         // cut escape
      {"[Trash Info]\nPath=/home/u/%zz\n", false, "", ""},
      {"[Trash Info]\nPath=/home/u/a%00b\n", false, "", ""},      // NUL
      {"", false, "", ""},
  };
  for (const auto& c : cases) {
    auto record = trash::parseTrashRecord(c.text);
    ASSERT_EQ(record.has_value(), c.parsed) << c.text;
    // Rejected texts have nothing more to compare.
    if (!record) continue;
    EXPECT_EQ(record->path, c.path) << c.text;
    EXPECT_EQ(record->deletionDate, c.date) << c.text;
  }
}

// The first free name carries no number and counting starts at 2. The suffix follows the whole
// name, extension included.
TEST(TrashRecord, RestoredNamesCountUp) {
  EXPECT_EQ(trash::restoredName("notes.txt", 1), "notes.txt (restored)");
  EXPECT_EQ(trash::restoredName("notes.txt", 2), "notes.txt (restored 2)");
  EXPECT_EQ(trash::restoredName("build", 7), "build (restored 7)");
}

// Neither Trash folder exists here, and listing must still succeed instead of reporting a missing
// directory.
TEST_F(TrashedItemsTest, AnAbsentTrashIsAnEmptyList) {
  EXPECT_TRUE(listed().empty());
}

TEST_F(TrashedItemsTest, ItemsTrashedByTheToolAreListedWithOriginAndDateAndPutBack) {
  auto dir = home.path() / "quillet" / "project";
  home.write("quillet/project/a.txt", "alpha");
  home.write("quillet/project/sub/b.txt", "beta!");
  trashWithTool(dir);

  auto list = listed(home.str() + "/quillet");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "project");
  EXPECT_EQ(list[0].originalPath, dir.string());
  EXPECT_TRUE(list[0].isDir);
  // A folder's size is the sum of its files: "alpha" and "beta!" are 5 bytes each.
  EXPECT_EQ(list[0].size, 10u);
  // A date such as 2026-12-15T06:41:00 has 19 characters. The tool stamps the current time, so the
  // length is checked and not the value.
  EXPECT_EQ(list[0].removedAt.size(), 19u) << list[0].removedAt;

  fs::remove_all(home.path() / "quillet");  // the parent folders went too
  auto restored = items.restore(list[0].id);
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(*restored, dir.string());
  EXPECT_EQ(readText(dir / "a.txt"), "alpha");
  EXPECT_EQ(readText(dir / "sub" / "b.txt"), "beta!");
  // The record has to go together with the entry, or it would stay behind without one.
  EXPECT_FALSE(fs::exists(fs::path(folders.info) / (list[0].id + ".trashinfo")));
  EXPECT_TRUE(listed().empty());
}

// Two items in the Trash share one original path, and a third file occupies that path when they
// are put back.
TEST_F(TrashedItemsTest, ATakenPlaceRestoresBesideItAndNeverOverwrites) {
  auto file = home.write("notes.txt", "first");
  trashWithTool(file);
  home.write("notes.txt", "second");
  trashWithTool(file);
  home.write("notes.txt", "current");

  auto list = listed();
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> places;
  for (const auto& item : list) {
    auto restored = items.restore(item.id);
    ASSERT_TRUE(restored) << restored.error().message;
    places.push_back(*restored);
  }
  EXPECT_EQ(places[0], home.str() + "/notes.txt (restored)");
  EXPECT_EQ(places[1], home.str() + "/notes.txt (restored 2)");
  EXPECT_EQ(readText(home.path() / "notes.txt"), "current");
  // Both files may be trashed within the same second, so which comes first in the list is left
  // open. The names are checked in order, the contents as a set.
  std::set<std::string> contents{readText(places[0]), readText(places[1])};
  EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
}

TEST_F(TrashedItemsTest, WorkspaceItemsComeFirstThenNewestFirst) {
  const std::string ws = home.str() + "/quillet";
  plant("old-in-ws", "[Trash Info]\nPath=" + ws + "/old\nDeletionDate=2026-01-01T00:00:00\n");
  plant("new-outside", "[Trash Info]\nPath=" + home.str() + "/new\nDeletionDate=2026-12-01T00:00:00\n");
  plant("new-in-ws", "[Trash Info]\nPath=" + ws + "/new\nDeletionDate=2026-06-01T00:00:00\n");
  plant("unknown", "");
  // This path starts with the same characters as the workspace but lies in the sibling folder
  // "quilletx". A plain prefix comparison would wrongly rank it among the workspace items.
  plant("quilletx", "[Trash Info]\nPath=" + ws + "x/file\nDeletionDate=2026-11-01T00:00:00\n");

  std::vector<std::string> ids;
  for (const auto& item : listed(ws)) ids.push_back(item.id);
  // June comes before January inside the workspace, then December before November outside it, and
  // the item without a date is last.
  EXPECT_EQ(ids, (std::vector<std::string>{"new-in-ws", "old-in-ws", "new-outside", "quilletx", "unknown"}));
}

TEST_F(TrashedItemsTest, MalformedMissingAndLinkedRecordsLeaveTheOriginUnknown) {
  // A well-formed record outside the Trash. If the link to it were followed, the item would gain
  // an origin and restoring would create "stolen".
  auto secret = home.write("elsewhere.trashinfo", "[Trash Info]\nPath=" + home.str() + "/stolen\n");
  plant("malformed", "not a record at all");
  plant("missing", "");
  plant("linked", "");
  fs::create_symlink(secret, fs::path(folders.info) / "linked.trashinfo");

  auto list = listed();
  ASSERT_EQ(list.size(), 3u);
  for (const auto& item : list) {
    EXPECT_EQ(item.originalPath, "") << item.id;
    EXPECT_EQ(item.name, item.id);
    auto restored = items.restore(item.id);
    ASSERT_FALSE(restored) << item.id;
    EXPECT_EQ(restored.error().message, "cannot put back " + item.id + ": where it came from is unknown");
    // A refused restore must leave the entry where it is.
    EXPECT_TRUE(fs::exists(fs::path(folders.files) / item.id));
  }
  EXPECT_FALSE(fs::exists(home.path() / "stolen"));
}

TEST_F(TrashedItemsTest, ALinkInTheTrashIsNeitherFollowedNorSized) {
  auto big = home.write("outside/big.bin", std::string(5000, 'b'));
  fs::create_directories(folders.files);
  fs::create_symlink(home.path() / "outside", fs::path(folders.files) / "dirlink");
  auto list = listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0].isDir);
  // Following the link would count the 5000 bytes of big.bin. The link's own size is far smaller.
  EXPECT_LT(list[0].size, 5000u);
  EXPECT_TRUE(fs::exists(big));
}

TEST_F(TrashedItemsTest, AVanishedItemAndHostileIdsAreRefusedPlainly) {
  plant("gone", "[Trash Info]\nPath=" + home.str() + "/gone\n");
  // The record stays while the entry disappears, as when another program empties the Trash after
  // the list was shown.
  fs::remove(fs::path(folders.files) / "gone");
  auto vanished = items.restore("gone");
  ASSERT_FALSE(vanished);
  EXPECT_EQ(vanished.error().message, "no longer in the Trash: gone");

  // An id must be a single plain file name. These would name the folder itself, its parent or
  // something outside it, and they get a different message from an item that has vanished.
  for (std::string id : {"", ".", "..", "../info/x", "a/b"}) {
    auto result = items.restore(id);
    ASSERT_FALSE(result) << id;
    EXPECT_EQ(result.error().message, "unknown Trash item: " + id);
  }
}

TEST_F(TrashedItemsTest, XdgDataHomeMovesTheTrash) {
  auto data = home.path() / "data";
  ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
  EXPECT_EQ(platform::userTrashFolders(home.str()).files, data.string() + "/Trash/files");
  // A relative XDG_DATA_HOME is ignored and the default below HOME applies, as the base directory
  // specification asks.
  ScopedEnv relative("XDG_DATA_HOME", "relative/dir");
  EXPECT_EQ(platform::userTrashFolders(home.str()).files, home.str() + "/.local/share/Trash/files");
}

}  // namespace
}  // namespace quillet
