// The Trash's `.trashinfo` records (written by trash-cli, by other desktop programs and by our
// own fallback move) and the Trash listing built on them. Beyond no crash: a record we write for
// any absolute path, whatever its bytes, reads back as that same path.
#include <cstdint>
#include <string>

#include "core/Strings.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/Trash.h"
#include "platform/TrashKeep.h"
#include "trash/TrashedItems.h"
#include "FuzzSupport.h"

using namespace quillet;
using quillet::fuzz::require;

namespace {

platform::TrashFolders makeTrash(const std::string& root) {
  platform::TrashFolders t{root + "/files", root + "/info"};
  (void)platform::makeDirectories(t.files, 0700);
  (void)platform::makeDirectories(t.info, 0700);
  return t;
}

// Absolute, and no "." or ".." element: a path the Trash can put something back to.
bool isPlainAbsolute(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  for (std::string_view part : splitString(path.substr(1), '/')) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

void roundTrip(const platform::TrashFolders& trash, std::string path) {
  // A path never holds a NUL: the kernel could not name it.
  std::erase(path, '\0');
  if (!isPlainAbsolute(path)) return;
  auto entry = platform::reserveTrashEntry(trash, path);
  if (!entry) return;  // a name the file system refuses (too long): nothing was written
  auto text = platform::readRegularFile(trash.info + "/" + *entry + ".trashinfo", 1 << 20);
  require(text.has_value(), "the record we wrote can be read");
  auto record = trash::parseTrashRecord(*text);
  require(record.has_value(), "the record we wrote parses");
  require(record->path == path, "the record gives back the path it was written for");
  platform::dropTrashEntry(trash, *entry, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::TrashFolders listed = makeTrash(fuzz::privateHome() + "/listed");
  static const platform::TrashFolders written = makeTrash(fuzz::privateHome() + "/written");
  static const bool itemMade = platform::writeFileAtomic(listed.files + "/item", "x", 0600).has_value();
  (void)itemMade;
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto record = trash::parseTrashRecord(text)) {
    require(isPlainAbsolute(record->path), "a record's path is absolute and plain");
  }
  (void)trash::percentDecode(text);

  // The listing over the same bytes as the one item's record.
  if (platform::writeFileAtomic(listed.info + "/item.trashinfo", text, 0600)) {
    auto items = trash::TrashedItems(listed).list(fuzz::privateHome());
    require(items.has_value() && items->size() == 1, "the one item is listed");
    // Records above 64 KB are not read (no record is that large).
    if (auto record = trash::parseTrashRecord(text); record && text.size() <= 64 * 1024) {
      require((*items)[0].originalPath == record->path, "the listing shows the record's path");
    }
  }

  roundTrip(written, "/" + text);
  return 0;
}
