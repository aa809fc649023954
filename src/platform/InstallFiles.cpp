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

}  // namespace

Status replaceFileKeepingMode(const std::string& path, std::string_view bytes, mode_t createMode) {
  mode_t mode = createMode & ~currentUmask();
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail("open " + path + ": " + errnoText(EISDIR));
    if (S_ISREG(st.st_mode)) {
      // Already in place: nothing is written, so starting the app costs no disk writes and
      // a program that watches the file sees no change.
      if (static_cast<std::size_t>(st.st_size) == bytes.size() && regularFileHolds(path, bytes)) return ok();
      mode = st.st_mode & 07777;
    }
  }
  return writeFileAtomic(path, bytes, mode);
}

bool entryExists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace quillet::platform
