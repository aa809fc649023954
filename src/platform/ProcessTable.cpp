/*
 * Answers questions about parentage, process groups, working folders and standard input straight
 * from /proc. One helper walks the numeric directory names and another takes a number from a
 * process's stat line; the group and descendant searches combine the two. The ancestor test climbs
 * parent by parent instead, and the last two functions read a symbolic link. Nothing is cached, so
 * an answer can mix moments while processes start and end.
 */
#include "platform/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace quillet::platform {

namespace {

// Fields of /proc/<pid>/stat after the command name, which is in parentheses and may itself
// hold spaces and parentheses: ") S ppid pgrp ...".
enum class StatField { Parent = 1, Group = 2 };

pid_t statField(const std::string& pid, StatField wanted) {
  auto stat = readFile("/proc/" + pid + "/stat");
  if (!stat) return -1;
  // The last parenthesis ends the command name even if the name holds one. From "12 (a) b) S 7 9"
  // this leaves " S 7 9": Parent skips S and reads 7, Group skips S and 7 and reads 9.
  auto close = stat->rfind(')');
  if (close == std::string::npos) return -1;
  const char* p = stat->c_str() + close + 1;
  char* end = nullptr;
  for (int field = 0; field < static_cast<int>(wanted); ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  long value = std::strtol(p, &end, 10);
  return end == p ? -1 : static_cast<pid_t>(value);
}

// Calls `visit` with the name of each process in the table.
template <typename Visit>
void eachProcess(Visit visit) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
  if (!dir) return;
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (!visit(name)) return;
  }
}

}  // namespace

bool groupHasOtherMembers(pid_t group, pid_t except) {
  bool found = false;
  eachProcess([&](const std::string& name) {
    found = std::atoi(name.c_str()) != except && statField(name, StatField::Group) == group;
    return !found;
  });
  return found;
}

std::vector<pid_t> descendantsOf(pid_t root) {
  // One pass over the table records who is whose child, so the walk below reads /proc no further.
  std::multimap<pid_t, pid_t> children;
  eachProcess([&](const std::string& name) {
    children.emplace(statField(name, StatField::Parent), static_cast<pid_t>(std::atoi(name.c_str())));
    return true;
  });
  std::vector<pid_t> below;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t pid = todo.back();
    todo.pop_back();
    for (auto [it, end] = children.equal_range(pid); it != end; ++it) {
      below.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return below;
}

bool isDescendantOf(pid_t pid, pid_t ancestor) {
  if (pid <= 1 || ancestor <= 0 || pid == ancestor) return false;
  // Bounded: pid_max is at most 2^22, and a chain of parents never loops, but a table read while
  // it changes might.
  for (int step = 0; step < 4096 && pid > 1; ++step) {
    // A process that has vanished gives -1, which ends the loop; the check for ancestor <= 0 above
    // keeps that -1 from counting as a match.
    pid = statField(std::to_string(pid), StatField::Parent);
    if (pid == ancestor) return true;
  }
  return false;
}

namespace {

Result<std::string> procLink(pid_t pid, const char* entry) {
  const std::string link = "/proc/" + std::to_string(pid) + "/" + entry;
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n < 0) return fail("readlink " + link + ": " + errnoText(errno));
  // readlink cuts a long target without an error, so a completely filled buffer is treated as cut.
  if (static_cast<size_t>(n) == sizeof target) return fail("readlink " + link + ": " + errnoText(ENAMETOOLONG));
  return std::string(target, static_cast<size_t>(n));
}

}  // namespace

Result<std::string> processFolder(pid_t pid) { return procLink(pid, "cwd"); }

Result<std::string> processTerminal(pid_t pid) { return procLink(pid, "fd/0"); }

}  // namespace quillet::platform
