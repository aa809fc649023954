// Undoes a skill's set-up and registration: its Homebrew formula or Python packages, the files
// it placed under the home directory, its Claude command file and its registered folders. Every
// step runs even when an earlier one failed; the failures come back together.
//
// Only what is ours is removed (SkillFolders.h): in a folder of ours our files go and then the
// folder itself if nothing else is left in it; a link, a folder or a command file of the user's
// own is skipped with one line through the log.
//
// Thread rule: any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "platform/CommandEnv.h"
#include "skills/SkillRegistrar.h"

namespace quillet::platform {
class ProcessRunner;
}

namespace quillet::skills {

struct RemoverDeps {
  SkillDeps skill;
  const platform::ProcessRunner* runner = nullptr;
  std::function<std::string(const std::string&)> findCommand;  // full path or ""
  std::function<EnvList()> commandEnv;                          // the enriched environment
};

class SkillRemover {
 public:
  explicit SkillRemover(RemoverDeps deps);

  // Errors: "cannot find home dir: ...", "unknown skill: <id>", "skill <id> is not installable",
  // or "uninstall <id>: <failure>; <failure>..." listing every failed step in order.
  Status uninstallSkill(const std::string& skillId) const;

  // Removes our folders named exactly `skillId` from the three roots. Errors: "cannot find home
  // dir: ...", "invalid skill name: <id>".
  Status uninstallSkillMD(const std::string& skillId) const;

  // Success when brew or the formula is absent. Error: "brew uninstall <formula> failed: <output>".
  Status uninstallBrewFormula(const std::string& formula) const;

  // With uv on the command path `uv pip uninstall --python <interpreter>`, else
  // `<interpreter> -m pip uninstall -y`. Success when the interpreter does not exist.
  // Error: "pip uninstall failed: <output>".
  Status uninstallPythonPackages(const std::string& interpreter, const std::vector<std::string>& packages) const;

  // Deletes a file, link or empty folder; absent is success.
  static Status removeIfExists(const std::string& path);

 private:
  // uninstallSkillMD with the folders already held.
  Status removeSkillMD(const std::string& skillId) const;
  // Removes our files from <root>/<name> in every root, and the folders left empty.
  void removeSkillFolders(const std::string& home, const std::string& name, const std::string& expectedName,
                          std::vector<std::string>& failures) const;

  RemoverDeps deps_;
};

}  // namespace quillet::skills
