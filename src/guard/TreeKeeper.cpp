/*
 * Puts items into the Trash just before they are removed or truncated. beforeRemove tries three
 * destinations in turn: a place inside the entry of the nearest removed ancestor, the folder's own
 * earlier entry, then a newly reserved one. entries_ changes only once the item is kept, so a
 * failed call leaves the map as it was. beforeTruncate works apart from that map and remembers
 * files by device and inode in copied_.
 */
#include "guard/TreeKeeper.h"

#include <vector>

namespace quillet::guard {

namespace {

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "/a/b" gives "/a", while "/a" and a name without a slash give "/", so the climb in
  // entryFolderHolding ends at "/".
  if (slash == 0 || slash == std::string::npos) return "/";
  return path.substr(0, slash);
}

std::string leafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

TreeKeeper::TreeKeeper(platform::TrashFolders trash, std::int64_t startNs, std::uint64_t copyLimit)
    : trash_(std::move(trash)), startNs_(startNs), copyLimit_(copyLimit) {}

bool TreeKeeper::isOwn(const platform::FileFacts& facts) const {
  // An unknown birth time counts as not own, and so does one equal to the start time.
  return facts.bornNs && *facts.bornNs > startNs_;
}

bool TreeKeeper::holdsChildrenOf(const std::string& folder) const {
  // The trailing slash keeps "/a/bc" out of the range when the folder is "/a/b".
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.starts_with(prefix); ++it) {
    // The range also covers deeper items: for "/a" it includes "/a/b/c", whose parent is "/a/b"
    // and which does not count.
    if (parentOf(it->first) == folder) return true;
  }
  return false;
}

std::string TreeKeeper::entryFolderHolding(const std::string& path, std::string& relative) const {
  // The climb begins at the parent, so an entry for the path itself is not returned, and the
  // nearest ancestor wins. With an entry for "/t/d", the path "/t/d/x/y" yields relative "x/y".
  for (std::string p = parentOf(path); p != "/"; p = parentOf(p)) {
    auto it = entries_.find(p);
    if (it != entries_.end()) {
      relative = path.substr(p.size() + 1);
      return it->second;
    }
  }
  return "";
}

Status TreeKeeper::beforeRemove(const std::string& path, const platform::FileFacts& facts) {
  std::string dest;
  std::string newEntry;
  std::string relative;
  if (std::string holder = entryFolderHolding(path, relative); !holder.empty()) {
    // Re-create the folders between the entry's top and the item, as they were.
    std::string at = trash_.files + "/" + holder;
    // Cuts the slash and the relative part off again: "/t/d/x/y" is 8 characters, less 3 and 1
    // leaves "/t/d".
    std::string source = path.substr(0, path.size() - relative.size() - 1);
    size_t start = 0;
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
      const std::string part = relative.substr(start, slash - start);
      source += "/" + part;
      at += "/" + part;
      auto folder = platform::fileFacts(source);
      mode_t mode = folder && *folder ? (*folder)->mode : 0700;
      if (auto made = platform::ensureFolderLike(at, mode); !made) return made;
      start = slash + 1;
    }
    dest = at + "/" + relative.substr(start);
    // Taken (a file of the same name was kept before): the item gets an entry of its own.
    auto there = platform::fileFacts(dest);
    // Only a folder meeting a folder may share the place; a failed lookup also sends the item to
    // an entry of its own.
    if (!there || (*there && !(facts.isDir && (*there)->isDir))) dest.clear();
  }
  if (dest.empty() && facts.isDir) {
    // Already an entry of its own (made while something in it was removed first): it stays one.
    if (auto it = entries_.find(path); it != entries_.end()) dest = trash_.files + "/" + it->second;
  }
  if (dest.empty()) {
    auto reserved = platform::reserveTrashEntry(trash_, path);
    if (!reserved) return std::unexpected(reserved.error());
    newEntry = *reserved;
    dest = trash_.files + "/" + newEntry;
  }

  Status kept = facts.isDir ? platform::ensureFolderLike(dest, facts.mode)
                            : platform::keepFileAt(path, dest, false, copyLimit_);
  if (!kept) {
    // Only an entry reserved by this call is dropped. A joined or reused one holds items kept
    // earlier.
    if (!newEntry.empty()) platform::dropTrashEntry(trash_, newEntry, false);
    return kept;
  }
  if (!facts.isDir) {
    // A file that joined an ancestor's entry gets no record, since the ancestor's record already
    // covers it.
    if (!newEntry.empty()) entries_[path] = newEntry;
    return ok();
  }

  // The folder is empty now: gather the entries of what was directly inside it.
  std::vector<std::string> children;
  const std::string prefix = path + "/";
  for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.starts_with(prefix); ++it) {
    // Paths are collected first because the next loop erases from entries_, which would invalidate
    // this iterator.
    if (parentOf(it->first) == path) children.push_back(it->first);
  }
  for (const auto& child : children) {
    const std::string name = entries_[child];
    // A child that cannot be moved keeps its entry and its record, and the removal still goes
    // ahead.
    if (platform::moveNoReplace(trash_.files + "/" + name, dest + "/" + leafOf(child))) {
      platform::dropTrashEntry(trash_, name, false);
      entries_.erase(child);
    }
  }
  if (!newEntry.empty()) entries_[path] = newEntry;
  return ok();
}

Status TreeKeeper::beforeTruncate(const std::string& path, const platform::FileFacts& facts, int fd) {
  // Inserting claims the file by identity, so a second name for the same inode is not copied
  // again.
  if (!copied_.insert({facts.dev, facts.ino}).second) return ok();
  auto reserved = platform::reserveTrashEntry(trash_, path);
  if (!reserved) {
    copied_.erase({facts.dev, facts.ino});
    return std::unexpected(reserved.error());
  }
  const std::string dest = trash_.files + "/" + *reserved;
  Status kept = fd >= 0 ? platform::keepOpenFileAt(fd, dest, copyLimit_)
                        : platform::keepFileAt(path, dest, true, copyLimit_);
  if (!kept) {
    platform::dropTrashEntry(trash_, *reserved, false);
    // Giving the claim back lets the next truncation of this file try again.
    copied_.erase({facts.dev, facts.ino});
  }
  return kept;
}

}  // namespace quillet::guard
