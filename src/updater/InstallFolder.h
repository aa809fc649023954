// The install folder the program runs from, and the working names beside it.
//
// An install folder holds the marker file ".quillet-bundle", bin/ and share/. The running one is
// the nearest ancestor of the resolved program path that holds the marker; a build tree has no
// marker and is not an install folder. Next to it, in the same parent folder (so on the same
// file system, where a rename is one atomic step), an update keeps:
//   .<name>.update-XXXXXX/   a staging folder: the unpacked new tree, later the old one
//   .<name>.update.lock      the lock that allows one update at a time, across processes
#pragma once

#include <string>
#include <string_view>

#include "core/Result.h"

namespace quillet::updater {

inline constexpr std::string_view kBundleMarker = ".quillet-bundle";
// How far above the program the marker is looked for.
inline constexpr int kMaxBundleDepth = 10;

class InstallFolder {
 public:
  explicit InstallFolder(std::string path);

  // The install folder of a resolved program path. Error: "not running from an install folder
  // (exe: <path>)".
  static Result<InstallFolder> ofProgram(const std::string& resolvedProgram);

  const std::string& path() const { return path_; }
  const std::string& parent() const { return parent_; }
  const std::string& name() const { return name_; }
  std::string lockPath() const { return parent_ + "/." + name_ + ".update.lock"; }
  // Staging folders are this followed by a random tail.
  std::string stagePrefix() const { return "." + name_ + ".update-"; }
  // The program that starts the app from this folder.
  std::string launcher() const { return path_ + "/bin/quillet"; }

  // Whether this user may replace the folder: it and its parent are theirs to write. A folder a
  // package manager installed is not. Error: "install folder <path> is not writable by you;
  // update quillet through the package manager that installed it".
  Status checkWritable() const;

 private:
  std::string path_;
  std::string parent_;
  std::string name_;
};

// Whether the folder holds the marker.
bool holdsBundleMarker(const std::string& folder);

// The first entry of `directory`, in name order, that is a folder holding the marker.
// Errors: "no install folder found in extracted archive", or the listing's own.
Result<std::string> findAppBundle(const std::string& directory);

}  // namespace quillet::updater
