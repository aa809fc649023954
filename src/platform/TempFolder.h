// A new, empty, private folder in the system's temporary folder, removed with everything in it
// when the object goes away.
#pragma once

#include <string>

#include "core/Result.h"

namespace quillet::platform {

class TempFolder {
 public:
  // `prefix` starts the folder's name; a random tail makes it unique. Mode 0700.
  // Error: "mkdtemp <template>: <reason>".
  static Result<TempFolder> create(const std::string& prefix);

  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace quillet::platform
