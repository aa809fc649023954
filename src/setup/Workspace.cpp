/*
 * Settles the folder sessions start in and fills it from documents embedded in the program.
 * ensureWorkspacePath drives the rest: it derives the path from the home directory, makes the
 * folder, then adds the absent documents. The folder comes first because creating a file needs an
 * existing parent. Nothing is remembered between calls, so a repeat call checks the disk again.
 */
#include "setup/Workspace.h"

#include <filesystem>

#include "assets/EmbeddedTree.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"

namespace quillet::setup {

namespace {

constexpr mode_t kDocMode = 0644;
constexpr mode_t kWorkspaceMode = 0755;
constexpr const char* kCompanionDocs[] = {"AGENTS.md", "CLAUDE.md"};

Result<std::string_view> readEmbeddedBundledDoc(const std::string& name) {
  const auto* file = assets::findFile(assets::bundled(), name);
  if (!file) return fail("open bundled/" + name + ": file does not exist");
  return file->bytes;
}

}  // namespace

std::string defaultWorkspacePath(const std::string& home) {
  // Without this, an empty home would give the relative path "quillet", which depends on the
  // current directory. "/home/u" gives "/home/u/quillet".
  if (home.empty()) return {};
  return (std::filesystem::path(home) / "quillet").string();
}

std::string normalizeWorkspacePath(const std::string& /*requested*/, const std::string& home) {
  return defaultWorkspacePath(home);
}

Status ensureWorkspaceCompanionDocs(const std::string& workspace) {
  for (const char* name : kCompanionDocs) {
    std::string target = (std::filesystem::path(workspace) / name).string();
    auto exists = platform::checkExists(target);
    // A failed check is not taken as absence; it stops the loop before any later document is
    // tried.
    if (!exists) return fail("cannot inspect " + target, exists.error());
    if (*exists) continue;
    auto bytes = readEmbeddedBundledDoc(name);
    if (!bytes) return fail(std::string("cannot read embedded bundled/") + name, bytes.error());
    // Exclusive creation: a document that appeared since the check is the user's, keep it.
    auto written = platform::createFileExclusive(target, *bytes, kDocMode);
    if (!written) return fail("cannot write " + target, written.error());
  }
  return ok();
}

std::string ensureWorkspacePath(const std::string& requested, const std::string& home,
                                const std::function<void(const std::string&)>& logLine) {
  std::string path = normalizeWorkspacePath(requested, home);
  if (path.empty()) return path;
  if (auto made = platform::makeDirectories(path, kWorkspaceMode); !made) {
    if (logLine) logLine("workspace setup: " + made.error().message);
  }
  // Runs even when the folder could not be made, so one call can log two lines.
  if (auto docs = ensureWorkspaceCompanionDocs(path); !docs) {
    if (logLine) logLine("workspace docs setup: " + docs.error().message);
  }
  return path;
}

}  // namespace quillet::setup
