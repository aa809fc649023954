#include "platform/Trash.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/InstallFiles.h"

namespace quillet::platform {

namespace {

// nftw keeps no user pointer, so the running total lives here for the one walk in progress on
// this thread.
thread_local std::uint64_t walkTotal = 0;

int addEntrySize(const char*, const struct stat* st, int type, struct FTW*) {
  if (type == FTW_F || type == FTW_SL || type == FTW_SLN) walkTotal += static_cast<std::uint64_t>(st->st_size);
  return 0;
}

}  // namespace

TrashFolders userTrashFolders(const std::string& home) {
#ifdef __APPLE__
  if (home.empty()) return {};
  return {home + "/.Trash", home + "/.Trash/.quillet-origins"};
#else
  std::string base;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && dataHome[0] == '/') {
    base = std::string(dataHome) + "/Trash";
  } else {
    if (home.empty()) return {};
    base = home + "/.local/share/Trash";
  }
  return {base + "/files", base + "/info"};
#endif
}

std::string trashFolder(const std::string& home) {
  const std::string files = userTrashFolders(home).files;
#ifdef __APPLE__
  return files;
#else
  return files.empty() ? files : files.substr(0, files.rfind('/'));
#endif
}

Status ensureTrashFolder(const std::string& home) {
  const TrashFolders folders = userTrashFolders(home);
  if (folders.files.empty()) return fail("cannot create trash folder: the home folder is unknown");
  for (const std::string& dir : {folders.files, folders.info}) {
#ifdef __APPLE__
    if (dir != folders.files) continue;  // the origin record folder is made when first written
#endif
    if (auto made = makeDirectories(dir, 0700); !made) return fail("cannot create trash folder", made.error());
  }
  return ok();
}

Result<TrashEntryFacts> trashEntryFacts(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return fail("stat " + path + ": " + errnoText(errno));
  TrashEntryFacts facts;
  facts.isDir = S_ISDIR(st.st_mode);
  facts.modifiedUnix = static_cast<std::int64_t>(st.st_mtime);
  if (!facts.isDir) {
    facts.size = static_cast<std::uint64_t>(st.st_size);
    return facts;
  }
  walkTotal = 0;
  // FTW_PHYS: links are counted as links and never followed out of the Trash.
  ::nftw(path.c_str(), addEntrySize, 16, FTW_PHYS);
  facts.size = walkTotal;
  return facts;
}

Status moveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ok();
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without RENAME_NOREPLACE: look, then link-free rename. The window between
    // the two is the best such a file system offers.
    if (entryExists(to)) return fail("rename " + from + ": " + errnoText(EEXIST));
    if (::rename(from.c_str(), to.c_str()) == 0) return ok();
    err = errno;
  }
  return fail("rename " + from + ": " + errnoText(err));
}

}  // namespace quillet::platform
