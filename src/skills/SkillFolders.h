// Which registered skill folders and command files are ours. The AI tools' folders also hold
// the user's own skills and commands, so we write into or remove only what we can tell we made:
//   - a skill folder that carries our marker file, is empty, or holds nothing but SKILL.md,
//     AGENTS.md and CLAUDE.md with the front-matter name we expect;
//   - a command file that begins with our fixed header.
// A link is never ours, whatever it points at.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Result.h"

namespace quillet::skills {

// The marker file we leave in every skill folder we create.
inline constexpr std::string_view kSkillMarkerFile = ".quillet-skill";
inline constexpr std::string_view kSkillMarkerText = "Registered by quillet; removed with the skill.\n";

// The files we put in a skill folder (with the marker).
const std::vector<std::string>& skillFolderFiles();

enum class Ownership { Absent, Ours, NotOurs };

// `expectedName` is the front-matter name of the document we register (may be "").
Result<Ownership> skillFolderOwnership(const std::string& dir, std::string_view expectedName);

Result<Ownership> commandFileOwnership(const std::string& path);

// The three skill roots under `home`, always handled in this order.
std::vector<std::string> skillRoots(const std::string& home);

// <home>/.claude/commands
std::string claudeCommandDir(const std::string& home);

// Registering and removing change the same folders from different calls at once (the page asks
// for a repair while a removal runs): held by each, one at a time, so neither leaves the other's
// work half undone.
std::unique_lock<std::mutex> holdSkillFolders();

}  // namespace quillet::skills
