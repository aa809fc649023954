/*
 * Reads facts about the running process on demand, except the program's folder, which
 * recordProgramPath() works out once and keeps behind a mutex for programDir().
 */
#include "platform/ProcessEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/CommandLookup.h"

extern char** environ;

namespace quillet::platform {

std::vector<std::string> environmentList() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  return env;
}

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string hostName() {
  char name[256] = {0};
  // One byte is held back so that a truncated name still ends in a zero.
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

namespace {
std::mutex gProgramMu;
std::string gProgramDir;
}  // namespace

void recordProgramPath(const char* argv0) {
  std::string dir;
  if (argv0 && *argv0) {
    std::filesystem::path path(argv0);
    if (path.string().find('/') == std::string::npos) {
      // Started through PATH: the shell found it there.
      std::string found = lookupCommand(path.string());
      if (!found.empty()) path = found;
    }
    if (path.is_relative()) {
      std::error_code ec;
      auto cwd = std::filesystem::current_path(ec);
      // Started as "./bin/app" in "/home/u", this becomes "/home/u/./bin/app" and the folder
      // "/home/u/bin". If the working directory cannot be read, the path stays relative and the
      // folder is recorded as "".
      if (!ec) path = cwd / path;
    }
    if (path.is_absolute()) dir = path.lexically_normal().parent_path().string();
  }
  std::lock_guard lock(gProgramMu);
  gProgramDir = dir;
}

std::string programDir() {
  std::lock_guard lock(gProgramMu);
  return gProgramDir;
}

Result<std::string> ownExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("readlink /proc/self/exe: " + ec.message());
  return path.string();
}

}  // namespace quillet::platform
