/*
 * Takes a skill off the machine: Homebrew formula, Python packages, listed paths under home,
 * command file and skill folders. Once its opening checks pass, uninstallSkill tries every step
 * that applies, collects the failures and joins them into one error. Command files and skill
 * folders are deleted only after the ownership check calls them ours. The two uninstall entry
 * points for skills take the folder lock; the helpers they call rely on it being held.
 */
#include "skills/SkillRemover.h"

#include <algorithm>

#include "core/Strings.h"
#include "platform/EntryKind.h"
#include "platform/PathOps.h"
#include "platform/ProcessRunner.h"
#include "skills/SkillDocument.h"
#include "skills/SkillFolders.h"

namespace quillet::skills {

namespace {

std::string combinedOutput(const platform::ProcessResult& r) {
  return std::string(trimSpace(r.out + r.err));
}

}  // namespace

SkillRemover::SkillRemover(RemoverDeps deps) : deps_(std::move(deps)) {}

// Never deletes recursively: a directory that still holds something is left and reported as a
// failure. A link to a directory is not of kind Directory, so it goes to removeEntry and the
// directory behind it stays.
Status SkillRemover::removeIfExists(const std::string& path) {
  auto info = platform::entryInfo(path);
  if (!info) return std::unexpected(info.error());
  if (info->kind == platform::EntryKind::Absent) return ok();
  if (info->kind == platform::EntryKind::Directory) {
    auto gone = platform::removeDirectoryIfEmpty(path);
    if (!gone) return std::unexpected(gone.error());
    if (!*gone) return fail("remove " + path + ": directory not empty");
    return ok();
  }
  return platform::removeEntry(path);
}

void SkillRemover::removeSkillFolders(const std::string& home, const std::string& name,
                                      const std::string& expectedName, std::vector<std::string>& failures) const {
  for (const auto& root : skillRoots(home)) {
    const std::string dir = root + "/" + name;
    auto owner = skillFolderOwnership(dir, expectedName);
    // Trouble in one root is noted and the next root is still tried.
    if (!owner) {
      failures.push_back(owner.error().message);
      continue;
    }
    if (*owner == Ownership::Absent) continue;
    if (*owner == Ownership::NotOurs) {
      deps_.skill.log("skills: skipped " + dir + ": not created by quillet");
      continue;
    }
    bool failed = false;
    std::vector<std::string> files = skillFolderFiles();
    // The marker comes last, so a process that stops before reaching it leaves a folder the next
    // check still takes as ours.
    files.emplace_back(kSkillMarkerFile);
    for (const auto& file : files) {
      if (auto removed = platform::removeEntry(dir + "/" + file); !removed) {
        failures.push_back(removed.error().message);
        failed = true;
      }
    }
    // With one of our files still there the folder cannot be empty, and trying would only report
    // the same trouble twice.
    if (failed) continue;
    // Anything the user added keeps the folder in place. Its marker is gone by then, so later
    // checks see that folder as the user's.
    auto gone = platform::removeDirectoryIfEmpty(dir);
    if (!gone) {
      failures.push_back(gone.error().message);
    } else if (!*gone) {
      deps_.skill.log("skills: kept " + dir + ": it holds files quillet did not create");
    }
  }
}

Status SkillRemover::uninstallSkill(const std::string& skillId) const {
  const std::string home = deps_.skill.home();
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");
  auto row = findSkillRecord(skillId);
  if (!row) return fail("unknown skill: " + skillId);
  if (row->skill.comingSoon) return fail("skill " + skillId + " is not installable");

  // Held through the brew and pip runs as well, so a registration asked for meanwhile waits and
  // then judges the skill by what is left.
  auto held = holdSkillFolders();
  std::vector<std::string> failures;
  auto note = [&](const Status& s) {
    if (!s) failures.push_back(s.error().message);
  };
  if (!row->brewFormula.empty()) note(uninstallBrewFormula(row->brewFormula));
  if (!row->pythonPackages.empty()) {
    note(uninstallPythonPackages(home + "/quillet/venv/bin/python3", row->pythonPackages));
  }
  for (const auto& rel : row->removeHomePaths) note(removeIfExists(home + "/" + rel));

  const std::string& commandFile = row->skill.commandFile;
  if (!commandFile.empty()) {
    const std::string commandPath = claudeCommandDir(home) + "/" + commandFile;
    auto owner = commandFileOwnership(commandPath);
    // An absent command file matches none of the branches and passes without a message.
    if (!owner) {
      failures.push_back(owner.error().message);
    } else if (*owner == Ownership::Ours) {
      note(removeIfExists(commandPath));
    } else if (*owner == Ownership::NotOurs) {
      deps_.skill.log("skills: skipped " + commandPath + ": not created by quillet");
    }
    // The folders we may have registered: the stem, then the id, then the document's own name.
    std::string expectedName;
    // If the document cannot be read, expectedName stays "", and then only folders that carry our
    // marker or are empty are removed.
    if (auto doc = readEmbeddedSkillDoc(deps_.skill, row->skillDocPath); doc) expectedName = frontMatterName(*doc);
    // Empty content has no front-matter name, so the stem leads the list. With command file
    // "pdf.md" and id "pdf-tools" the names are "pdf" and "pdf-tools"; a document name of "pdf"
    // adds nothing below.
    std::vector<std::string> names = skillDirNamesForContent("", skillId, commandFile);
    // The document's name is about to become a path element, so it has to pass the same check as
    // the others.
    if (isSafeSkillName(expectedName) && std::find(names.begin(), names.end(), expectedName) == names.end()) {
      names.push_back(expectedName);
    }
    for (const auto& name : names) removeSkillFolders(home, name, expectedName, failures);
  } else {
    // Calls the variant that does not lock; uninstallSkillMD would try to take the mutex this
    // thread already holds.
    note(removeSkillMD(skillId));
  }

  if (failures.empty()) return ok();
  return fail("uninstall " + skillId + ": " + joinStrings(failures, "; "));
}

Status SkillRemover::uninstallSkillMD(const std::string& skillId) const {
  auto held = holdSkillFolders();
  return removeSkillMD(skillId);
}

// Reports only an unknown home or an unusable id; trouble met in the folders is collected and
// dropped. The empty expected name means that a folder without our marker is removed only if it is
// empty.
Status SkillRemover::removeSkillMD(const std::string& skillId) const {
  const std::string home = deps_.skill.home();
  if (home.empty()) return fail("cannot find home dir: $HOME is not defined");
  if (!isSafeSkillName(skillId)) return fail("invalid skill name: " + skillId);
  std::vector<std::string> ignored;
  removeSkillFolders(home, skillId, "", ignored);
  return ok();
}

Status SkillRemover::uninstallBrewFormula(const std::string& formula) const {
  const std::string brew = deps_.findCommand("brew");
  // Without brew there is no formula to remove, which counts as success.
  if (brew.empty()) return ok();
  platform::ProcessSpec list;
  list.argv = {brew, "list", "--formula", formula};
  list.env = deps_.commandEnv();
  list.stdoutMode = platform::OutputMode::Discard;
  list.stderrMode = platform::OutputMode::Discard;
  auto listed = deps_.runner->run(list);
  // The listing is only a probe, so its output is discarded. A non-zero exit is read as the
  // formula not being installed, and a listing that cannot be started also ends here without an
  // error.
  if (!listed || !listed->succeeded()) return ok();

  platform::ProcessSpec uninstall;
  uninstall.argv = {brew, "uninstall", formula};
  uninstall.env = list.env;
  // Sends the error text into the captured output, so the failure message below can quote what
  // brew said.
  uninstall.stderrMode = platform::OutputMode::ToStdout;
  auto removed = deps_.runner->run(uninstall);
  if (!removed) return fail("brew uninstall " + formula + " failed: " + removed.error().message);
  if (!removed->succeeded()) return fail("brew uninstall " + formula + " failed: " + combinedOutput(*removed));
  return ok();
}

Status SkillRemover::uninstallPythonPackages(const std::string& interpreter,
                                             const std::vector<std::string>& packages) const {
  auto exists = platform::checkExists(interpreter);
  if (!exists) return std::unexpected(exists.error());
  // No interpreter means no managed environment, hence no packages to take out.
  if (!*exists) return ok();

  platform::ProcessSpec spec;
  // The managed environment is made by uv and has no pip of its own; pip is the fallback.
  if (const std::string uv = deps_.findCommand("uv"); !uv.empty()) {
    spec.argv = {uv, "pip", "uninstall", "--python", interpreter};
  } else {
    // -y answers pip's confirmation question in advance, since nobody is there to reply.
    spec.argv = {interpreter, "-m", "pip", "uninstall", "-y"};
  }
  // The package names close the command line in both forms, so they are appended once here.
  spec.argv.insert(spec.argv.end(), packages.begin(), packages.end());
  spec.env = deps_.commandEnv();
  spec.stderrMode = platform::OutputMode::ToStdout;
  auto result = deps_.runner->run(spec);
  if (!result) return fail("pip uninstall failed: " + result.error().message);
  if (!result->succeeded()) return fail("pip uninstall failed: " + combinedOutput(*result));
  return ok();
}

}  // namespace quillet::skills
