// The workspace folder every terminal and AI session starts in, always ~/quillet, and the two
// companion documents (AGENTS.md, CLAUDE.md) the AI tools read there.
//
// Companion documents the user already has, even edited or emptied ones, are never overwritten;
// only missing ones are written.
#pragma once

#include <functional>
#include <string>

#include "core/Result.h"

namespace quillet::setup {

// <home>/quillet, or "" when the home directory is unknown.
std::string defaultWorkspacePath(const std::string& home);

// Whatever was requested, the workspace is the default one.
std::string normalizeWorkspacePath(const std::string& requested, const std::string& home);

// Writes each companion document that is missing (mode 0644) from the embedded copies.
// Errors: "cannot inspect <path>: ...", "cannot read embedded bundled/<name>: ...",
// "cannot write <path>: ..."; the first one ends the operation.
Status ensureWorkspaceCompanionDocs(const std::string& workspace);

// Normalises `requested`, creates the folder with its parents (0755) and restores missing
// companion documents. Failures never fail the caller: each is one line through `logLine`
// ("workspace setup: ..." or "workspace docs setup: ...") and the path is still returned.
std::string ensureWorkspacePath(const std::string& requested, const std::string& home,
                                const std::function<void(const std::string&)>& logLine);

}  // namespace quillet::setup
