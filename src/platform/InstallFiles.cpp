#include "platform/InstallFiles.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/Strings.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"

namespace quillet::platform {

namespace {

// The file-creation mask, read without changing it (umask() would, for every thread at once).
mode_t currentUmask() {
  auto status = readFile("/proc/self/status");
  if (status) {
    for (auto line : splitString(*status, '\n')) {
      if (!line.starts_with("Umask:")) continue;
      auto value = trimSpace(line.substr(6));
      mode_t mask = 0;
      for (char c : value) {
        if (c < '0' || c > '7') return 022;
        mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(c - '0'));
      }
      return mask & 0777;
    }
  }
  return 022;
}

// A plain file (not a link) at `path`, described by `st`, already holds `bytes` with `mode`.
bool holds(const struct stat& st, const std::string& path, std::string_view bytes, mode_t mode) {
  return S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode && static_cast<std::size_t>(st.st_size) == bytes.size() &&
         regularFileHolds(path, bytes);
}

}  // namespace

Status writeFileIfChanged(const std::string& path, std::string_view bytes, mode_t mode) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && holds(st, path, bytes, mode)) return ok();
  return writeFileAtomic(path, bytes, mode);
}

Status replaceFileKeepingMode(const std::string& path, std::string_view bytes, mode_t createMode) {
  struct stat st{};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail("open " + path + ": " + errnoText(EISDIR));
  if (exists && S_ISREG(st.st_mode)) {
    const mode_t own = st.st_mode & 07777;
    if (holds(st, path, bytes, own)) return ok();
    return writeFileAtomic(path, bytes, own);
  }
  // The mask is read only for a file made new, not at every file a start looks at.
  return writeFileAtomic(path, bytes, createMode & ~currentUmask());
}

bool entryExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quillet::platform
