// Everything below a folder, for "this operation changed nothing" checks: relative path ->
// kind, permission bits, and content (a link's target, a file's bytes). Links are not followed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "FileText.h"

namespace quillet::testing {

using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshotTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  Snapshot out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    struct stat st{};
    ::lstat(p.c_str(), &st);
    // Lexically: relative() would resolve a link to where it points.
    std::string rel = p.lexically_relative(root).string();
    const std::string mode = std::to_string(st.st_mode & 07777);
    if (S_ISLNK(st.st_mode)) {
      out[rel] = "link " + fs::read_symlink(p).string();
    } else if (S_ISDIR(st.st_mode)) {
      out[rel] = "dir " + mode;
    } else {
      out[rel] = "file " + mode + " " + readText(p);
    }
  }
  return out;
}

}  // namespace quillet::testing
