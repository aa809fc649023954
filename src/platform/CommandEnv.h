// The environment every child process gets: a command path with the well-known tool folders in
// front (a desktop app inherits a minimal one) and the default Google Workspace account for gog.
// Nothing here fails: unknown home, unreadable files and missing commands give empty values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

using EnvList = std::vector<std::string>;  // "NAME=value", in the order handed to a child

// The common tool folders; the home-relative ones only when the home directory is known.
std::vector<std::string> commonBinDirs();

// `entries` then the parts of `path`, each trimmed, empty and repeated parts dropped.
std::string prependPathEntries(std::string_view path, const std::vector<std::string>& entries);

// ~/.config/quillet/google/account.txt, or "" when the home directory is unknown.
std::string gogDefaultAccountPath();
// That file's content trimmed, or "" when absent or unreadable.
std::string loadGOGAccount();

// PATH rebuilt with `extraDirs` and the common folders in front; GOG_ACCOUNT filled in when
// absent or empty.
EnvList enrichCommandEnv(EnvList env, const std::vector<std::string>& extraDirs);

// The text after "NAME=" of the first entry that has it, or "".
std::string envValue(const EnvList& env, std::string_view name);
// Replaces the first "NAME=" entry, or appends one.
void setEnvValue(EnvList& env, std::string_view name, std::string_view value);

// The current process's environment as a list.
EnvList processEnv();

}  // namespace quillet
