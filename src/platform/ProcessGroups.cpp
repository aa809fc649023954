#include "platform/ProcessGroups.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace quillet::platform {

namespace {

// The process group field of /proc/<pid>/stat: the fifth field, counted after the command name,
// which is in parentheses and may itself hold spaces and parentheses.
pid_t groupOf(const std::string& pid) {
  auto stat = readFile("/proc/" + pid + "/stat");
  if (!stat) return -1;
  auto close = stat->rfind(')');
  if (close == std::string::npos) return -1;
  // ") S ppid pgrp": state, parent, group.
  const char* p = stat->c_str() + close + 1;
  char* end = nullptr;
  for (int field = 0; field < 2; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  long group = std::strtol(p, &end, 10);
  return end == p ? -1 : static_cast<pid_t>(group);
}

}  // namespace

bool groupHasOtherMembers(pid_t group, pid_t except) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (std::atoi(name.c_str()) == except) continue;
    if (groupOf(name) == group) return true;
  }
  return false;
}

}  // namespace quillet::platform
