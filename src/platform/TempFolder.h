// Working files in the system's temporary folder.
//
// TempFolder: a new, empty, private folder in the system's temporary folder, removed with everything in it
// when the object goes away.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

#include "core/Result.h"

namespace quillet::platform {

class TempFolder {
 public:
  // `prefix` starts the folder's name; a random tail makes it unique. Mode 0700.
  // Error: "mkdtemp <template>: <reason>".
  static Result<TempFolder> create(const std::string& prefix);
  // The same inside `parent` instead of the system's temporary folder.
  static Result<TempFolder> createIn(const std::string& parent, const std::string& prefix);

  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Keeps the folder: it is no longer removed when the object goes.
  std::string release() { return std::exchange(path_, std::string()); }

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// A new file in the system's temporary folder named <prefix><random><suffix>, holding `bytes`
// with exactly `mode`; the file stays. Returns its path. Errors: "mkstemp <template>: <reason>",
// "write <path>: <reason>", "chmod <path>: <reason>".
Result<std::string> writeTempFile(const std::string& prefix, const std::string& suffix, std::string_view bytes,
                                  mode_t mode);

}  // namespace quillet::platform
