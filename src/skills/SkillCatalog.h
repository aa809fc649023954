// The fixed catalogue of skills: what the Skills view lists, and for each installable skill where
// its instruction document lives in the built-in skill tree and what removing it takes away.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillet::skills {

// One catalogue entry as the page receives it.
struct BundledSkill {
  std::string id;
  std::string name;
  std::string description;
  std::string category;  // "google", "finance" or "productivity"
  bool comingSoon = false;
  std::string installCommand;  // run in a terminal tab to set the skill up
  std::string cliCommand;      // on the command path once set up
  std::string commandFile;     // the Claude slash command under ~/.claude/commands
  std::string brewPackage;     // informational
  std::string updateCommand;   // informational
};

// Optional members are left out when false or empty.
void to_json(nlohmann::json& j, const BundledSkill& s);

// A catalogue row as the backend keeps it.
struct BundledSkillRecord {
  BundledSkill skill;
  std::string skillDocPath;  // "skills/<folder>/SKILL.md" in the built-in tree; "" when coming soon
  std::string brewFormula;   // removed on uninstall
  std::vector<std::string> pythonPackages;   // removed from the managed Python environment
  std::vector<std::string> removeHomePaths;  // relative to the home directory, deleted on uninstall
};

// A fresh copy of the seven rows, in catalogue order.
std::vector<BundledSkillRecord> bundledSkillRecords();

// The seven page entries, in catalogue order.
std::vector<BundledSkill> bundledSkills();

}  // namespace quillet::skills
