// Reading a configuration file of the user's that we are about to rewrite (the Claude CLI's
// settings, the Codex CLI's config): a linked file stays linked, so the rewrite goes to its
// target, and the file keeps its own permission bits.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

#include "core/Result.h"

namespace quillet::guardrails {

struct UserConfigFile {
  std::filesystem::path path;  // the link's target when `path` was a link
  std::string text;            // empty when there is no file
  mode_t mode = 0;             // the file's own bits, or the new-file mode when there is none
};

// Reads `path`. Nothing there (nor a folder above it) is an empty file with `newMode`.
// Errors: "<what>: <path>: <reason>" when the file cannot be looked at, "<what>: <read error>".
// Not thread-safe against another rewrite of the same file: callers hold their own lock.
Result<UserConfigFile> readUserConfigFile(std::filesystem::path path, mode_t newMode, const std::string& what);

}  // namespace quillet::guardrails
