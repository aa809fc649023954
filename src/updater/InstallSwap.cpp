/*
 * Unpacks an archive beside the install folder and puts the result in its place, by one exchange
 * or else by two renames. A non-empty stage_ means ownership of the staging folder: it passes from
 * the temporary folder to StagedTree and, after a swap, to the caller. Recovery works from the
 * names on disk alone, so it can follow a process that ended part-way.
 */
#include "updater/InstallSwap.h"

#include "platform/FileSystem.h"
#include "platform/FolderSwap.h"
#include "platform/InstallFiles.h"
#include "platform/PathOps.h"
#include "platform/TempFolder.h"

namespace quillet::updater {

namespace {

constexpr std::string_view kOldTree = "old";
constexpr std::string_view kNewTree = "new";

void step(const SwapOptions& options, std::string_view name) {
  if (options.beforeStep) options.beforeStep(name);
}

}  // namespace

Result<StagedTree> StagedTree::unpack(const InstallFolder& folder, const std::string& archive,
                                      const SwapOptions& options) {
  step(options, "stage");
  auto stage = platform::TempFolder::createIn(folder.parent(), folder.stagePrefix());
  if (!stage) return fail("extraction failed", stage.error());
  std::string unpacked = stage->path() + "/" + std::string(kNewTree);
  platform::ZipLimits limits = options.limits;
  if (options.beforeStep) {
    limits.beforeEntry = [&options](std::string_view name) { options.beforeStep("entry " + std::string(name)); };
  }
  if (auto made = platform::makeDirectories(unpacked, 0755); !made) return fail("extraction failed", made.error());
  if (auto extracted = platform::extractZip(archive, unpacked, limits); !extracted) {
    return fail("extraction failed", extracted.error());
  }
  auto tree = findAppBundle(unpacked);
  if (!tree) return std::unexpected(tree.error());
  return StagedTree(stage->release(), *tree);
}

// A moved-from string has no guaranteed value, so the source is emptied explicitly; otherwise its
// destructor could remove the folder the new object now owns.
StagedTree::StagedTree(StagedTree&& other) noexcept
    : stage_(std::exchange(other.stage_, std::string())), tree_(std::move(other.tree_)) {}

StagedTree::~StagedTree() {
  if (!stage_.empty()) static_cast<void>(platform::removeTree(stage_));
}

Result<std::string> StagedTree::swapInto(const InstallFolder& folder, const SwapOptions& options) {
  if (options.exchange) {
    step(options, "exchange");
    auto swapped = platform::exchangePaths(tree_, folder.path());
    if (!swapped) return fail("failed to move current app", swapped.error());
    // True means the two folders changed places, so the old tree now sits at tree_ inside the
    // stage. False is not an error: it leads on to the two renames.
    if (*swapped) return std::exchange(stage_, std::string());
  }
  std::string old = stage_ + "/" + std::string(kOldTree);
  step(options, "move-old");
  if (auto moved = platform::renamePath(folder.path(), old); !moved) {
    return fail("failed to move current app", moved.error());
  }
  step(options, "move-new");
  if (auto moved = platform::renamePath(tree_, folder.path()); !moved) {
    step(options, "move-back");
    static_cast<void>(platform::renamePath(old, folder.path()));
    return fail("failed to copy new app", moved.error());
  }
  return std::exchange(stage_, std::string());
}

Status recoverInstallFolder(const InstallFolder& folder, const StepHook& beforeStep) {
  auto entries = platform::readDirectory(folder.parent());
  if (!entries) return std::unexpected(entries.error());
  Status result = ok();
  std::vector<std::string> stages;
  for (const auto& entry : *entries) {
    if (entry.isDir && entry.name.starts_with(folder.stagePrefix())) stages.push_back(folder.parent() + "/" + entry.name);
  }
  // This has to come before the removal loop, which would delete the old tree together with its
  // stage. A stage whose "old" lacks the marker is passed over.
  if (!platform::entryExists(folder.path())) {
    for (const auto& stage : stages) {
      std::string old = stage + "/" + std::string(kOldTree);
      if (!holdsBundleMarker(old)) continue;
      if (beforeStep) beforeStep("restore");
      if (auto moved = platform::renamePath(old, folder.path()); !moved) result = moved;
      break;
    }
  }
  for (const auto& stage : stages) {
    if (beforeStep) beforeStep("remove " + stage.substr(stage.rfind('/') + 1));
    // The first error is the one kept, and the loop still goes on to the remaining stages.
    if (auto removed = platform::removeTree(stage); !removed && result) result = removed;
  }
  return result;
}

InstallFolder intendedInstallFolder(const InstallFolder& running) {
  // <parent>/.<name>.update-XXXXXX/old
  if (running.name() != kOldTree) return running;
  InstallFolder stage(running.parent());
  const std::string& stageName = stage.name();
  size_t mark = stageName.rfind(".update-");
  // For "/opt/.quillet.update-Ab12Cd/old" the stage name has its mark at 8, so the 7 characters
  // from 1 give "quillet" and the result is "/opt/quillet". A mark below 2 would leave an empty
  // name, and a folder merely called "old" has no such parent; both are returned unchanged.
  if (!stageName.starts_with('.') || mark == std::string::npos || mark < 2) return running;
  return InstallFolder(stage.parent() + "/" + stageName.substr(1, mark - 1));
}

}  // namespace quillet::updater
