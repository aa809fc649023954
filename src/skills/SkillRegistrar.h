// Registers skill documents with the AI tools: each document goes into ~/.claude/skills,
// ~/.agents/skills and ~/.codex/skills under every name the user may invoke it by, with the
// companion AGENTS.md and CLAUDE.md beside it, plus a Claude slash command rendered from it.
//
// The tools' folders are shared with the user's own skills and commands, so a folder or command
// file that is not ours (SkillFolders.h) is skipped with one line through `log`, never written.
//
// Thread rule: any thread, several at once; writers of one skill write the same bytes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "assets/EmbeddedTree.h"
#include "core/Result.h"
#include "skills/SkillCatalog.h"

namespace quillet::skills {

struct SkillDeps {
  std::function<std::string()> home;                           // "" = unknown
  std::function<void(const std::string&)> log;                 // one line on standard error
  std::function<bool(const std::string&)> commandExists;       // a command on the command path
  assets::EmbeddedTree skillTree = assets::skills();
  assets::EmbeddedTree bundledTree = assets::bundled();
};

// The catalogue row with that id.
std::optional<BundledSkillRecord> findSkillRecord(const std::string& id);

// One file of the built-in tree by its "skills/..." or "bundled/..." path.
// Error: "cannot read embedded <path>: file does not exist".
Result<std::string> readEmbeddedSkillDoc(const SkillDeps& deps, const std::string& path);

class SkillRegistrar {
 public:
  explicit SkillRegistrar(SkillDeps deps);

  // Registers an installed catalogue skill (its command on the path, or its command file ours);
  // for one that is not installed (removed since the caller looked) it writes nothing and says
  // so in one log line. Errors: "unknown skill: <id>", "skill <id> is not installable", "skill
  // <id> has no canonical documentation", and those of installSkillArtifacts.
  Status registerBundledSkill(const std::string& skillId) const;

  // Registers `content` under `skillId` with no command file. Error for an id that is not one
  // safe path element: "invalid skill name: <id>".
  Status installSkillMD(const std::string& skillId, const std::string& content) const;

  // Re-registers every installed catalogue skill; failures are logged per skill.
  void repairBundledSkillRegistrations() const;

  // Errors: "cannot find home dir: ...", "invalid skill name: <id>", "cannot create skill dir
  // <dir>: ...", "cannot write SKILL.md to <dir>: ...", "cannot write AGENTS.md to <dir>: ...",
  // "cannot write CLAUDE.md to <dir>: ...", "cannot create command dir <dir>: ...",
  // "cannot write Claude command <file>: ...". The first failure ends the operation.
  Status installSkillArtifacts(const std::string& skillId, const std::string& content,
                               const std::string& commandFile) const;

  // True when ~/.claude/commands/<commandFile> exists and is ours.
  bool commandFileInstalled(const std::string& commandFile) const;

 private:
  bool installed(const BundledSkill& s) const;
  // Registers `row` when its skill is installed, holding the folders; otherwise writes nothing
  // (one log line when `sayWhenNot`).
  Status registerIfInstalled(const BundledSkillRecord& row, bool sayWhenNot) const;

  SkillDeps deps_;
};

}  // namespace quillet::skills
