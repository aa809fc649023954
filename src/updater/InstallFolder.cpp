/*
 * Finds install folders by their marker, climbing from the program or scanning an unpacked
 * archive, and splits the path into the parent and name that the lock and staging names are built
 * from.
 */
#include "updater/InstallFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/FolderSwap.h"
#include "platform/InstallFiles.h"
#include "platform/PathOps.h"

namespace quillet::updater {

namespace {

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Members are initialised in declaration order, so the other two read path_, not the moved-from
// argument. Without a slash, npos + 1 wraps to 0 and the name is the whole path.
InstallFolder::InstallFolder(std::string path)
    : path_(std::move(path)), parent_(parentOf(path_)), name_(path_.substr(path_.rfind('/') + 1)) {}

bool holdsBundleMarker(const std::string& folder) {
  return platform::entryExists(folder + "/" + std::string(kBundleMarker));
}

Result<InstallFolder> InstallFolder::ofProgram(const std::string& resolvedProgram) {
  std::string path = resolvedProgram;
  // For /opt/q/bin/quillet this tests /opt/q/bin, then /opt/q; the root itself is not tested.
  for (int i = 0; i < kMaxBundleDepth; ++i) {
    path = parentOf(path);
    if (path == "/" || path == ".") break;
    if (holdsBundleMarker(path)) return InstallFolder(path);
  }
  return fail("not running from an install folder (exe: " + resolvedProgram + ")");
}

Status InstallFolder::checkWritable() const {
  // The parent counts too, because renaming the folder changes the parent's entries.
  if (!platform::isWritableFolder(path_) || !platform::isWritableFolder(parent_) ||
      !platform::isOwnedByUser(path_)) {
    return fail("install folder " + path_ +
                " is not writable by you; update quillet through the package manager that installed it");
  }
  return ok();
}

Result<std::string> findAppBundle(const std::string& directory) {
  auto entries = platform::readDirectory(directory);
  if (!entries) return std::unexpected(entries.error());
  // Sorting makes the choice independent of the order in which the file system lists entries.
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : *entries) {
    std::string path = directory + "/" + entry.name;
    if (entry.isDir && holdsBundleMarker(path)) return path;
  }
  return fail("no install folder found in extracted archive");
}

}  // namespace quillet::updater
