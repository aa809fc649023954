// Command lookup against a real folder tree: which files count as a command, in which order the
// folders are searched, and how a name with a slash, an empty PATH entry, a skipped folder and the
// common tool folders are treated.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/FakeTool.h"
#include "../support/ScopedCwd.h"
#include "../support/TempHome.h"
#include "platform/CommandLookup.h"

namespace quillet::platform {
namespace {

using quillet::testing::ScopedCwd;
using quillet::testing::ScopedEnv;
using quillet::testing::TempDir;
using quillet::testing::TempHome;
using quillet::testing::writeFakeTool;

// One row of the table. Search fields that a row leaves out keep their defaults, and `what` is
// printed when the row fails.
struct LookupCase {
  std::string what;
  std::string name;
  CommandSearch search;
  std::string expected;  // "" = not found
};

TEST(CommandLookup, FindsOnlyRegularExecutableFilesInPathOrder) {
  TempHome home;
  TempDir tree;
  const std::string plain = tree.str() + "/plain";    // `tool` without execute permission
  const std::string folder = tree.str() + "/folder";  // `tool` is a folder
  const std::string fifo = tree.str() + "/fifo";      // `tool` is a named pipe marked executable
  const std::string bin = tree.str() + "/bin";        // `tool` and `second` are programs
  const std::string link = tree.str() + "/link";      // another spelling of bin
  tree.write("plain/tool", "#!/bin/sh\n");
  std::filesystem::create_directories(folder + "/tool");
  std::filesystem::create_directories(fifo);
  // The pipe carries execute permission, so a check of the permission bits alone would accept it;
  // the file type has to rule it out.
  ASSERT_EQ(::mkfifo((fifo + "/tool").c_str(), 0755), 0);
  writeFakeTool(bin + "/tool", "exit 0\n");
  writeFakeTool(bin + "/second", "exit 0\n");
  // Two spellings of one folder serve two rows: the result keeps the spelling of the PATH entry
  // that matched, and a skipped folder must be recognised under its other name.
  std::filesystem::create_directory_symlink(bin, link);
  // The tree root is in no row's PATH, so this tool is reachable just through an empty entry, once
  // the working folder has moved here.
  writeFakeTool(tree.path() / "cwdtool", "exit 0\n");
  writeFakeTool(home.path() / ".local/bin/commontool", "exit 0\n");
  // The same name exists twice: not executable in a common folder, executable in elsewhere. One
  // row shows the first being passed over, another shows PATH supplying the second.
  home.write(".local/bin/noexec", "#!/bin/sh\n");
  writeFakeTool(tree.path() / "elsewhere/noexec", "exit 0\n");
  // An empty PATH entry is the working folder.
  ScopedCwd cwd(tree.path());

  // The three unusable candidates stand before bin, so bin/tool is the answer only if each of them
  // is passed over and the search goes on.
  const std::string skippers = plain + ":" + folder + ":" + fifo + ":" + bin;
  // In the skipped-folder row PATH starts with link while skipFolder says bin. Comparing the texts
  // would return link/tool, so the empty result needs a comparison of the folders themselves;
  // plain/tool then fails for lack of execute permission. The row for "bin/tool" works because
  // that path exists under the working folder, and it comes back unchanged.
  const std::vector<LookupCase> cases = {
      {"a file without execute permission, a folder and a pipe are passed over", "tool", {.path = skippers},
       bin + "/tool"},
      {"the first folder that has it wins", "tool", {.path = bin + ":" + link}, bin + "/tool"},
      {"a name found nowhere", "absent", {.path = skippers}, ""},
      {"an empty name", "", {.path = bin}, ""},
      {"an empty entry in the middle is the working folder", "cwdtool", {.path = bin + "::" + plain},
       "./cwdtool"},
      {"an empty entry at the end is the working folder", "cwdtool", {.path = bin + ":"}, "./cwdtool"},
      {"an empty PATH finds a bare name in the working folder", "cwdtool", {.path = ""}, "./cwdtool"},
      {"an absolute name is taken as it is", bin + "/second", {.path = plain}, bin + "/second"},
      {"an absolute name without execute permission", plain + "/tool", {.path = bin}, ""},
      {"an absolute name that is a folder", folder + "/tool", {.path = bin}, ""},
      {"an absolute name that is a pipe", fifo + "/tool", {.path = bin}, ""},
      {"a relative name with a slash is not searched for", "bin/tool", {.path = plain}, "bin/tool"},
      {"a skipped folder is passed over however PATH spells it", "tool",
       {.path = link + ":" + bin + ":" + plain, .skipFolder = bin}, ""},
      {"the common folders come after PATH", "commontool", {.path = plain, .commonFolders = true},
       home.str() + "/.local/bin/commontool"},
      {"the common folders are left out unless asked for", "commontool", {.path = plain}, ""},
      {"a common folder's file without execute permission is passed over", "noexec",
       {.path = plain, .commonFolders = true}, ""},
      {"PATH is searched before the common folders", "noexec",
       {.path = tree.str() + "/elsewhere", .commonFolders = true}, tree.str() + "/elsewhere/noexec"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupCommand(c.name, c.search), c.expected) << c.what;
  }
}

TEST(CommandLookup, SearchesThisProcesssPathWhenNoneIsGiven) {
  TempDir a, b;
  a.write("tool", "not executable");
  writeFakeTool(b.path() / "tool", "exit 0\n");
  ScopedEnv path("PATH", (a.str() + ":" + b.str()).c_str());
  // The file in the first folder is not executable, so the search moves on to the second.
  EXPECT_EQ(lookupCommand("tool"), b.str() + "/tool");
  // A given path replaces the process PATH and does not extend it: b is still in the environment,
  // yet its tool is not found. An empty path is also a given one, as the table's empty PATH row
  // shows.
  EXPECT_EQ(lookupCommand("tool", {.path = a.str()}), "");
}

}  // namespace
}  // namespace quillet::platform
