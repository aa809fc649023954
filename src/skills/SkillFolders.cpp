/*
 * Judges from what is on disk whether a skill folder or command file may be written or removed,
 * and supplies the paths and the lock used around such changes. Registering and removing both ask
 * here first and act afterwards. Check and change are separate steps, so only the lock keeps
 * another thread of this process from coming between them.
 */
#include "skills/SkillFolders.h"

#include <algorithm>

#include "platform/EntryKind.h"
#include "platform/FileSystem.h"
#include "platform/PathOps.h"
#include "skills/SkillDocument.h"

namespace quillet::skills {

const std::vector<std::string>& skillFolderFiles() {
  // Leaves the marker out, because the ownership check handles it separately; the remover appends
  // it to its own copy.
  static const std::vector<std::string> files = {"SKILL.md", "AGENTS.md", "CLAUDE.md"};
  return files;
}

Result<Ownership> skillFolderOwnership(const std::string& dir, std::string_view expectedName) {
  auto info = platform::entryInfo(dir);
  if (!info) return std::unexpected(info.error());
  if (info->kind == platform::EntryKind::Absent) return Ownership::Absent;
  if (info->kind != platform::EntryKind::Directory) return Ownership::NotOurs;

  auto marker = platform::entryInfo(dir + "/" + std::string(kSkillMarkerFile));
  if (!marker) return std::unexpected(marker.error());
  // The marker settles it before the contents are looked at, so a folder stays ours after the user
  // adds files to it. A link or folder with the marker's name does not count.
  if (marker->kind == platform::EntryKind::File) return Ownership::Ours;
  if (marker->kind != platform::EntryKind::Absent) return Ownership::NotOurs;

  auto entries = platform::readDirectory(dir);
  if (!entries) return std::unexpected(entries.error());
  if (entries->empty()) return Ownership::Ours;
  bool hasSkillDoc = false;
  // One foreign entry is enough: SKILL.md beside notes.txt is not ours, nor is a SKILL.md that is
  // a link.
  for (const auto& entry : *entries) {
    auto kind = platform::entryInfo(dir + "/" + entry.name);
    if (!kind) return std::unexpected(kind.error());
    const auto& ours = skillFolderFiles();
    if (std::find(ours.begin(), ours.end(), entry.name) == ours.end()) return Ownership::NotOurs;
    if (kind->kind != platform::EntryKind::File) return Ownership::NotOurs;
    if (entry.name == "SKILL.md") hasSkillDoc = true;
  }
  // Only our three files: ours when the document is the one we would have written.
  if (!hasSkillDoc || expectedName.empty()) return Ownership::NotOurs;
  auto doc = platform::readFile(dir + "/SKILL.md");
  if (!doc) return std::unexpected(doc.error());
  // A document without a name yields "", which cannot match, as an empty expectedName was turned
  // away above.
  return frontMatterName(*doc) == expectedName ? Ownership::Ours : Ownership::NotOurs;
}

Result<Ownership> commandFileOwnership(const std::string& path) {
  auto info = platform::entryInfo(path);
  if (!info) return std::unexpected(info.error());
  if (info->kind == platform::EntryKind::Absent) return Ownership::Absent;
  if (info->kind != platform::EntryKind::File) return Ownership::NotOurs;
  auto text = platform::readFile(path);
  if (!text) return std::unexpected(text.error());
  // Only the start is compared, so edits below the header leave the file ours.
  return text->starts_with(claudeCommandHeader()) ? Ownership::Ours : Ownership::NotOurs;
}

std::vector<std::string> skillRoots(const std::string& home) {
  return {home + "/.claude/skills", home + "/.agents/skills", home + "/.codex/skills"};
}

std::string claudeCommandDir(const std::string& home) { return home + "/.claude/commands"; }

std::unique_lock<std::mutex> holdSkillFolders() {
  // Not recursive: code that already holds it must call installSkillArtifacts or removeSkillMD,
  // which do not lock, and not the public functions around them.
  static std::mutex folders;
  return std::unique_lock(folders);
}

}  // namespace quillet::skills
