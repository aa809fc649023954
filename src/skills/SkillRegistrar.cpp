/*
 * Writes a skill's document, its companions and our marker into the AI tools' folders, then the
 * slash command if the skill has one. Catalogue skills, whether registered singly or in the repair
 * run, pass through registerIfInstalled, which reads the document, takes the folder lock and
 * checks that the skill is installed. Free-standing documents skip that check and take the lock in
 * installSkillMD. Both routes end in installSkillArtifacts, which does not lock by itself.
 */
#include "skills/SkillRegistrar.h"

#include "platform/EntryKind.h"
#include "platform/FileSystem.h"
#include "skills/SkillDocument.h"
#include "skills/SkillFolders.h"

namespace quillet::skills {

std::optional<BundledSkillRecord> findSkillRecord(const std::string& id) {
  for (auto& row : bundledSkillRecords()) {
    // The row is moved out of the list, which is sound only while bundledSkillRecords gives each
    // caller a list of its own; a shared one would be left with an emptied row.
    if (row.skill.id == id) return std::move(row);
  }
  return std::nullopt;
}

// The prefix picks the tree and is cut off before the lookup: "skills/pdf/SKILL.md" is searched as
// "pdf/SKILL.md". A path with neither prefix leaves the pointer null and gets the same error as a
// file that is not there.
Result<std::string> readEmbeddedSkillDoc(const SkillDeps& deps, const std::string& path) {
  const assets::EmbeddedFile* file = nullptr;
  if (path.starts_with("skills/")) {
    file = assets::findFile(deps.skillTree, std::string_view(path).substr(7));
  } else if (path.starts_with("bundled/")) {
    file = assets::findFile(deps.bundledTree, std::string_view(path).substr(8));
  }
  if (file == nullptr) return fail("cannot read embedded " + path + ": file does not exist");
  return std::string(file->bytes);
}

SkillRegistrar::SkillRegistrar(SkillDeps deps) : deps_(std::move(deps)) {}

bool SkillRegistrar::installed(const BundledSkill& s) const {
  // A command file of ours is proof enough by itself. Otherwise the command on the path decides,
  // if the skill names one. With neither field set the skill counts as installed; with only a
  // command file that is absent or not ours, it does not.
  if (!s.commandFile.empty() && commandFileInstalled(s.commandFile)) return true;
  if (!s.cliCommand.empty()) return deps_.commandExists(s.cliCommand);
  return s.commandFile.empty();
}

Status SkillRegistrar::registerBundledSkill(const std::string& skillId) const {
  auto row = findSkillRecord(skillId);
  if (!row) return fail("unknown skill: " + skillId);
  if (row->skill.comingSoon) return fail("skill " + skillId + " is not installable");
  // Asked for on what the page saw a moment ago: a skill removed since then stays removed.
  return registerIfInstalled(*row, /*sayWhenNot=*/true);
}

Status SkillRegistrar::registerIfInstalled(const BundledSkillRecord& row, bool sayWhenNot) const {
  const std::string& id = row.skill.id;
  if (row.skillDocPath.empty()) return fail("skill " + id + " has no canonical documentation");
  auto doc = readEmbeddedSkillDoc(deps_, row.skillDocPath);
  if (!doc) return std::unexpected(doc.error());
  auto held = holdSkillFolders();
  // Checked with the lock held, so a removal cannot run between this answer and the writes below
  // and have its work undone.
  if (!installed(row.skill)) {
    if (sayWhenNot) deps_.log("skills: " + id + " is not installed; nothing registered");
    return ok();
  }
  return installSkillArtifacts(id, *doc, row.skill.commandFile);
}

Status SkillRegistrar::installSkillMD(const std::string& skillId, const std::string& content) const {
  auto held = holdSkillFolders();
  return installSkillArtifacts(skillId, content, "");
}

Status SkillRegistrar::installSkillArtifacts(const std::string& skillId, const std::string& content,
                                             const std::string& commandFile) const {
  const std::string home = deps_.home();
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");
  // Both names become path elements, so they are refused before anything is written.
  if (!isSafeSkillName(skillId)) return fail("invalid skill name: " + skillId);
  if (!commandFile.empty() && (!isSafeSkillName(commandFile) || commandFileStem(commandFile).empty())) {
    return fail("invalid skill name: " + commandFile);
  }

  // Companions are optional here: a failed read is not returned, and each is written below only if
  // it was found and is not empty.
  auto agents = readEmbeddedSkillDoc(deps_, "bundled/AGENTS.md");
  auto claude = readEmbeddedSkillDoc(deps_, "bundled/CLAUDE.md");
  // Taken from the document about to be written, so a folder without our marker can still be
  // recognised when it already holds a document of that name.
  const std::string expectedName = frontMatterName(content);

  for (const auto& root : skillRoots(home)) {
    // With front-matter name "pdf-tool", id "pdf" and command file "pdf.md" the names are
    // "pdf-tool" and "pdf", which makes six folders over the three roots.
    for (const auto& name : skillDirNamesForContent(content, skillId, commandFile)) {
      const std::string dir = root + "/" + name;
      auto owner = skillFolderOwnership(dir, expectedName);
      if (!owner) return fail("cannot create skill dir " + dir, owner.error());
      // A folder of the user's costs only that one place; the remaining names and roots are still
      // registered.
      if (*owner == Ownership::NotOurs) {
        deps_.log("skills: skipped " + dir + ": not created by quillet");
        continue;
      }
      if (auto made = platform::makeDirectories(root, 0755); !made) {
        return fail("cannot create skill dir " + dir, made.error());
      }
      if (auto made = platform::makeDirectory(dir, 0755); !made) {
        return fail("cannot create skill dir " + dir, made.error());
      }
      // The marker goes in first. If a later write fails, the folder is still known as ours and
      // can be repaired or removed; without it, a folder holding AGENTS.md but no SKILL.md would
      // count as the user's.
      if (auto w = platform::writeFileAtomic(dir + "/" + std::string(kSkillMarkerFile), kSkillMarkerText, 0644); !w) {
        return fail("cannot create skill dir " + dir, w.error());
      }
      if (auto w = platform::writeFileAtomic(dir + "/SKILL.md", content, 0644); !w) {
        return fail("cannot write SKILL.md to " + dir, w.error());
      }
      if (agents && !agents->empty()) {
        if (auto w = platform::writeFileAtomic(dir + "/AGENTS.md", *agents, 0644); !w) {
          return fail("cannot write AGENTS.md to " + dir, w.error());
        }
      }
      if (claude && !claude->empty()) {
        if (auto w = platform::writeFileAtomic(dir + "/CLAUDE.md", *claude, 0644); !w) {
          return fail("cannot write CLAUDE.md to " + dir, w.error());
        }
      }
    }
  }

  if (commandFile.empty()) return ok();
  const std::string commandDir = claudeCommandDir(home);
  if (auto made = platform::makeDirectories(commandDir, 0755); !made) {
    return fail("cannot create command dir " + commandDir, made.error());
  }
  const std::string commandPath = commandDir + "/" + commandFile;
  auto owner = commandFileOwnership(commandPath);
  if (!owner) return fail("cannot write Claude command " + commandPath, owner.error());
  // Absent and Ours both go on to the write. A command file of the user's is not an error, as the
  // skill folders are already in place.
  if (*owner == Ownership::NotOurs) {
    deps_.log("skills: skipped " + commandPath + ": not created by quillet");
    return ok();
  }
  if (auto w = platform::writeFileAtomic(commandPath, renderClaudeCommand(content), 0644); !w) {
    return fail("cannot write Claude command " + commandPath, w.error());
  }
  return ok();
}

bool SkillRegistrar::commandFileInstalled(const std::string& commandFile) const {
  const std::string home = deps_.home();
  if (home.empty() || !isSafeSkillName(commandFile)) return false;
  auto owner = commandFileOwnership(claudeCommandDir(home) + "/" + commandFile);
  // A failed check counts as not installed, so installed() then falls back on the skill's command.
  return owner && *owner == Ownership::Ours;
}

void SkillRegistrar::repairBundledSkillRegistrations() const {
  for (const auto& row : bundledSkillRecords()) {
    const auto& s = row.skill;
    // A skill with neither field would pass installed() every time, so it is left out here;
    // otherwise each repair would register it unasked.
    if (s.comingSoon || (s.cliCommand.empty() && s.commandFile.empty())) continue;
    // The lock is taken and released per skill, so a removal can run between two of them. A
    // failure is logged and the loop goes on.
    if (auto registered = registerIfInstalled(row, /*sayWhenNot=*/false); !registered) {
      deps_.log("skill registration repair (" + s.id + "): " + registered.error().message);
    }
  }
}

}  // namespace quillet::skills
