// Directory listings for the page: visible entries only, folders first, then by name ignoring case.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Result.h"

namespace quillet {

struct FileEntry {
  std::string name;
  std::string path;   // the listed folder joined with the name
  bool isDir = false; // a link to a folder counts as not a folder
};

inline void to_json(nlohmann::json& j, const FileEntry& e) {
  j = nlohmann::json{{"name", e.name}, {"path", e.path}, {"isDir", e.isDir}};
}

// Entries whose names begin with "." are left out. Error: "failed to read directory: <cause>".
Result<std::vector<FileEntry>> listDirectory(const std::string& path);

}  // namespace quillet
