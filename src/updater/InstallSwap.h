// Replacing the install folder with a new tree so that a kill at any moment leaves exactly the
// old or the new app, and a leftover of an interrupted attempt never blocks a later one.
//
// The new tree is unpacked into a staging folder beside the install folder (same file system),
// then swapped in with one atomic exchange of the two folders; the staging folder then holds the
// old tree until the old process has ended. Where the file system cannot exchange, two renames
// are used: the old tree to <stage>/old, the new one into place; a kill between them leaves no
// install folder, which start-up recovery mends by moving <stage>/old back.
//
// Thread rule: callers hold the install folder's update lock.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/Result.h"
#include "platform/Zip.h"
#include "updater/InstallFolder.h"

namespace quillet::updater {

// Called before each step that changes the disk: "stage", "entry <name>" (one per archive
// entry), "exchange", "move-old", "move-new", "move-back". Tests end the process there.
using StepHook = std::function<void(std::string_view step)>;

struct SwapOptions {
  platform::ZipLimits limits;  // its beforeEntry is set from beforeStep
  StepHook beforeStep;
  bool exchange = true;  // false: the two-rename way, as on file systems without exchange
};

// A new tree unpacked in a staging folder; the staging folder is removed when this goes,
// unless the tree was swapped in.
class StagedTree {
 public:
  // Errors: "extraction failed: <cause>", "no install folder found in extracted archive".
  static Result<StagedTree> unpack(const InstallFolder& folder, const std::string& archive,
                                   const SwapOptions& options);
  ~StagedTree();
  StagedTree(StagedTree&& other) noexcept;
  StagedTree& operator=(StagedTree&&) = delete;
  StagedTree(const StagedTree&) = delete;
  StagedTree& operator=(const StagedTree&) = delete;

  const std::string& stage() const { return stage_; }

  // Puts the new tree in place of the install folder. On success the staging folder, which now
  // holds the old tree, is kept and its path returned: remove it once the old process ended.
  // On failure the install folder is the old one again. Errors: "failed to move current app:
  // <cause>", "failed to copy new app: <cause>".
  Result<std::string> swapInto(const InstallFolder& folder, const SwapOptions& options);

 private:
  StagedTree(std::string stage, std::string tree) : stage_(std::move(stage)), tree_(std::move(tree)) {}
  std::string stage_;  // "" once handed on
  std::string tree_;
};

// Start-up recovery: when the install folder is missing, moves the old tree of an interrupted
// two-rename swap back; then removes every staging folder left beside it. Errors: those of the
// file system, after everything that could be done was done.
Status recoverInstallFolder(const InstallFolder& folder, const StepHook& beforeStep = {});

// When the program runs from the old tree inside a staging folder (the install folder went
// missing mid-swap), the install folder it belongs at; otherwise the folder itself.
InstallFolder intendedInstallFolder(const InstallFolder& running);

}  // namespace quillet::updater
