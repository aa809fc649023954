// The Skills bound methods: each forwards to the skills subsystem with the app's home
// directory, log and command lookup.
#include "app/App.h"
#include "core/Home.h"
#include "platform/CommandEnv.h"
#include "platform/CommandLookup.h"
#include "skills/SkillExtractor.h"
#include "skills/SkillRegistrar.h"
#include "skills/SkillRemover.h"

namespace quillet {

// The log and commandExists callbacks capture this App, so the returned struct and its copies must
// not be used after the App is gone. The home folder is looked up at each call, not fixed here.
skills::SkillDeps App::skillDeps() const {
  skills::SkillDeps deps;
  deps.home = [] { return homeDir(); };
  deps.log = [this](const std::string& line) { logLine(line); };
  deps.commandExists = [this](const std::string& name) { return CheckCommandExists(name); };
  return deps;
}

skills::RemoverDeps App::skillRemoverDeps() const {
  skills::RemoverDeps deps;
  deps.skill = skillDeps();
  // A borrowed pointer: runner_ keeps ownership and must outlive the remover.
  deps.runner = runner_.get();
  // Returns the path itself, empty when nothing is found. It skips CheckCommandExists, so mock
  // mode does not hide commands here as it does for commandExists.
  deps.findCommand = [](const std::string& name) { return platform::lookupCommand(name, {.commonFolders = true}); };
  // Built when called, so it reflects the process environment at that moment.
  deps.commandEnv = [] { return enrichCommandEnv(processEnv(), {}); };
  return deps;
}

Status App::ExtractSkills() { return skills::SkillExtractor([] { return homeDir(); }).extract(); }

std::vector<skills::BundledSkill> App::GetBundledSkills() const { return skills::bundledSkills(); }

std::string App::GetSkillsDir() const { return skills::SkillExtractor([] { return homeDir(); }).skillsDir(); }

// A registrar is made for each call with fresh callbacks, so this App keeps no registrar state
// between calls.
Status App::RegisterBundledSkill(const std::string& skillId) {
  return skills::SkillRegistrar(skillDeps()).registerBundledSkill(skillId);
}

Status App::InstallSkillMD(const std::string& skillId, const std::string& content) {
  return skills::SkillRegistrar(skillDeps()).installSkillMD(skillId, content);
}

// Nothing is returned to the caller; the log callback from skillDeps is what this App supplies for
// reporting.
void App::RepairBundledSkillRegistrations() { skills::SkillRegistrar(skillDeps()).repairBundledSkillRegistrations(); }

// Removal takes the wider dependencies, since it is also given a runner, a command lookup and an
// environment.
Status App::UninstallSkill(const std::string& skillId) {
  return skills::SkillRemover(skillRemoverDeps()).uninstallSkill(skillId);
}

Status App::UninstallSkillMD(const std::string& skillId) {
  return skills::SkillRemover(skillRemoverDeps()).uninstallSkillMD(skillId);
}

}  // namespace quillet
