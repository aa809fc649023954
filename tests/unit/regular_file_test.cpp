// Telling whether a file on disk already holds given bytes, without reading it into memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../support/TempHome.h"
#include "platform/RegularFile.h"

namespace quillet::platform {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;

// Larger than one piece of the comparison, so the pieces' seams are crossed.
std::string bigText() {
  std::string text;
  // Numbering the lines keeps the text from repeating, so a piece compared at the wrong offset
  // would not match by chance.
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(RegularFileHolds, TrueOnlyForAPlainFileWithExactlyTheBytes) {
  TempDir dir;
  const std::string big = bigText();
  std::string lastByteChanged = big;
  lastByteChanged.back() = '!';
  std::string middleChanged = big;
  // The length stays the same and both ends are intact, so only comparing the inner bytes can find
  // this change.
  middleChanged[65536] = '!';
  dir.write("big", big);
  dir.write("small", "abc");
  dir.write("empty", "");
  fs::create_symlink(dir.path() / "small", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  ::mkfifo((dir.path() / "fifo").c_str(), 0600);

  // The big rows one byte shorter and longer rule out accepting a mere prefix. "link" leads to a
  // file with matching bytes and is still refused, so links are not followed. Opening a fifo for
  // reading normally blocks until a writer comes, so a careless check would hang here instead of
  // failing.
  struct Case {
    const char* name;
    std::string bytes;
    bool holds;
  } cases[] = {
      {"big", big, true},
      {"big", lastByteChanged, false},
      {"big", middleChanged, false},
      {"big", big.substr(0, big.size() - 1), false},
      {"big", big + "x", false},
      {"small", "abc", true},
      {"small", "abd", false},
      {"small", "", false},
      {"empty", "", true},
      {"link", "abc", false},
      {"folder", "", false},
      {"fifo", "", false},
      {"missing", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regularFileHolds((dir.path() / c.name).string(), c.bytes), c.holds)
        << c.name << " against " << c.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace quillet::platform
