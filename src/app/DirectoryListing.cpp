/*
 * Turns one platform directory read into the page's sorted entries; a failed read returns early
 * with its cause attached.
 */
#include "app/DirectoryListing.h"

#include <algorithm>
#include <filesystem>

#include "core/Strings.h"
#include "platform/PathOps.h"

namespace quillet {

Result<std::vector<FileEntry>> listDirectory(const std::string& path) {
  auto entries = platform::readDirectory(path);
  if (!entries) return fail("failed to read directory", entries.error());
  std::vector<FileEntry> out;
  for (auto& e : *entries) {
    if (e.name.starts_with('.')) continue;
    // Resolves "." and ".." by text alone, without following links: "/a/../b" and "c" give "/b/c".
    std::string joined = (std::filesystem::path(path) / e.name).lexically_normal().string();
    out.push_back({e.name, std::move(joined), e.isDir});
  }
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) {
    if (a.isDir != b.isDir) return a.isDir;
    std::string la = toLower(a.name), lb = toLower(b.name);
    // Compared in lower case, "a" comes before "B"; by raw bytes it would not.
    if (la != lb) return la < lb;
    return a.name < b.name;  // names differing only in case: a fixed order all the same
  });
  return out;
}

}  // namespace quillet
