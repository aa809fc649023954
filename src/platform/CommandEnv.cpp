/*
 * Builds a child's environment as a list of "NAME=value" strings. enrichCommandEnv() does the main
 * work: it reads PATH with envValue(), puts folders in front through prependPathEntries(), writes
 * it back with setEnvValue(), then fills in GOG_ACCOUNT from a file if needed. The list is passed
 * by value, so the process's own environment is only read.
 */
#include "platform/CommandEnv.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/Home.h"
#include "core/Strings.h"
#include "platform/ProcessEnvironment.h"

namespace quillet {

namespace {

// True when `entry` begins with "NAME=".
bool isAssignmentOf(std::string_view entry, std::string_view name) {
  // The size test comes first so that the index is in range. The '=' test keeps "PATH" from
  // matching "PATHEXT=x".
  return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

}  // namespace

std::vector<std::string> commonBinDirs() {
  std::vector<std::string> dirs;
  const std::string home = homeDir();
  if (!home.empty()) {
    // List order is lookup priority: an earlier folder wins when two hold the same command. No
    // folder is checked for existence.
    for (const char* rel : {"/quillet/venv/bin", "/.config/quillet/bin", "/.local/bin", "/.bun/bin",
                            "/.npm/bin", "/.cargo/bin", "/go/bin"}) {
      dirs.push_back(home + rel);
    }
  }
  for (const char* dir : {"/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
    dirs.emplace_back(dir);
  }
  // Where Homebrew lives on Linux: the shared prefix, or a prefix in the home folder.
  dirs.emplace_back("/home/linuxbrew/.linuxbrew/bin");
  dirs.emplace_back("/home/linuxbrew/.linuxbrew/sbin");
  if (!home.empty()) dirs.push_back(home + "/.linuxbrew/bin");
  return dirs;
}

std::string prependPathEntries(std::string_view path, const std::vector<std::string>& entries) {
  std::vector<std::string> result;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string_view part) {
    std::string trimmed(trimSpace(part));
    // The first occurrence keeps its place. Entries {"/a", "/b"} with path "/usr/bin::/a" give
    // "/a:/b:/usr/bin"; the empty part, which would mean the working folder, goes too.
    if (trimmed.empty() || !seen.insert(trimmed).second) return;
    result.push_back(std::move(trimmed));
  };
  for (const auto& e : entries) add(e);
  for (auto part : splitString(path, ':')) add(part);
  return joinStrings(result, ":");
}

std::string gogDefaultAccountPath() {
  const std::string home = homeDir();
  if (home.empty()) return {};
  return home + "/.config/quillet/google/account.txt";
}

std::string loadGOGAccount() {
  const std::string path = gogDefaultAccountPath();
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return {};
  return std::string(trimSpace(buffer.str()));
}

std::string envValue(const EnvList& env, std::string_view name) {
  for (const auto& entry : env) {
    if (isAssignmentOf(entry, name)) return entry.substr(name.size() + 1);
  }
  return {};
}

void setEnvValue(EnvList& env, std::string_view name, std::string_view value) {
  std::string replacement = std::string(name) + "=" + std::string(value);
  // Only the first match changes, which is also the one envValue() reads, so the two agree even
  // when a name is repeated.
  for (auto& entry : env) {
    if (isAssignmentOf(entry, name)) {
      entry = std::move(replacement);
      return;
    }
  }
  env.push_back(std::move(replacement));
}

EnvList enrichCommandEnv(EnvList env, const std::vector<std::string>& extraDirs) {
  std::string current = envValue(env, "PATH");
  // An unset and an empty PATH are treated alike: both fall back to this process's own.
  if (current.empty()) {
    const char* own = std::getenv("PATH");
    current = own ? own : "";
  }
  // extraDirs lead, so they win over the common folders, and both win over the inherited PATH.
  std::vector<std::string> front = extraDirs;
  for (auto& dir : commonBinDirs()) front.push_back(std::move(dir));
  setEnvValue(env, "PATH", prependPathEntries(current, front));
  // An account already set in the list is kept, and the file is then not read.
  if (envValue(env, "GOG_ACCOUNT").empty()) {
    std::string account = loadGOGAccount();
    if (!account.empty()) setEnvValue(env, "GOG_ACCOUNT", account);
  }
  return env;
}

EnvList processEnv() { return platform::environmentList(); }

}  // namespace quillet
